#pragma once

#include "ui/settings/BackupCardModel.h"
#include "ui/settings/FileIndexCardModel.h"
#include "ui/settings/StorageUsageCardModel.h"

namespace tavrik {

struct SettingsCardParts;

// What the storage and files pages' cards reach of the application's parts.
StorageUsageCardModel::Services storageUsageCardServices(const SettingsCardParts& parts);
BackupCardModel::Services backupCardServices(const SettingsCardParts& parts);
FileIndexCardModel::Services fileIndexCardServices(const SettingsCardParts& parts);

} // namespace tavrik
