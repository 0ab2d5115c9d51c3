#include "app/SettingsServices.h"

#include "app/AppState.h"

namespace tavrik {

SettingsServices::SettingsServices(AppState& state)
{
    addPrivacySettingsCards(m_pages, state);
    addGeneralSettingsCards(m_pages, state);
    addStorageSettingsCards(m_pages, state);
}

} // namespace tavrik
