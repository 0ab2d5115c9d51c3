// What the start-up sweep makes of the meeting-audio folder a crash left.
#include "meetings/audio/MeetingAudioSweep.h"

#include "database/DatabaseFixture.h"
#include "database/MeetingStore.h"
#include "meetings/MeetingAudioTestSupport.h"
#include "meetings/audio/MeetingAudioFile.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

// The bytes on disk 15 s into a meeting whose process then died: fragmented,
// with a tone throughout. Made once.
const QByteArray& cutOffRecording()
{
    static const QByteArray bytes = [] {
        QTemporaryDir dir;
        ManualClock clock;
        const QString path = dir.filePath(QStringLiteral("1.m4a"));
        MeetingAudioWriter writer(path, clock);
        QByteArray snapshot;
        for (std::size_t b = 0; b < 15 * 16'000 / 4096; ++b) {
            clock.advance(256ms);
            writer.append(test::tone(kSpeechFormat, 4096, 440, 0.5, b * 4096), 0);
        }
        return test::readAll(path);
    }();
    return bytes;
}

class MeetingAudioSweepTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_meetings = folder() + QStringLiteral("/meetings");
        ASSERT_TRUE(QDir().mkpath(m_meetings));
    }

    QString file(const QString& name) const { return m_meetings + QLatin1Char('/') + name; }
    void put(const QString& name, const QByteArray& bytes) const
    {
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    bool exists(const QString& name) const { return QFileInfo::exists(file(name)) || QFileInfo(file(name)).isSymLink(); }
    std::int64_t meeting(int minutes = 0) { return insertMeeting(QStringLiteral("Call"), at(minutes), at(minutes + 30)); }
    MeetingRecord row(std::int64_t id) { return *db().meetings().meeting(id); }
    MeetingAudioSweepResult sweep(bool keepAudio = true) { return sweepMeetingAudio(db(), m_meetings, m_cipher, keepAudio); }

    QString m_meetings;
    std::optional<SegmentCipher> m_cipher = SegmentCipher(test::testKey(1));
};

