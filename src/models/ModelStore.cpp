#include "models/ModelStore.h"

#include "common/ByteCountText.h"
#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "common/SerialQueue.h"
#include "models/ModelDownload.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {

namespace {

constexpr qint64 kChunkBytes = 1024 * 1024;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

using State = ModelStore::Status::State;

QString notOnServerMessage()
{
    return QStringLiteral("This model is not on the server yet.");
}

QString statusMessage(int status)
{
    return QStringLiteral("The server answered %1. Try again later.").arg(status);
}

QString checksumMessage()
{
    return QStringLiteral("The file's checksum does not match; it was not installed.");
}

QString saveMessage(const QString& reason)
{
    return QStringLiteral("Could not save the model: ") + reason;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isDigest(const QString& text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// An empty or malformed expected digest matches nothing.
bool digestMatches(const QString& actual, const QString& expected)
{
    return isDigest(expected) && actual == expected;
}

struct FileStat {
    std::int64_t size = -1;
    std::int64_t mtimeNs = 0;
};

// A regular file's size and modification time, not through a symbolic link;
// size -1 when there is no such file.
FileStat statFile(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return {std::int64_t(info.st_size), std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

QString partPath(const QString& destination)
{
    return destination + QStringLiteral(".part");
}

std::optional<ModelStore::InstallError> sizeError(std::int64_t actual, std::int64_t expected)
{
    if (actual == expected)
        return std::nullopt;
    return ModelStore::InstallError{
        QStringLiteral("The file is %1, expected %2.").arg(ModelStore::formatByteCount(actual), ModelStore::formatByteCount(expected))};
}

struct Placed {
    std::optional<ModelStore::InstallError> error;
    bool placed = false;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
};

// Checks a complete ".part" file's size and digest and renames it into place
// (replacing an older file in one step); the ".part" file is gone afterwards
// whatever the outcome.
Placed placeVerified(const QString& part, const QString& destination, const ModelPackage& package, std::int64_t size, const QString& sha256,
                     const Cancellation& cancellation)
{
    Placed placed;
    if (auto error = sizeError(size, package.bytes))
        placed.error = error;
    else if (!digestMatches(sha256, package.sha256))
        placed.error = ModelStore::InstallError{checksumMessage()};
    if (placed.error || cancellation.isCancelled()) {
        QFile::remove(part);
        return placed;
    }
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(destination).constData()) != 0) {
        placed.error = ModelStore::InstallError{saveMessage(errnoText(errno))};
        QFile::remove(part);
        return placed;
    }
    const FileStat stat = statFile(destination);
    placed.placed = true;
    placed.size = stat.size;
    placed.mtimeNs = stat.mtimeNs;
    return placed;
}

struct Copied {
    std::optional<ModelStore::InstallError> error;
    bool cancelled = false;
    std::int64_t size = 0;
    QString sha256;
};

// Copies the user's file into a new ".part" file, hashing what is copied, so
// what gets verified is exactly what gets placed.
Copied copyHashing(const QString& source, const QString& part, const Cancellation& cancellation)
{
    Copied copied;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        copied.error = ModelStore::InstallError{checksumMessage()};
        return copied;
    }
    const int fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        copied.error = ModelStore::InstallError{saveMessage(errnoText(errno))};
        return copied;
    }
    QFile out;
    out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    for (;;) {
        if (cancellation.isCancelled()) {
            copied.cancelled = true;
            return copied;
        }
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0) {
            copied.error = ModelStore::InstallError{checksumMessage()};
            return copied;
        }
        if (n == 0)
            break;
        if (out.write(chunk.constData(), n) != n) {
            copied.error = ModelStore::InstallError{saveMessage(out.errorString())};
            return copied;
        }
        hash.addData(QByteArrayView(chunk.constData(), n));
        copied.size += n;
    }
    if (!out.flush() || ::fsync(fd) != 0) {
        copied.error = ModelStore::InstallError{saveMessage(errnoText(errno))};
        return copied;
    }
    copied.sha256 = QString::fromLatin1(hash.result().toHex());
    return copied;
}

} // namespace

ModelStore::ModelStore()
    : ModelStore(Options())
{
}

ModelStore::ModelStore(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_clock(m_options.clock ? *m_options.clock : Clock::system())
{
    if (!m_options.removeFile) {
        m_options.removeFile = [](const QString& path) -> std::optional<QString> {
            QFile file(path);
            if (file.remove())
                return std::nullopt;
            return file.errorString();
        };
    }
}

ModelStore::~ModelStore()
{
    for (const Task& task : std::as_const(m_tasks))
        task.cancellation.cancel();
    // Joins the workers; what they post afterwards finds the store gone.
    m_queues.clear();
}

ModelStore& ModelStore::shared()
{
    static ModelStore* const store = [] {
        auto* made = new ModelStore();
        if (QCoreApplication* app = QCoreApplication::instance(); app && made->thread() != app->thread())
            made->moveToThread(app->thread());
        return made;
    }();
    return *store;
}

void ModelStore::setMirrorURL(const QUrl& url)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_options.mirrorURL = url;
}

