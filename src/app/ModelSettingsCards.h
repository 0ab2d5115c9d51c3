#pragma once

#include "ui/connect/ModelPackageRowModel.h"

namespace tavrik {

struct SettingsCardParts;

// What a model package row reaches in the application: the model store, a
// file to import and the licences window opened on the package's licence.
ModelPackageRowModel::Services modelPackageRowServices(const SettingsCardParts& parts);
// The packages the rows offer: those of the application's model store.
QList<ModelPackage> modelCatalogue(const SettingsCardParts& parts);
// Asks for one model file; the instruction is shown inside the dialog, where
// a title bar cannot cut it. Nothing when cancelled.
std::optional<QString> chooseModelFile(const QString& instruction);

} // namespace tavrik
