#include "ui/connect/ExportCardModel.h"

#include "common/CountText.h"
#include "common/MainThread.h"
#include "ui/connect/ConnectErrors.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace tavrik {

namespace {
constexpr int kUserInitiatedPriority = 0;
}

ExportCardModel::ExportCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

QString ExportCardModel::buttonText() const
{
    return m_exporting ? QStringLiteral("Exporting…") : QStringLiteral("Export…");
}

QString ExportCardModel::summary() const
{
    if (!m_lastResult)
        return {};
    return QStringLiteral("%1, %2 → %3")
        .arg(countText(m_lastResult->captures, QStringLiteral("memory"), QStringLiteral("memories")),
             countText(m_lastResult->meetings, QStringLiteral("meeting"), QStringLiteral("meetings")))
        .arg(QFileInfo(m_lastResult->folder).fileName());
}

void ExportCardModel::chooseFolderAndExport()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_exporting)
        return;
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    const auto choose = m_services.chooseFolder ? m_services.chooseFolder : &ExportCardModel::askFolder;
    const std::optional<QString> folder = choose();
    if (!folder || folder->isEmpty())
        return;
    m_exporting = true;
    m_error.clear();
    emit changed();

    QPointer<ExportCardModel> self(this);
    Clock* clock = m_services.clock;
    runInBackground(
        m_services.background,
        [this, self, database = std::move(database), folder = *folder, clock] {
            std::optional<Exporter::Result> result;
            QString error;
            try {
                result = Exporter::exportTo(*database, folder, clock->now());
            } catch (...) {
                error = errorDescription(std::current_exception());
            }
            runOnMain(self, [this, result, error] {
                if (result) {
                    m_lastResult = result;
                    m_revealFailure.clear();
                }
                else {
                    m_error = error;
                }
                m_exporting = false;
                emit changed();
            });
        },
        kUserInitiatedPriority);
}

void ExportCardModel::showInFileManager()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_lastResult || !m_services.reveal)
        return;
    QPointer<ExportCardModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, reveal = m_services.reveal, folder = m_lastResult->folder] {
            const bool shown = reveal(folder);
            runOnMain(self, [this, shown, folder] {
                // An answer about an earlier export's folder says nothing about this one.
                if (!m_lastResult || m_lastResult->folder != folder)
                    return;
                const QString failure = shown ? QString() : kNoFileManager;
                if (failure == m_revealFailure)
                    return;
                m_revealFailure = failure;
                emit changed();
            });
        },
        kUserInitiatedPriority);
}

void ExportCardModel::copyFolderPath()
{
    if (m_lastResult && m_services.copyText)
        m_services.copyText(m_lastResult->folder);
}

std::optional<QString> ExportCardModel::askFolder()
{
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Not the folder the program was started from, which means nothing to the user.
    dialog.setDirectory(QDir::homePath());
    dialog.setWindowTitle(kPanelMessage);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export here"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(dialog.selectedFiles().front());
}

} // namespace tavrik