void ModelStore::setUserAgent(const QByteArray& userAgent)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_options.userAgent = userAgent;
}

void ModelStore::setCaFile(const QByteArray& caFile)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_options.caFile = caFile;
}

void ModelStore::setReleaseEngine(std::function<void(ModelPackage::Kind)> release)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_options.releaseEngine = std::move(release);
}

QHash<QString, ModelStore::Status> ModelStore::statuses() const
{
    TAVRIK_ASSERT_MAIN_THREAD();
    return m_statuses;
}

ModelStore::Status ModelStore::status(const ModelPackage& package) const
{
    TAVRIK_ASSERT_MAIN_THREAD();
    return m_statuses.value(package.id);
}

const ModelPackage* ModelStore::package(const QString& id) const
{
    for (const ModelPackage& candidate : m_options.catalogue) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

void ModelStore::setStatus(const QString& id, const Status& status)
{
    if (storeStatus(id, status))
        emit statusesChanged();
}

bool ModelStore::storeStatus(const QString& id, const Status& status)
{
    const auto found = m_statuses.constFind(id);
    if (found != m_statuses.cend() && *found == status)
        return false;
    m_statuses.insert(id, status);
    return true;
}

bool ModelStore::isBusy(const QString& id) const
{
    const State state = m_statuses.value(id).state;
    return state == State::downloading || state == State::verifying;
}

SerialQueue& ModelStore::queue(const QString& id)
{
    std::unique_ptr<SerialQueue>& slot = m_queues[id];
    if (!slot)
        slot = std::make_unique<SerialQueue>(QStringLiteral(TAVRIK_BUNDLE_ID ".models"));
    return *slot;
}

std::uint64_t ModelStore::startTask(const QString& id, Cancellation cancellation)
{
    const std::uint64_t token = m_nextToken++;
    m_tasks.insert(id, Task{std::move(cancellation), token});
    return token;
}

bool ModelStore::isCurrent(const QString& id, std::uint64_t token) const
{
    const auto found = m_tasks.constFind(id);
    return found != m_tasks.cend() && found->token == token;
}

QString ModelStore::destination(const ModelPackage& package) const
{
    return QDir(m_directory.value_or(QString())).filePath(package.fileName);
}

void ModelStore::prepare(const QString& folder)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_directory = folder;
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() == u"part")
            QFile::remove(entry.filePath());
    }
    loadIndex();
    refresh();
    emit directoryChanged();
}

void ModelStore::refresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    refreshAndAnnounce(false);
}

// The installed paths are replaced before the statuses are announced, so an
// observer that asks installed() from the signal gets the new answer.
void ModelStore::refreshAndAnnounce(bool changed)
{
    QHash<QString, QString> paths;
    QHash<QString, Status> statuses;
    for (const ModelPackage& package : std::as_const(m_options.catalogue)) {
        bool verified = false;
        if (m_directory) {
            const QString path = destination(package);
            const auto entry = m_index.find(package.fileName);
            const FileStat stat = statFile(path);
            verified = entry != m_index.end() && digestMatches(entry->second.sha256, package.sha256) && stat.size == package.bytes
                && stat.size == entry->second.size && stat.mtimeNs == entry->second.mtimeNs;
            if (verified)
                paths.insert(package.id, path);
        }
        const State state = m_statuses.value(package.id).state;
        if (state == State::downloading || state == State::verifying || state == State::failed)
            continue;
        statuses.insert(package.id, verified ? Status::installed() : Status::notInstalled());
    }
    {
        const std::lock_guard lock(m_pathsMutex);
        m_installedPaths = std::move(paths);
    }
    for (auto it = statuses.cbegin(); it != statuses.cend(); ++it)
        changed = storeStatus(it.key(), it.value()) || changed;
    if (changed)
        emit statusesChanged();
}

