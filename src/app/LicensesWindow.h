#pragma once

namespace tavrik {

class LicensesModel;
class WindowManager;

// Registers the licences window's root view over the one licences model,
// made here as a child of the window manager so it lives as long as the
// window it feeds. Main thread; once per window manager.
void registerLicensesWindow(WindowManager& windows);
// That model; null before the registration.
LicensesModel* licensesModel(const WindowManager& windows);

} // namespace tavrik
