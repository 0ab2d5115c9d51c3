#pragma once

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "database/SegmentStore.h"
#include "insights/Commitments.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace tavrik::test {

// A keyed store in a temporary folder for the Life page's tests, with the
// process clock in Berlin: the store counts local days and hours on the
// process's zone, and Berlin changes its clocks inside the test windows.
class LifeStore {
    QTemporaryDir m_dir; // first: it outlives the open store
    int m_texts = 0;

public:
    static inline const QTimeZone kBerlin{"Europe/Berlin"};

    static void useBerlinTime()
    {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }

    static QDateTime local(QDate date, int hour, int minute = 0, int second = 0)
    {
        return QDateTime(date, QTime(hour, minute, second), kBerlin);
    }

    LifeStore()
    {
        EXPECT_TRUE(m_dir.isValid());
        qputenv("TAVRIK_DATA_DIR", m_dir.path().toUtf8());
        db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        // As the application wires it: a summary's lines become commitments.
        db->meetings().setCommitmentsRecorder([](Connection& writer, std::int64_t id, const QString& title, const QDateTime& madeAt,
                                                 const QStringList& decisions, const QStringList& promises, const QStringList& requests) {
            Commitments::record(writer, id, title, madeAt, decisions, promises, requests);
        });
    }

    // One screen capture per text, `app` in front; texts must differ (equal
    // texts are stored once).
    void capture(const QDateTime& at, const QString& app, const QString& text, int displayID = 0)
    {
        CaptureRecord record;
        record.capturedAt = at;
        record.bundleID = app.toLower();
        record.appName = app;
        record.text = text;
        record.displayID = displayID;
        db->captures().insertCapture({record});
    }

    // `count` captures a minute apart from `start`, each with its own text.
    void captures(const QDateTime& start, int count, const QString& app = QStringLiteral("Editor"))
    {
        QList<CaptureRecord> records;
        for (int i = 0; i < count; ++i) {
            CaptureRecord record;
            record.capturedAt = start.addSecs(60 * i);
            record.bundleID = app.toLower();
            record.appName = app;
            record.text = QStringLiteral("plain screen text number %1").arg(++m_texts);
            records.append(record);
        }
        db->captures().insertCapture(records);
    }

    // A finished main-display segment.
    void segment(const QDateTime& start, const QDateTime& end, int displayID = 0)
    {
        const std::int64_t id = db->segments().insertSegment(start, 1920, 1080, displayID);
        db->segments().finishSegment(id, end, 10, 1000);
    }

    std::int64_t meeting(const QDateTime& start, const QString& title, const QMap<QString, QString>& speakers = {})
    {
        const std::int64_t id = db->meetings().insertMeeting(start, QStringLiteral("en"));
        db->meetings().saveMeetingSummary(id, title, QString(), QString(), QString(), QString());
        for (auto it = speakers.cbegin(); it != speakers.cend(); ++it)
            db->meetings().renameSpeaker(id, it.key(), it.value());
        db->meetings().endMeeting(id, start.addSecs(1800));
        return id;
    }

    std::shared_ptr<Database> db;
};

} // namespace tavrik::test
