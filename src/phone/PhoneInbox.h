#pragma once

#include "common/Clock.h"
#include "meetings/import/MeetingPackage.h"
#include "platform/files/FolderWatch.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;

// Meeting recordings the phone sends into Downloads, offered for import.
//
// The road of one recording: the file lands in Downloads, the folder watch
// wakes the inbox, and a scan two seconds later lists the folder's own
// entries. A file qualifies by its extension ("tavrik" or "m4a", any case),
// a modification within the last 48 hours and a size of at least one byte;
// it must keep its size for one second (a growing file ends the scan, and
// another runs three seconds later). Its package is read off the main thread;
// a file without one is passed over, and so is a recording whose meeting is
// already stored (a start within one second of the package's). What is left
// is offered to the person through the `offer` hook, and only an accepted
// offer reaches the importer, one import at a time. Any web page can drop a
// file into Downloads, so nothing is imported unasked.
//
// A file is looked at once per run of the application (its path, size and
// modification time are the key); it is never moved, renamed or deleted.
// Nothing is stored: the next launch looks again, and the meeting test keeps
// a recording from being imported twice.
//
// Main thread only; the waits are timers of the injected clock.
class PhoneInbox : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kStartDelay{10};
    static constexpr std::chrono::seconds kChangeDelay{2};
    static constexpr std::chrono::seconds kUnsettledDelay{3};
    static constexpr std::chrono::seconds kSettleWait{1};
    static constexpr std::chrono::seconds kImporterPoll{2};
    static constexpr std::int64_t kAgeLimitSeconds = 172'800;

    // The notice that offers one recording; its identifiers begin with the
    // category.
    static constexpr char kCategory[] = "tavrik.phoneInbox";
    static constexpr char kOfferTitle[] = "A recording from your phone";

    struct Offer {
        QString identifier; // unique for the run; the answer names it
        QString title;
        QString body; // the package's title, then the file's name
        bool operator==(const Offer&) const = default;
    };

    struct Services {
        Clock* clock = nullptr; // null: the system clock
        QString folder; // empty: the desktop's Downloads folder
        FolderWatchFactory watchFolder; // null: inotify
        // Blocking, run off the main thread; null: MeetingImporter::readPackage.
        std::function<std::optional<MeetingPackage>(const QString& path)> readPackage;
        std::function<void(std::function<void()>)> runner; // where packages are read; null: the shared pool
        // The importer: busy while an import runs, and the hand-over, after
        // which it is busy until that import ends.
        std::function<bool()> importerBusy;
        std::function<void(const QString& path)> importRecording;
        // Shows an offer; null: nothing is offered, so nothing is imported.
        std::function<void(const Offer&)> offer;
    };

    // A file worth a closer look.
    struct Candidate {
        QString path;
        QDateTime modified; // UTC
        std::int64_t size = 0;
        QString key;
        bool operator==(const Candidate&) const = default;
    };

    explicit PhoneInbox(Services services, QObject* parent = nullptr);
    ~PhoneInbox() override;

    // Keeps the database and, unless the watch already runs, watches the
    // folder and scans it ten seconds later. A folder that cannot be watched
    // is logged, and a later start tries again.
    void start(std::shared_ptr<Database> database);
    // Ends the watch, the scan and the offers not yet answered (those files
    // are looked at again after the next start); what was dealt with stays so.
    void stop();
    bool isWatching() const { return m_watch != nullptr; }
    QString folder() const;

    // The person's answer to an offer. An identifier this inbox did not
    // offer, or one already answered, is ignored.
    void accept(const QString& identifier);
    void decline(const QString& identifier);

    // The candidate test, against `cutoff` (exclusive).
    static std::optional<Candidate> candidate(const QFileInfo& entry, const QDateTime& cutoff);
    // Path, "|", size, "|", seconds since 1970 in the shortest decimal form
    // that reads back to the same double, with ".0" on a whole number.
    static QString key(const QString& path, std::int64_t size, const QDateTime& modified);

private:
    struct Pending {
        QString path;
        QDateTime startedAt;
        QString key;
    };

    void scheduleScan(Clock::Duration delay);
    void scan(int generation);
    void nextCandidate(int generation);
    void settled(int generation);
    void packageRead(int generation, const Candidate& candidate, const std::optional<MeetingPackage>& package);
    void handOver();
    bool alreadyStored(const QDateTime& startedAt) const;
    Clock& clock() const;

    Services m_services;
    std::unique_ptr<FolderWatch> m_watch;
    bool m_watchFailureLogged = false; // the settings card retries each time it is shown
    std::shared_ptr<Database> m_database; // kept across stop()
    QSet<QString> m_seen; // keys dealt with in this run; only grows, but for offers dropped by stop()
    // A newer scan, or stop(), ends the running one at its next step; the
    // newer scan lists the folder afresh, so nothing is skipped.
    int m_generation = 0;
    TimerHandle m_scanTimer;
    TimerHandle m_stepTimer;
    QList<Candidate> m_candidates; // the running scan's, not yet settled
    QHash<QString, Pending> m_offers; // by identifier, unanswered
    QList<Pending> m_accepted; // waiting for the importer, in the order accepted
    TimerHandle m_pollTimer;
    bool m_polling = false;
};

} // namespace tavrik