TEST_F(MeetingAudioSweepTest, SealsAKeptRecordingWholeAndRecordsItInItsMeeting)
{
    const std::int64_t id = meeting();
    const QString name = QString::number(id) + QStringLiteral(".m4a");
    put(name, cutOffRecording());

    const MeetingAudioSweepResult result = sweep();
    EXPECT_EQ(result.sealed, 1);
    EXPECT_FALSE(exists(name));
    const QString sealed = file(name + QStringLiteral(".enc"));
    EXPECT_EQ(row(id).audioPath, sealed);
    EXPECT_EQ(row(id).audioBytes, QFileInfo(sealed).size());

    // Opens only for this meeting; inside is the whole movie, rewritten.
    const QByteArray bytes = test::readAll(sealed);
    for (const qint64 wrong : {qint64(id), qint64(-id), SegmentCipher::meetingAudioID(id + 1)})
        EXPECT_THROW(m_cipher->open(bytes, wrong), SegmentCipher::Error) << wrong;
    const QByteArray plain = m_cipher->open(bytes, SegmentCipher::meetingAudioID(id));
    EXPECT_FALSE(plain.contains("moof")) << "no fragments left";
    const std::vector<float> samples = test::decodeAll(plain);
    EXPECT_GE(double(samples.size()) / 16'000, 10.0);
    EXPECT_GT(test::rmsBetween(samples, 1.0, 9.0), 0.25);
}

TEST_F(MeetingAudioSweepTest, RemovesWhatIsNotToBeKeptAndKeepsWhatCouldNotBeSealed)
{
    struct Case {
        const char* what;
        QByteArray content;
        bool withMeeting;
        bool keepAudio;
        bool cipher;
        bool sealedPathTaken; // a folder where the sealed file would go
        bool plainStays;
    };
    const Case cases[] = {
        {"audio not kept", cutOffRecording(), true, false, true, false, false},
        {"no meeting", cutOffRecording(), false, true, true, false, false},
        {"no audio in it", QByteArray(), true, true, true, false, false},
        {"not a recording", QByteArray("garbage"), true, true, true, false, false},
        {"sealing fails", cutOffRecording(), true, true, true, true, true},
        {"no cipher", cutOffRecording(), true, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t id = c.withMeeting ? meeting() : 1'000'000;
        const QString name = QString::number(id) + QStringLiteral(".m4a");
        put(name, c.content);
        if (c.sealedPathTaken) {
            ASSERT_TRUE(QDir().mkpath(file(name + QStringLiteral(".enc"))));
        }
        if (!c.cipher)
            m_cipher.reset();

        const MeetingAudioSweepResult result = sweep(c.keepAudio);
        EXPECT_EQ(exists(name), c.plainStays);
        EXPECT_EQ(result.kept, c.plainStays ? 1 : 0);
        EXPECT_EQ(result.sealed, 0);
        if (c.withMeeting) {
            EXPECT_FALSE(row(id).audioPath);
        }
        if (c.plainStays) {
            EXPECT_TRUE(test::readAll(file(name)) == c.content || !meetingAudioFile::isFragmented(file(name)));
        }

        // The next sweep, with the way clear, seals what was kept.
        if (c.plainStays) {
            QDir(file(name + QStringLiteral(".enc"))).removeRecursively();
            m_cipher = SegmentCipher(test::testKey(1));
            EXPECT_EQ(sweep().sealed, 1);
            EXPECT_TRUE(row(id).audioPath);
        }
    }
}

TEST_F(MeetingAudioSweepTest, FinishesASealThatWasCutOffAndClearsItsOwnTemporaries)
{
    const std::int64_t id = meeting();
    const QString name = QString::number(id) + QStringLiteral(".m4a");
    put(name, cutOffRecording());
    // The sealed file was written whole before the crash; the plain one and
    // the row were not dealt with.
    const QString sealed = m_cipher->encryptFile(file(name), SegmentCipher::meetingAudioID(id));
    put(name, cutOffRecording());
    put(QStringLiteral(".") + name + QStringLiteral(".k3x9.partial"), cutOffRecording());
    put(QStringLiteral(".") + name + QStringLiteral(".enc.z81.tmp"), "sealed bytes");
    // Not ours, or not by name: left alone.
    put(QStringLiteral("notes.txt"), "mine");
    put(QStringLiteral("0042.m4a"), "not a meeting's name");
    put(QStringLiteral("77.m4a.enc"), "someone's sealed audio");
    put(QStringLiteral("outside.m4a"), cutOffRecording());
    ASSERT_TRUE(QFile::link(file(QStringLiteral("outside.m4a")), file(QStringLiteral("78.m4a"))));

    const MeetingAudioSweepResult result = sweep();
    EXPECT_EQ(result.removed, 3);
    EXPECT_FALSE(exists(name));
    EXPECT_EQ(row(id).audioPath, sealed);
    EXPECT_EQ(row(id).audioBytes, QFileInfo(sealed).size());
    QStringList left = QDir(m_meetings).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.sort();
    EXPECT_EQ(left,
              (QStringList{QStringLiteral("0042.m4a"), QString::number(id) + QStringLiteral(".m4a.enc"), QStringLiteral("77.m4a.enc"),
                           QStringLiteral("78.m4a"), QStringLiteral("notes.txt"), QStringLiteral("outside.m4a")}));
    EXPECT_EQ(test::readAll(file(QStringLiteral("outside.m4a"))), cutOffRecording()) << "nothing sealed through the link";
}

TEST_F(MeetingAudioSweepTest, EndsMeetingsACrashLeftOpen)
{
    const std::int64_t withLines = insertMeeting(QStringLiteral("a"), at(0));
    insertLine(withLines, at(3), QStringLiteral("you"), QStringLiteral("later line"));
    insertLine(withLines, at(1), QStringLiteral("others"), QStringLiteral("earlier line"));
    const std::int64_t withoutLines = insertMeeting(QStringLiteral("b"), at(60));
    const std::int64_t ended = insertMeeting(QStringLiteral("c"), at(120), at(150));

    EXPECT_EQ(sweep().meetingsEnded, 2);
    EXPECT_EQ(row(withLines).endedAt, at(3).addSecs(5)) << "the last line's end";
    EXPECT_EQ(row(withoutLines).endedAt, at(60));
    EXPECT_EQ(row(ended).endedAt, at(150));
    EXPECT_EQ(sweep().meetingsEnded, 0);
}

} // namespace
} // namespace tavrik
