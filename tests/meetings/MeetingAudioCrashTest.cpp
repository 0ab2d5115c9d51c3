// A recording process killed mid-meeting, and the next start's sweep.
#include "meetings/audio/MeetingAudioSweep.h"

#include "database/DatabaseFixture.h"
#include "database/MeetingStore.h"
#include "meetings/MeetingAudioTestSupport.h"
#include "meetings/audio/MeetingAudioFile.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

class MeetingAudioCrashTest : public test::DatabaseFixture {};

TEST_F(MeetingAudioCrashTest, AKilledRecordingIsSealedForItsMeetingOnlyAndTheMeetingEnded)
{
    const QString meetings = folder() + QStringLiteral("/meetings");
    ASSERT_TRUE(QDir().mkpath(meetings));
    const std::int64_t id = insertMeeting(QStringLiteral("Weekly"), at(0));
    insertLine(id, at(0).addSecs(2), QStringLiteral("you"), QStringLiteral("hello"));
    insertLine(id, at(0).addSecs(20), QStringLiteral("others"), QStringLiteral("bye"));
    const QString plain = meetings + QLatin1Char('/') + QString::number(id) + QStringLiteral(".m4a");

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(TAVRIK_CRASH_CHILD_PATH), {plain});
    ASSERT_TRUE(child.waitForStarted(10'000));
    QByteArray said;
    while (!said.contains("ready") && child.waitForReadyRead(30'000))
        said += child.readAllStandardOutput();
    ASSERT_TRUE(said.contains("ready")) << "the recording did not get going";
    child.kill(); // SIGKILL: no destructor, no finish
    ASSERT_TRUE(child.waitForFinished(10'000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(meetingAudioFile::isFragmented(plain));

    const SegmentCipher cipher(test::testKey(9));
    const MeetingAudioSweepResult result = sweepMeetingAudio(db(), meetings, cipher, true);
    EXPECT_EQ(result.sealed, 1);
    EXPECT_EQ(result.meetingsEnded, 1);
    EXPECT_FALSE(QFileInfo::exists(plain));

    const MeetingRecord meeting = *db().meetings().meeting(id);
    EXPECT_EQ(meeting.endedAt, at(0).addSecs(25)) << "the last line's end";
    const QString sealed = SegmentCipher::sealedPath(plain);
    ASSERT_EQ(meeting.audioPath, sealed);
    EXPECT_EQ(meeting.audioBytes, QFileInfo(sealed).size());

    const QByteArray bytes = test::readAll(sealed);
    EXPECT_THROW(cipher.open(bytes, id), SegmentCipher::Error);
    EXPECT_THROW(SegmentCipher(test::testKey(8)).open(bytes, SegmentCipher::meetingAudioID(id)), SegmentCipher::Error);
    const std::vector<float> samples = test::decodeAll(cipher.open(bytes, SegmentCipher::meetingAudioID(id)));
    EXPECT_GE(double(samples.size()) / 16'000, 20.0) << "everything up to the last fragment before the kill";
    EXPECT_GT(test::rmsBetween(samples, 1.0, 19.0), 0.25);
}

} // namespace
} // namespace tavrik
