#include "ui/connect/MeetingTranscriptionModel.h"

#include <algorithm>

namespace tavrik {

MeetingTranscriptionModel::MeetingTranscriptionModel(const QList<ModelPackage>& catalogue, const ModelPackageRowModel::Services& services,
                                                     QObject* parent)
    : QObject(parent)
{
    for (const ModelPackage& package : catalogue) {
        if (package.kind != ModelPackage::Kind::speech)
            continue;
        auto* row = new ModelPackageRowModel(package, services, this);
        connect(row, &ModelPackageRowModel::changed, this, &MeetingTranscriptionModel::refresh);
        m_rows << row;
    }
    m_note = currentNote();
}

QString MeetingTranscriptionModel::currentNote() const
{
    const bool installed = std::ranges::any_of(m_rows, [](const QObject* row) {
        return static_cast<const ModelPackageRowModel*>(row)->state() == ModelPackageRowModel::State::Installed;
    });
    return installed ? kInstalledNote : kMissingNote;
}

void MeetingTranscriptionModel::refresh()
{
    const QString note = currentNote();
    if (note == m_note)
        return;
    m_note = note;
    emit noteChanged();
}

} // namespace tavrik