void ModelStore::download(const ModelPackage& requested)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const ModelPackage* found = package(requested.id);
    if (!m_directory || !found || isBusy(found->id) || status(*found).state == State::installed)
        return;
    const ModelPackage package = *found;
    setStatus(package.id, Status::downloading(0, package.bytes));

    ModelDownload::Request request;
    request.url = downloadURL(package, m_options.mirrorURL);
    request.destination = partPath(destination(package));
    request.maximumBytes = package.bytes;
    request.userAgent = m_options.userAgent;
    request.caFile = m_options.caFile;
    request.allowRedirect = [start = request.url](const QUrl& next) { return isAllowedRedirect(next, start); };
    const std::uint64_t token = startTask(package.id, request.cancellation);

    QPointer<ModelStore> self(this);
    const QString id = package.id;
    // Progress is posted at most every kProgressInterval; the worker thread
    // owns `last`.
    request.progress = [this, self, id, token, clock = &m_clock,
                        last = std::optional<Clock::MonotonicTime>()](std::int64_t received) mutable {
        const Clock::MonotonicTime now = clock->monotonicNow();
        if (last && now - *last < kProgressInterval)
            return;
        last = now;
        runOnMain(self, [this, id, token, received] { onProgress(id, token, received); });
    };

    queue(id).async([this, self, id, token, package, request = std::move(request), target = destination(package)] {
        QFile::remove(request.destination); // a leftover of a crashed attempt
        const ModelDownload::Result result = ModelDownload::fetch(request);
        Outcome outcome;
        switch (result.end) {
        case ModelDownload::Result::End::cancelled:
            QFile::remove(request.destination);
            return;
        case ModelDownload::Result::End::transportError:
            outcome.error = InstallError{ModelDownload::sentence(result.transport), result.error};
            break;
        case ModelDownload::Result::End::saveError:
            outcome.error = InstallError{saveMessage(result.error)};
            break;
        case ModelDownload::Result::End::status:
            outcome.error = InstallError{result.status == 404 ? notOnServerMessage() : statusMessage(result.status)};
            break;
        case ModelDownload::Result::End::complete: {
            runOnMain(self, [this, id, token] { onVerifying(id, token); });
            const Placed placed = placeVerified(request.destination, target, package, result.size, result.sha256, request.cancellation);
            outcome.error = placed.error;
            outcome.placed = placed.placed;
            outcome.sha256 = result.sha256;
            outcome.size = placed.size;
            outcome.mtimeNs = placed.mtimeNs;
            break;
        }
        }
        QFile::remove(request.destination);
        runOnMain(self, [this, id, token, outcome] { finishInstall(id, token, outcome); });
    });
    qCInfo(lcApp) << "Model download started";
}

void ModelStore::onProgress(const QString& id, std::uint64_t token, std::int64_t received)
{
    // Progress that arrives after a cancel or a failure changes nothing.
    if (!isCurrent(id, token) || m_statuses.value(id).state != State::downloading)
        return;
    const ModelPackage* found = package(id);
    setStatus(id, Status::downloading(received, found ? found->bytes : 0));
}

void ModelStore::onVerifying(const QString& id, std::uint64_t token)
{
    if (isCurrent(id, token))
        setStatus(id, Status::verifying());
}

void ModelStore::finishInstall(const QString& id, std::uint64_t token, const Outcome& outcome)
{
    const ModelPackage* found = package(id);
    const bool current = isCurrent(id, token);
    // A file that was verified and placed is recorded even when the user
    // cancelled a moment too late: the index follows what is on disk.
    if (found && outcome.placed) {
        m_index[found->fileName] = IndexEntry{outcome.sha256, outcome.size, outcome.mtimeNs};
        saveIndex();
    }
    if (!current) {
        refresh();
        return;
    }
    m_tasks.remove(id);
    bool changed = false;
    if (outcome.error) {
        changed = storeStatus(id, Status::failed(outcome.error->message, outcome.error->detail));
        // Offline or a bad file is the person's situation, not a fault of the program.
        qCWarning(lcApp, "Model install failed: %s%s%s", qUtf8Printable(outcome.error->message),
                  outcome.error->detail.isEmpty() ? "" : " | ", qUtf8Printable(outcome.error->detail));
    } else {
        changed = storeStatus(id, Status::installed());
        qCInfo(lcApp) << "Model installed";
    }
    refreshAndAnnounce(changed);
    emit installAttemptFinished();
}

void ModelStore::cancel(const ModelPackage& package)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const auto found = m_tasks.constFind(package.id);
    if (found != m_tasks.cend()) {
        found->cancellation.cancel();
        m_tasks.erase(found);
    }
    setStatus(package.id, Status::notInstalled());
}

