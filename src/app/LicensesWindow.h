#pragma once

#include <memory>

namespace tavrik {

class LicensesModel;
class UrlOpener;
class WindowManager;

// Registers the licences window's root view over the one licences model,
// made here as a child of the window manager so it lives as long as the
// window it feeds; terms published elsewhere open through `urls` (none: no
// button). Main thread; once per window manager.
void registerLicensesWindow(WindowManager& windows, std::shared_ptr<UrlOpener> urls = nullptr);
// That model; null before the registration.
LicensesModel* licensesModel(const WindowManager& windows);

} // namespace tavrik
