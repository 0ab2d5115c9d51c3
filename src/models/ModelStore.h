#pragma once

#include "common/Cancellation.h"
#include "models/ModelPackage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

class Clock;
class SerialQueue;

// Downloads, verifies, places and removes the model files, and tells which
// are installed.
//
// One download: download() marks the package `downloading` and queues the
// transfer on the package's own serial queue (so a cancelled transfer has
// ended before the next one of that package touches its file). The worker
// streams the body into "<fileName>.part" in the models folder while hashing
// it, posts throttled progress to the main thread, and once the body is
// complete compares size and SHA-256 with the package; only a match is renamed
// into place. The main thread then records the digest, size and modification
// time in the folder's index and refreshes.
//
// Installed means verified: a file counts only when the index holds the
// package's expected digest for it with the file's current size and
// modification time, so start-up never hashes and a file changed on disk is
// no longer installed. An empty expected digest never verifies. A failed
// attempt stays `failed` with its message until the next download, import,
// cancel or removal, even while an older verified file stays in use.
//
// Thread affinity: everything but installed() and installedPaths() belongs to
// the main thread; those two copy the installed-paths map under its mutex.
class ModelStore : public QObject {
    Q_OBJECT
public:
    struct Status {
        enum class State { notInstalled, downloading, verifying, installed, failed };
        State state = State::notInstalled;
        std::int64_t received = 0; // downloading only
        std::int64_t total = 0; // downloading only
        QString message; // failed only: what happened, in words
        QString detail; // failed only, may be empty: the transport's own text behind `message`

        static Status notInstalled() { return {}; }
        static Status downloading(std::int64_t received, std::int64_t total) { return {State::downloading, received, total, {}, {}}; }
        static Status verifying() { return {State::verifying, 0, 0, {}, {}}; }
        static Status installed() { return {State::installed, 0, 0, {}, {}}; }
        static Status failed(QString message, QString detail = {})
        {
            return {State::failed, 0, 0, std::move(message), std::move(detail)};
        }

        bool operator==(const Status&) const = default;
    };

    struct InstallError {
        InstallError(QString message, QString detail = {})
            : message(std::move(message))
            , detail(std::move(detail))
        {
        }
        QString message;
        QString detail;
    };

    struct Options {
        // Fixed for the store's life (installed() reads it from any thread).
        QList<ModelPackage> catalogue = ModelPackage::catalogue();
        // A mirror that serves every file as this plus its name; empty: each
        // package's own source address.
        QUrl mirrorURL;
        QByteArray userAgent = "Tavrik/";
        QByteArray caFile; // empty: the system's CA store
        Clock* clock = nullptr; // null: the system clock
        // Makes the engine that may hold a file of this kind let go of it;
        // called on the main thread before the file is deleted.
        std::function<void(ModelPackage::Kind)> releaseEngine;
        // Deletes a model file; the reason when it could not. Null: QFile.
        // Tests put a refusing one here, since a privileged process may
        // delete what the folder's permissions forbid.
        std::function<std::optional<QString>(const QString& path)> removeFile;
    };

    static constexpr const char* kIndexFileName = "installed-models.json";

    ModelStore(); // the real catalogue and defaults
    explicit ModelStore(Options options, QObject* parent = nullptr);
    ~ModelStore() override;

    // The process's store over the real catalogue, made on first use and
    // living on the main thread.
    static ModelStore& shared();

    // The application applies its settings and engines through these.
    void setMirrorURL(const QUrl& url);
    void setUserAgent(const QByteArray& userAgent);
    void setCaFile(const QByteArray& caFile);
    void setReleaseEngine(std::function<void(ModelPackage::Kind)> release);

    const QList<ModelPackage>& catalogue() const { return m_options.catalogue; }
    QHash<QString, Status> statuses() const;
    Status status(const ModelPackage& package) const;
    std::optional<QString> directory() const { return m_directory; }

    // Creates the folder (0700), deletes leftover ".part" files, refreshes.
    void prepare(const QString& folder);
    void refresh();
    void download(const ModelPackage& package);
    void cancel(const ModelPackage& package);
    // The reason when the file could not be deleted: the package then stays
    // installed, since its verified file is still there.
    std::optional<QString> remove(const ModelPackage& package);
    void importFile(const QString& source, const ModelPackage& package);

    // Any thread.
    std::optional<InstalledModel> installed(ModelPackage::Kind kind) const;
    QHash<QString, QString> installedPaths() const;

    // The package's own source address, or the mirror's base with the file
    // name appended as one more path component.
    static QUrl downloadURL(const ModelPackage& package, const QUrl& mirror);
    // https only, to the host the download started at, the model host
    // (huggingface.co) or any host under its download domain (hf.co). The
    // digest decides in the end; this keeps the request from wandering.
    static bool isAllowedRedirect(const QUrl& url, const QUrl& start);
    // What the file chooser of an import says, inside the dialog.
    static QString importInstruction(const ModelPackage& package);
    // The size as the user reads it ("333.6 MB"); -1 reads as zero.
    static QString formatByteCount(std::int64_t bytes);

signals:
    void statusesChanged();
    // prepare() gave the store its folder: downloads and imports can start.
    void directoryChanged();
    // After every install attempt, successful or not: the application starts
    // the embedding indexer when an embedding model is now installed.
    void installAttemptFinished();

private:
    struct Task {
        Cancellation cancellation;
        std::uint64_t token = 0;
    };
    // What a worker reports back when it placed a file or failed.
    struct Outcome {
        std::optional<InstallError> error;
        bool placed = false; // a verified file is now in place
        QString sha256;
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
    };
    struct IndexEntry {
        QString sha256;
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
    };

    const ModelPackage* package(const QString& id) const;
    void setStatus(const QString& id, const Status& status);
    // Records without announcing; whether anything changed.
    bool storeStatus(const QString& id, const Status& status);
    // Refreshes, then announces once when it or the caller (`changed`)
    // changed a status.
    void refreshAndAnnounce(bool changed);
    bool isBusy(const QString& id) const;
    SerialQueue& queue(const QString& id);
    std::uint64_t startTask(const QString& id, Cancellation cancellation);
    bool isCurrent(const QString& id, std::uint64_t token) const;
    void onProgress(const QString& id, std::uint64_t token, std::int64_t received);
    void onVerifying(const QString& id, std::uint64_t token);
    void finishInstall(const QString& id, std::uint64_t token, const Outcome& outcome);
    QString destination(const ModelPackage& package) const;
    void loadIndex();
    void saveIndex() const;

    Options m_options;
    Clock& m_clock;
    QHash<QString, Status> m_statuses;
    std::optional<QString> m_directory;
    QHash<QString, Task> m_tasks;
    std::uint64_t m_nextToken = 1;
    std::map<QString, IndexEntry> m_index; // file name -> verified file
    // One queue per package id, kept for the store's life; destroyed (and
    // joined) before anything else.
    std::map<QString, std::unique_ptr<SerialQueue>> m_queues;

    mutable std::mutex m_pathsMutex;
    QHash<QString, QString> m_installedPaths; // guarded by m_pathsMutex
};

} // namespace tavrik
