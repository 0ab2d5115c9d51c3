#include "ui/connect/NotesFolderCardModel.h"

#include "common/CountText.h"
#include "common/MainThread.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace tavrik {

namespace {
// The sync is background upkeep the user may wait for, not an interactive
// read: below the cards' user-initiated work.
constexpr int kUtilityPriority = -1;
} // namespace

NotesFolderCardModel::NotesFolderCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

std::optional<QString> NotesFolderCardModel::folder() const
{
    std::optional<QString> path = m_services.folder ? m_services.folder() : std::nullopt;
    if (path && path->isEmpty())
        return std::nullopt;
    return path;
}

QString NotesFolderCardModel::folderText() const
{
    const std::optional<QString> path = folder();
    if (!path)
        return QStringLiteral("No folder chosen");
    const QString home = QDir::homePath();
    if (*path == home)
        return QStringLiteral("~");
    if (home != QStringLiteral("/") && path->startsWith(home + u'/'))
        return u'~' + path->mid(home.size());
    return *path;
}

QString NotesFolderCardModel::writeButtonText() const
{
    return syncing() ? QStringLiteral("Writing…") : QStringLiteral("Write now");
}

QString NotesFolderCardModel::chooseButtonText() const
{
    return hasFolder() ? QStringLiteral("Change…") : QStringLiteral("Choose folder…");
}

bool NotesFolderCardModel::messageIsFailure() const
{
    return m_message && m_message->startsWith(QStringLiteral("Could not"));
}

void NotesFolderCardModel::chooseFolder()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!canChoose())
        return;
    const std::optional<QString> chosen = m_services.chooseFolder();
    if (!chosen || chosen->isEmpty())
        return;
    m_services.setFolder(chosen);
    emit changed();
    writeNow();
}

void NotesFolderCardModel::writeNow()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<QString> path = folder();
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!canWrite() || !path || !database)
        return;
    ++m_running;
    emit changed();

    QPointer<NotesFolderCardModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, sync = m_services.sync, database = std::move(database), path = *path] {
            const markdownvault::Outcome outcome = sync(*database, path);
            runOnMain(self, [this, outcome] {
                --m_running;
                m_message = outcomeMessage(outcome);
                emit changed();
            });
        },
        kUtilityPriority);
}

void NotesFolderCardModel::stop()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!canStop())
        return;
    m_services.setFolder(std::nullopt);
    m_message = kStopped;
    emit changed();
}

QString NotesFolderCardModel::outcomeMessage(const markdownvault::Outcome& outcome)
{
    if (outcome.failed >= 1)
        return QStringLiteral("Could not write %1. Check that the folder exists and is writable.")
            .arg(countText(outcome.failed, QStringLiteral("file"), QStringLiteral("files")));
    if (outcome.written != 0)
        return QStringLiteral("Wrote %1.").arg(countText(outcome.written, QStringLiteral("note"), QStringLiteral("notes")));
    return QStringLiteral("Everything is up to date (%1).").arg(countText(outcome.unchanged, QStringLiteral("note"), QStringLiteral("notes")));
}

std::optional<QString> NotesFolderCardModel::askFolder()
{
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(QDir::homePath());
    dialog.setWindowTitle(kPanelMessage);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(dialog.selectedFiles().front());
}

} // namespace tavrik
