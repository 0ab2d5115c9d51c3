#pragma once

#include "ui/connect/ExportCardModel.h"
#include "ui/connect/SqlConsoleModel.h"

namespace tavrik {

struct SettingsCardParts;

// The export card's and the SQL console's ways to the application: the open
// store, the file manager and Tavrik's own clipboard copies. The console is
// placed by the local API card, which makes one per showing from these.
ExportCardModel::Services exportCardServices(const SettingsCardParts& parts);
SqlConsoleModel::Services sqlConsoleServices(const SettingsCardParts& parts);

} // namespace tavrik
