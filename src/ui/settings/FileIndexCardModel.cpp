#include "ui/settings/FileIndexCardModel.h"

#include "common/CountText.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/DocumentStore.h"
#include "ui/home/HomeText.h"
#include "ui/settings/ReportLoad.h"
#include "ui/settings/SettingsText.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace tavrik {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");
constexpr int kUtilityPriority = 0;

bool isInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder + u'/');
}

} // namespace

FileIndexCardModel::FileIndexCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

QStringList FileIndexCardModel::addedFolders(QStringList current, const QStringList& chosen)
{
    for (const QString& path : chosen) {
        if (current.contains(path))
            continue;
        if (std::any_of(current.cbegin(), current.cend(), [&path](const QString& folder) { return isInside(path, folder); }))
            continue;
        current.removeIf([&path](const QString& folder) { return isInside(folder, path); });
        current.append(path);
    }
    return current;
}

QString FileIndexCardModel::shownPath(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (isInside(path, home))
        return u'~' + path.mid(home.size());
    return path;
}

QVariantList FileIndexCardModel::folders() const
{
    QVariantList rows;
    for (const QString& path : currentFolders()) {
        const QString name = QFileInfo(path).fileName();
        rows.append(QVariantMap{{QStringLiteral("path"), path},
                                {QStringLiteral("name"), name.isEmpty() ? path : name},
                                {QStringLiteral("shownPath"), shownPath(path)}});
    }
    return rows;
}

bool FileIndexCardModel::running() const
{
    return currentStatus().running;
}

bool FileIndexCardModel::canCheck() const
{
    return !currentFolders().isEmpty() && !running();
}

QString FileIndexCardModel::statusText() const
{
    const FileIndexer::Status status = currentStatus();
    const QLocale here = locale();
    if (status.running)
        return QStringLiteral("Checked ") + here.toString(qint64(status.checked)) + kSeparator + QStringLiteral("read ")
            + here.toString(qint64(status.read));
    if (status.lastRun)
        return QStringLiteral("Checked ") + relativeTimeText(*status.lastRun, m_services.clock->now()) + QStringLiteral(" ago");
    return {};
}

QString FileIndexCardModel::filesText() const
{
    return countText(m_stats.files, QStringLiteral("file"), QStringLiteral("files"), locale());
}

QString FileIndexCardModel::detailText() const
{
    // The character count reads as a size, as a file manager would show it.
    QString text = fileSizeText(m_stats.characters, locale()) + QStringLiteral(" of text");
    if (m_services.embedding && m_services.embedding().shown)
        text += kSeparator + locale().toString(m_stats.embedded) + QStringLiteral(" searchable by meaning");
    return text;
}

void FileIndexCardModel::storeFolders(const QStringList& folders)
{
    if (m_services.setFolders)
        m_services.setFolders(folders);
    emit foldersChanged();
    emit statusChanged();
}

void FileIndexCardModel::addFolders()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const auto choose = m_services.chooseFolders ? m_services.chooseFolders : &FileIndexCardModel::askFolders;
    const std::optional<QStringList> chosen = choose();
    if (!chosen)
        return;
    // Stored also when nothing changed: the call starts a pass all the same.
    storeFolders(addedFolders(currentFolders(), *chosen));
}

void FileIndexCardModel::removeFolder(const QString& path)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QStringList folders = currentFolders();
    folders.removeAll(path);
    storeFolders(folders);
}

void FileIndexCardModel::checkNow()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.startPass)
        m_services.startPass();
}

void FileIndexCardModel::reveal(const QString& path)
{
    if (m_services.reveal)
        m_services.reveal(path);
}

void FileIndexCardModel::loadStats()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    const QString model = m_services.embedding ? m_services.embedding().model : QString();
    // Every load lands, in the order they finish.
    QPointer<FileIndexCardModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database, model] {
            FileStats stats;
            try {
                stats = database->documents().fileStats(model);
            } catch (const std::exception&) {
                stats = {};
            }
            runOnMain(self, [this, stats] {
                m_stats = stats;
                emit statsChanged();
            });
        },
        kUtilityPriority);
}

void FileIndexCardModel::forgetAll()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    storeFolders({});
    if (const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr) {
        try {
            database->documents().deleteAllIndexedFiles();
        } catch (const std::exception&) {
            // The reload shows what is left.
        }
    }
    loadStats();
}

void FileIndexCardModel::noteFoldersChanged()
{
    emit foldersChanged();
    emit statusChanged();
}

void FileIndexCardModel::noteStatusChanged()
{
    emit statusChanged();
    loadStats();
}

std::optional<QStringList> FileIndexCardModel::askFolders()
{
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The desktop's own folder panel chooses one folder at a time; Qt's
    // chooses several.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(QDir::homePath());
    dialog.setWindowTitle(QStringLiteral("Tavrik will read the documents in the folders you choose, on this computer."));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Read this folder"));
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList paths;
    for (const QString& path : dialog.selectedFiles())
        paths.append(QDir::cleanPath(path));
    return paths;
}

} // namespace tavrik
