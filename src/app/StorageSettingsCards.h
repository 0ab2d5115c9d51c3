#pragma once

#include "ui/settings/BackupCardModel.h"
#include "ui/settings/FileIndexCardModel.h"
#include "ui/settings/StorageUsageCardModel.h"

namespace tavrik {

class AppState;

// What the storage and files pages' cards reach of the application; each
// holds the state weakly.
StorageUsageCardModel::Services storageUsageCardServices(AppState& state);
BackupCardModel::Services backupCardServices(AppState& state);
FileIndexCardModel::Services fileIndexCardServices(AppState& state);

} // namespace tavrik
