// The meeting audio file as readers see it: AAC at 16 kHz mono in MPEG-4,
// the sound where it was heard, and a file that is safe to make.
#include "meetings/audio/MeetingAudioWriter.h"

#include "meetings/MeetingAudioTestSupport.h"
#include "meetings/audio/MeetingAudioFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

class MeetingAudioWriterTest : public ::testing::Test {
protected:
    QString path(const char* name = "42.m4a") const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
    ManualClock m_clock;
};

TEST_F(MeetingAudioWriterTest, WritesMonoAacAt16kHzWithTheToneWhereItWasHeard)
{
    MeetingAudioWriter writer(path(), m_clock);
    // 1 s of silence, 2 s of a 440 Hz tone, 2 s of silence; the other source
    // is silent throughout.
    const std::int64_t size = test::recordMeeting(writer, m_clock, 5.0, 440, 0.5, 1.0, 3.0);
    ASSERT_GT(size, 0);
    EXPECT_EQ(size, QFileInfo(path()).size());
    EXPECT_FALSE(meetingAudioFile::isFragmented(path())) << "finish leaves an ordinary movie";

    const std::vector<float> samples = test::decodeAll(test::readAll(path()));
    // 19 blocks of 4,096 were fed; the encoder's priming is not part of it.
    EXPECT_EQ(samples.size(), 19u * 4096u);
    // The tone starts with the first block fed at or after 1 s: block 4.
    const auto onset = std::find_if(samples.begin(), samples.end(), [](float v) { return std::abs(v) > 0.05f; }) - samples.begin();
    EXPECT_NEAR(double(onset), 4.0 * 4096, 32);
    EXPECT_LT(test::rmsBetween(samples, 0.0, 0.8), 0.01);
    EXPECT_GT(test::rmsBetween(samples, 1.2, 2.8), 0.25) << "a 0.5 sine has an RMS of 0.35";
    EXPECT_LT(test::rmsBetween(samples, 3.2, 4.8), 0.01);

    const auto probe = test::probeAudio(path());
    if (!probe)
        GTEST_SKIP() << "ffprobe is not installed (Debian package ffmpeg)";
    EXPECT_EQ(*probe, QStringLiteral("aac,16000,1"));
}

TEST_F(MeetingAudioWriterTest, FinishWritesTheEndOnceAndIgnoresEverythingAfter)
{
    struct Case {
        const char* what;
        bool append; // one second of sound before finishing
    };
    for (const Case c : {Case{"with sound", true}, Case{"without any append", false}}) {
        SCOPED_TRACE(c.what);
        const QString file = path(c.append ? "1.m4a" : "2.m4a");
        MeetingAudioWriter writer(file, m_clock);
        if (c.append) {
            m_clock.advance(1000ms);
            writer.append(test::tone(kSpeechFormat, 16'000, 440, 0.5), 0);
            // Zero frames change nothing.
            writer.append(PcmBuffer{kSpeechFormat, {}}, 1);
        }
        const std::int64_t size = writer.finish();
        EXPECT_GT(size, 0);
        EXPECT_EQ(size, QFileInfo(file).size());
        const QByteArray bytes = test::readAll(file);

        m_clock.advance(1000ms);
        writer.append(test::tone(kSpeechFormat, 16'000, 440, 0.5), 0);
        EXPECT_EQ(writer.finish(), 0) << "a second finish";
        EXPECT_EQ(test::readAll(file), bytes) << "nothing is written after finishing";
        if (c.append)
            EXPECT_NEAR(double(test::decodeAll(bytes).size()) / 16'000, 1.0, 0.1) << "all of the second, though it was not two seconds old";
        else
            EXPECT_EQ(test::probeAudio(file).value_or(QStringLiteral("aac,16000,1")), QStringLiteral("aac,16000,1"));
    }
}

TEST_F(MeetingAudioWriterTest, MakesAnOwnerOnlyFileAndNeverOneThatIsThereOrALink)
{
    {
        MeetingAudioWriter writer(path(), m_clock);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        writer.finish();
    }

    QFile existing(path("7.m4a"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("someone else's");
    existing.close();
    ASSERT_TRUE(QFile::link(path("target"), path("8.m4a")));

    for (const char* name : {"7.m4a", "8.m4a", "missing/9.m4a"}) {
        SCOPED_TRACE(name);
        try {
            MeetingAudioWriter writer(path(name), m_clock);
            ADD_FAILURE() << "made a writer";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "The meeting audio file could not be created.");
        }
    }
    EXPECT_EQ(test::readAll(path("7.m4a")), QByteArray("someone else's"));
    EXPECT_FALSE(QFileInfo::exists(path("target"))) << "nothing made through the link";
}

TEST_F(MeetingAudioWriterTest, AFileCutOffMidMeetingReadsUpToItsLastFragment)
{
    // 15 s of tone and no finish: what is on disk when the process dies is
    // the fragments cut so far (every ten seconds of audio), the first one
    // included.
    auto writer = std::make_unique<MeetingAudioWriter>(path(), m_clock);
    for (std::size_t b = 0; b < 15 * 16'000 / 4096; ++b) {
        m_clock.advance(256ms);
        writer->append(test::tone(kSpeechFormat, 4096, 440, 0.5, b * 4096), 0);
    }
    const QByteArray onDisk = test::readAll(path());
    EXPECT_TRUE(meetingAudioFile::isFragmented(path()));
    const std::vector<float> samples = test::decodeAll(onDisk);
    EXPECT_GE(double(samples.size()) / 16'000, 10.0);
    EXPECT_GT(test::rmsBetween(samples, 1.0, 9.0), 0.25);
    writer.reset(); // finishes
    EXPECT_FALSE(meetingAudioFile::isFragmented(path()));
}

} // namespace
} // namespace tavrik
