#pragma once

#include "common/SecureBytes.h"
#include "database/CaptureStore.h"
#include "database/Database.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tavrik::test {

// A fresh keyed store in a temporary data folder per test, and helpers that write
// the rows the queries read.
class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SecureBytes key(32);
        for (std::size_t i = 0; i < key.size(); ++i)
            key.data()[i] = static_cast<std::uint8_t>(i * 7 + 1);
        m_db = std::make_unique<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), key);
    }

    Database& db() { return *m_db; }
    QString folder() const { return m_dir.path(); }

    // 2025-03-10 12:00:00 UTC plus `minutes`.
    static QDateTime at(int minutes) { return QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC).addSecs(minutes * 60); }

    static CaptureRecord captureAt(const QDateTime& when, const QString& text,
                                   const QString& bundleID = QStringLiteral("org.mozilla.firefox"),
                                   const QString& windowTitle = QStringLiteral("Window"))
    {
        CaptureRecord record;
        record.capturedAt = when;
        record.bundleID = bundleID;
        record.appName = bundleID.section(u'.', -1);
        record.windowTitle = windowTitle;
        record.source = TextSource::accessibility;
        record.text = text;
        return record;
    }

    std::int64_t insert(const CaptureRecord& record) { return db().captures().insertCapture({record}).front(); }

    std::int64_t insertMeeting(const QString& title, const QDateTime& startedAt, const std::optional<QDateTime>& endedAt = std::nullopt,
                               const std::optional<QString>& audioPath = std::nullopt)
    {
        MeetingRecord meeting;
        meeting.title = title;
        meeting.startedAt = startedAt;
        meeting.endedAt = endedAt;
        meeting.audioPath = audioPath;
        if (audioPath)
            meeting.audioBytes = 1000;
        db().write([&](Connection& writer) { insertRecord(writer, meeting); });
        return *meeting.id;
    }

    std::int64_t insertLine(std::int64_t meetingID, const QDateTime& when, const QString& speaker, const QString& text)
    {
        TranscriptSegment line;
        line.meetingID = meetingID;
        line.at = when;
        line.endAt = when.addSecs(5);
        line.speaker = speaker;
        line.text = text;
        db().write([&](Connection& writer) { insertRecord(writer, line); });
        return *line.id;
    }

    template <class T = std::int64_t, class... Args>
    std::optional<T> scalar(const char* sql, const Args&... args)
    {
        return db().read([&](Connection& reader) { return reader.queryValue<T>(sql, args...); });
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

} // namespace tavrik::test
