#pragma once

// A sync server over a real keyed store in a temporary data folder, with a
// meetings folder, a segment cipher, a manual clock and the events it raised.

#include "common/Clock.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/RecordIO.h"
#include "database/Records.h"
#include "database/DatabaseTestSupport.h"
#include "insights/Commitments.h"
#include "phone/SyncCrypto.h"
#include "phone/SyncServer.h"
#include "platform/mdns/ServiceAdvertiserFake.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "storage/SegmentCipher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace tavrik::test {

class SyncServerFixture : public ::testing::Test {
protected:
    static constexpr char kMacID[] = "4E1C2B7A-0D7F-4C55-9E0A-1B2C3D4E5F60";

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("meetings")));
        m_database = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        m_cipher.emplace(testing::randomKey());
        m_macKey = testing::randomKey();
    }

    // Before the members of a derived fixture go (a keyring the server uses).
    void TearDown() override { m_server.reset(); }

    SyncServer::Config config()
    {
        SyncServer::Config config;
        config.macID = QString::fromLatin1(kMacID);
        config.macName = QStringLiteral("Ada's computer");
        config.privateKey = m_macKey;
        config.database = m_database;
        config.cipher = m_cipher;
        config.meetingsFolder = meetingsFolder();
        config.secrets = secrets();
        config.clock = &m_clock;
        config.appVersion = QStringLiteral("1.4.2");
        config.listenAddress = QHostAddress::LocalHost;
        config.advertiser = std::make_unique<ServiceAdvertiserFake>(m_announcements);
        return config;
    }

    // Made on first use with config(); tests may set m_secrets first.
    SyncServer& server()
    {
        if (!m_server) {
            m_server = std::make_unique<SyncServer>(config());
            m_server->setOnEvent([this](const SyncEvent& event) {
                {
                    std::lock_guard lock(m_eventsMutex);
                    m_events.push_back(event);
                }
                if (m_react)
                    m_react(event);
            });
        }
        return *m_server;
    }

    std::vector<SyncEvent> events() const
    {
        std::lock_guard lock(m_eventsMutex);
        return m_events;
    }

    virtual SecretStore* secrets() { return &m_memorySecrets; }

    QString meetingsFolder() const { return m_dir.filePath(QStringLiteral("meetings")); }
    Database& db() { return *m_database; }

    std::int64_t insertMeeting(MeetingRecord meeting)
    {
        db().write([&](Connection& writer) { insertRecord(writer, meeting); });
        return *meeting.id;
    }

    std::int64_t insertMeeting(const QString& title, const QDateTime& startedAt)
    {
        MeetingRecord meeting;
        meeting.title = title;
        meeting.startedAt = startedAt;
        return insertMeeting(meeting);
    }

    void insertLine(std::int64_t meetingID, const QDateTime& at, const QString& speaker, const QString& text)
    {
        TranscriptSegment line;
        line.meetingID = meetingID;
        line.at = at;
        line.endAt = at.addSecs(4);
        line.speaker = speaker;
        line.text = text;
        db().write([&](Connection& writer) { insertRecord(writer, line); });
    }

    std::int64_t insertCommitment(const QString& text, const QDateTime& madeAt, std::optional<QDateTime> doneAt, bool isDone)
    {
        CommitmentRecord record;
        record.kind = CommitmentRecord::Kind::promise;
        record.text = text;
        record.meetingID = 1;
        record.meetingTitle = QStringLiteral("Weekly");
        record.madeAt = madeAt;
        record.isDone = isDone;
        record.doneAt = doneAt;
        db().write([&](Connection& writer) { insertRecord(writer, record); });
        return *record.id;
    }

    // The meeting's audio sealed under its id in the meetings folder; the row
    // names it by another folder, as a moved store would.
    std::int64_t insertMeetingWithSealedAudio(const QByteArray& audio)
    {
        MeetingRecord meeting;
        meeting.title = QStringLiteral("Call with audio");
        meeting.startedAt = m_clock.now().addDays(-1);
        const std::int64_t id = insertMeeting(meeting);
        const QString name = QStringLiteral("%1.m4a.enc").arg(id);
        QFile file(QDir(meetingsFolder()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(m_cipher->seal(audio, SegmentCipher::meetingAudioID(id)));
        file.close();
        const QString recorded = QStringLiteral("/elsewhere/meetings/") + name;
        db().write([&](Connection& writer) { writer.execute("UPDATE meeting SET audioPath = ? WHERE id = ?", recorded, id); });
        return id;
    }

    static QByteArray patternBytes(qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + i / 977) & 0xFF);
        return bytes;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_database;
    std::optional<SegmentCipher> m_cipher;
    SecureBytes m_macKey;
    ManualClock m_clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::UTC)};
    SecretStoreMemory m_memorySecrets;
    std::shared_ptr<ServiceAdvertiserFake::Log> m_announcements = std::make_shared<ServiceAdvertiserFake::Log>();
    // What the model would do on an event; set before the server is made.
    std::function<void(const SyncEvent&)> m_react;
    std::unique_ptr<SyncServer> m_server;

private:
    mutable std::mutex m_eventsMutex;
    std::vector<SyncEvent> m_events;
};

} // namespace tavrik::test
