#pragma once

#include "ui/settings/SettingsPages.h"

#include <QPointer>

#include <memory>

namespace tavrik {

class AppState;
class SettingsHost;
class SettingsView;
class WindowManager;

// Each subsystem's cards, added in its own file.
void addPrivacySettingsCards(SettingsPages& pages, AppState& state);
void addGeneralSettingsCards(SettingsPages& pages, AppState& state);
void addStorageSettingsCards(SettingsPages& pages, AppState& state);
// The cards of the settings window that show what other windows own: the
// insights reports, the known voices and the screen for AI tools.
void addWindowSettingsCards(SettingsPages& pages, AppState& state);

// The settings window as the application runs it: the one view, kept as
// long as the window, the window's root view registered with the window
// manager, and the cards of every page, each made over the application's
// services when its page is shown. The view hears when the window comes on
// screen and leaves it. Main thread.
class SettingsServices {
public:
    explicit SettingsServices(AppState& state);
    ~SettingsServices();

    SettingsPages& pages() { return m_pages; }
    const SettingsPages& pages() const { return m_pages; }
    SettingsView& view() const { return *m_view; }

private:
    SettingsPages m_pages;
    WindowManager& m_windows;
    QPointer<WindowManager> m_windowsAlive;
    std::unique_ptr<SettingsHost> m_host;
    std::unique_ptr<SettingsView> m_view;
};

} // namespace tavrik
