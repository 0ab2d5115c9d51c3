#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace tavrik {

class Clock;
class Database;
class SerialQueue;
struct CaptureRecord;

// Remembers the errors developer tools show on screen, each under a
// normalised signature in the seenError table, and closes an app's recent
// open errors when the same app shows a success message. When a fixed error
// comes back, the user is told once a day per signature where to find the fix.
//
// observe() may be called from any thread (the capture writer calls it after
// each flush) and only enqueues; batches are examined one at a time on the
// queue "com.tavrik.errors", which alone touches `m_announced`. The static
// helpers are pure and serve the local API's similar-error search too.
class ErrorMemory {
public:
    struct Notification {
        QString title;
        QString body;
        QString identifier;
        QString category;
    };
    // Hands one notification on; must return at once (the notifier queues).
    using Post = std::function<void(const Notification&)>;

    static constexpr int kMaxErrorLines = 5;
    static constexpr qsizetype kMinLineLength = 12;
    static constexpr qsizetype kMaxLineLength = 300;
    static constexpr qsizetype kSignatureLength = 200;
    static constexpr qint64 kAnnounceQuietSeconds = 86'400;

    ErrorMemory(std::shared_ptr<Database> database, Post post, const Clock& clock);
    // Examines what is already queued, then stops.
    ~ErrorMemory();
    ErrorMemory(const ErrorMemory&) = delete;
    ErrorMemory& operator=(const ErrorMemory&) = delete;

    void observe(const QList<std::int64_t>& ids);
    // Blocks until every batch queued so far was examined.
    void waitUntilIdle();

    // App ids whose moments are always examined (besides the JetBrains prefixes).
    static const QSet<QString>& developerApps();
    // Browsers, examined only on local pages or their developer tools.
    static const QSet<QString>& browsers();
    static bool isExamined(const CaptureRecord& capture);

    // At most five trimmed error lines of a text, in text order.
    static QStringList errorLines(QStringView text);
    static QString signature(QStringView line);
    static bool showsSuccess(QStringView text);

private:
    void process(const QList<std::int64_t>& ids);
    void announce(const QString& signature, const QString& appName, const QDateTime& fixedAt);

    const std::shared_ptr<Database> m_database;
    const Post m_post;
    const Clock& m_clock;
    QHash<QString, QDateTime> m_announced; // signature -> last comeback notice; queue only
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace tavrik
