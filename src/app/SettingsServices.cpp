#include "app/SettingsServices.h"

#include "app/AppState.h"

namespace tavrik {

SettingsServices::SettingsServices(AppState& state)
{
    (void)state;
}

} // namespace tavrik
