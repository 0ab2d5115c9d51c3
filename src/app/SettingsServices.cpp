#include "app/SettingsServices.h"

#include "app/AppState.h"

namespace tavrik {

SettingsServices::SettingsServices(AppState& state)
{
    addStorageSettingsCards(m_pages, state);
}

} // namespace tavrik