std::optional<QString> ModelStore::remove(const ModelPackage& requested)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const ModelPackage* found = package(requested.id);
    if (!m_directory || !found || isBusy(found->id))
        return std::nullopt;
    if (m_options.releaseEngine)
        m_options.releaseEngine(found->kind);
    const QString path = destination(*found);
    if (QFileInfo::exists(path)) {
        if (std::optional<QString> reason = m_options.removeFile(path)) {
            qCWarning(lcApp, "Model removal failed: %s", qUtf8Printable(*reason));
            return reason;
        }
    }
    if (m_index.erase(found->fileName) > 0)
        saveIndex();
    refreshAndAnnounce(storeStatus(found->id, Status::notInstalled()));
    return std::nullopt;
}

void ModelStore::importFile(const QString& source, const ModelPackage& requested)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const ModelPackage* found = package(requested.id);
    if (!m_directory || !found || isBusy(found->id))
        return;
    const ModelPackage package = *found;
    setStatus(package.id, Status::verifying());
    Cancellation cancellation;
    const std::uint64_t token = startTask(package.id, cancellation);
    QPointer<ModelStore> self(this);
    queue(package.id).async([this, self, token, package, source, cancellation, target = destination(package)] {
        Outcome outcome;
        const QString part = partPath(target);
        // The size first, so a wrong file is not copied at all.
        const QFileInfo info(source);
        const std::int64_t size = info.isFile() ? info.size() : -1;
        if (auto error = sizeError(size, package.bytes)) {
            outcome.error = error;
        } else {
            QFile::remove(part); // a leftover of a crashed attempt
            const Copied copied = copyHashing(source, part, cancellation);
            if (copied.cancelled) {
                QFile::remove(part);
                return;
            }
            if (copied.error) {
                outcome.error = copied.error;
            } else {
                const Placed placed = placeVerified(part, target, package, copied.size, copied.sha256, cancellation);
                outcome.error = placed.error;
                outcome.placed = placed.placed;
                outcome.sha256 = copied.sha256;
                outcome.size = placed.size;
                outcome.mtimeNs = placed.mtimeNs;
            }
            QFile::remove(part);
        }
        runOnMain(self, [this, id = package.id, token, outcome] { finishInstall(id, token, outcome); });
    });
}

std::optional<InstalledModel> ModelStore::installed(ModelPackage::Kind kind) const
{
    const QHash<QString, QString> paths = installedPaths();
    for (const ModelPackage& package : m_options.catalogue) {
        if (package.kind != kind)
            continue;
        const auto found = paths.constFind(package.id);
        if (found != paths.cend())
            return InstalledModel{package, *found};
    }
    return std::nullopt;
}

QHash<QString, QString> ModelStore::installedPaths() const
{
    const std::lock_guard lock(m_pathsMutex);
    return m_installedPaths;
}

void ModelStore::loadIndex()
{
    m_index.clear();
    QFile file(QDir(*m_directory).filePath(QString::fromLatin1(kIndexFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject files = QJsonDocument::fromJson(file.readAll()).object().value(u"files").toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        m_index[it.key()] =
            IndexEntry{entry.value(u"sha256").toString(), entry.value(u"bytes").toInteger(), entry.value(u"mtimeNs").toInteger()};
    }
}

void ModelStore::saveIndex() const
{
    if (!m_directory)
        return;
    QJsonObject files;
    for (const auto& [name, entry] : m_index) {
        files.insert(name,
                     QJsonObject{{QStringLiteral("sha256"), entry.sha256},
                                 {QStringLiteral("bytes"), qint64(entry.size)},
                                 {QStringLiteral("mtimeNs"), qint64(entry.mtimeNs)}});
    }
    QSaveFile file(QDir(*m_directory).filePath(QString::fromLatin1(kIndexFileName)));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson()) < 0
        || !file.commit())
        qCWarning(lcApp) << "The installed-models index could not be saved";
}

QUrl ModelStore::downloadURL(const ModelPackage& package, const QUrl& mirror)
{
    if (mirror.isEmpty())
        return package.sourceURL;
    QUrl url = mirror;
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QString::fromLatin1(QUrl::toPercentEncoding(package.fileName)), QUrl::StrictMode);
    return url;
}

bool ModelStore::isAllowedRedirect(const QUrl& url, const QUrl& start)
{
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return false;
    // QUrl keeps hosts lower-cased.
    const QString host = url.host();
    return (!start.host().isEmpty() && host == start.host()) || host == u"huggingface.co" || host.endsWith(u".hf.co");
}

QString ModelStore::importInstruction(const ModelPackage& package)
{
    return QStringLiteral("Choose the file ") + package.fileName
        + QStringLiteral(". Tavrik checks it against the model's checksum before using it, so a changed or incomplete file is refused.");
}

QString ModelStore::formatByteCount(std::int64_t bytes)
{
    return byteCountText(bytes);
}

} // namespace tavrik
