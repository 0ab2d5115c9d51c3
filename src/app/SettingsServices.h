#pragma once

#include "ui/settings/SettingsPages.h"

namespace tavrik {

class AppState;

// Each subsystem's cards, added in its own file.
void addPrivacySettingsCards(SettingsPages& pages, AppState& state);
void addGeneralSettingsCards(SettingsPages& pages, AppState& state);
void addStorageSettingsCards(SettingsPages& pages, AppState& state);

// The settings window as the application runs it: the cards of every page,
// each made over the application's services when its page is shown.
// Main thread.
class SettingsServices {
public:
    explicit SettingsServices(AppState& state);

    SettingsPages& pages() { return m_pages; }
    const SettingsPages& pages() const { return m_pages; }

private:
    SettingsPages m_pages;
};

} // namespace tavrik
