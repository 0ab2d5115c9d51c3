// The meeting player over a fake sound output: loading sealed and plain
// recordings, what it says when it cannot, and play, pause, seek and the end.
#include "meetings/audio/SealedMeetingAudioPlayer.h"

#include "meetings/MeetingAudioTestSupport.h"
#include "platform/audio/AudioPlaybackFake.h"
#include "platform/audio/OwnPlayback.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kMeeting = 5;

// A 3-second recording with a rising tone, so every position sounds different.
const QByteArray& recording()
{
    static const QByteArray bytes = [] {
        QTemporaryDir dir;
        ManualClock clock;
        const QString path = dir.filePath(QStringLiteral("5.m4a"));
        MeetingAudioWriter writer(path, clock);
        for (std::size_t b = 0; b < 12; ++b) {
            clock.advance(256ms);
            writer.append(test::tone(kSpeechFormat, 4096, 200 + 60 * b, 0.5, b * 4096), 0);
        }
        writer.finish();
        return test::readAll(path);
    }();
    return bytes;
}

const std::vector<float>& reference()
{
    static const std::vector<float> samples = test::decodeAll(recording());
    return samples;
}

class SealedMeetingAudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        write(QStringLiteral("5.m4a.enc"), m_cipher.seal(recording(), SegmentCipher::meetingAudioID(kMeeting)));
        write(QStringLiteral("6.m4a"), recording());
        connectCounters();
    }
    void TearDown() override { EXPECT_FALSE(ownPlayback::active()) << "a mark of our own playback outlived it"; }

    QString file(const QString& name) const { return m_dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // Runs the main-thread half of pending loads.
    void settle()
    {
        for (int i = 0; i < 100 && m_player->loading(); ++i)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void loadSealed()
    {
        m_player->load(kMeeting, file(QStringLiteral("5.m4a.enc")), m_cipher);
        settle();
        ASSERT_GT(m_player->duration(), 0) << m_player->error().value_or(QString()).toStdString();
    }
    // The samples the fake output got, compared with the recording from `at`.
    // The decoder's noise substitution draws from a generator a seek does not
    // reset, so decoding after a seek matches only closely; one sample off
    // would differ by far more (the tones are at least 200 Hz at 0.5).
    ::testing::AssertionResult playedFrom(std::size_t at, std::size_t skip = 0) const
    {
        const std::vector<float> played = m_playback->played();
        for (std::size_t i = skip; i < played.size(); ++i) {
            const std::size_t expected = at + i - skip;
            if (expected >= reference().size())
                return ::testing::AssertionFailure() << "played past the end";
            if (std::abs(played[i] - reference()[expected]) > 0.01f)
                return ::testing::AssertionFailure() << "sample " << i << " is not the recording's sample " << expected;
        }
        return ::testing::AssertionSuccess();
    }

    void connectCounters()
    {
        auto* p = m_player.get();
        QObject::connect(p, &SealedMeetingAudioPlayer::meetingIDChanged, p, [this] { ++m_changes["meetingID"]; });
        QObject::connect(p, &SealedMeetingAudioPlayer::isPlayingChanged, p, [this] { ++m_changes["isPlaying"]; });
        QObject::connect(p, &SealedMeetingAudioPlayer::currentTimeChanged, p, [this] { ++m_changes["currentTime"]; });
        QObject::connect(p, &SealedMeetingAudioPlayer::durationChanged, p, [this] { ++m_changes["duration"]; });
        QObject::connect(p, &SealedMeetingAudioPlayer::loadingChanged, p, [this] { ++m_changes["loading"]; });
        QObject::connect(p, &SealedMeetingAudioPlayer::errorChanged, p, [this] { ++m_changes["error"]; });
    }

    QTemporaryDir m_dir;
    ManualClock m_clock;
    SegmentCipher m_cipher{test::testKey(3)};
    std::shared_ptr<AudioPlaybackFake> m_playback = std::make_shared<AudioPlaybackFake>();
    // Loads run their file work at once; the result still comes back
    // through the main thread's event loop.
    std::unique_ptr<SealedMeetingAudioPlayer> m_player =
        std::make_unique<SealedMeetingAudioPlayer>(m_playback, m_clock, QString(), [](std::function<void()> work) { work(); });
    std::map<std::string, int> m_changes;
};

TEST_F(SealedMeetingAudioPlayerTest, LoadsASealedRecordingAndTellsObserversOfEachChangeOnce)
{
    m_player->load(kMeeting, file(QStringLiteral("5.m4a.enc")), m_cipher);
    EXPECT_EQ(m_player->meetingID(), kMeeting);
    EXPECT_TRUE(m_player->loading());
    EXPECT_EQ(m_player->duration(), 0) << "the result waits for the main thread";

    settle();
    EXPECT_FALSE(m_player->loading());
    EXPECT_FALSE(m_player->error());
    EXPECT_FALSE(m_player->isPlaying()) << "playback does not start by itself";
    EXPECT_EQ(m_player->currentTime(), 0);
    EXPECT_NEAR(m_player->duration(), double(reference().size()) / 16'000, 1e-3);
    EXPECT_EQ(m_changes, (std::map<std::string, int>{{"meetingID", 1}, {"loading", 2}, {"duration", 1}}));
    EXPECT_EQ(m_playback->openCount(), 0);
}

TEST_F(SealedMeetingAudioPlayerTest, SaysWhyARecordingCannotBeHad)
{
    write(QStringLiteral("garbage.m4a"), "not audio at all");
    write(QStringLiteral("empty.m4a"), QByteArray());
    const QString read = SealedMeetingAudioPlayer::readErrorText();
    const QString play = SealedMeetingAudioPlayer::playErrorText();
    struct Case {
        const char* what;
        std::int64_t meeting;
        QString name;
        std::optional<SegmentCipher> cipher;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"a plain recording needs no cipher", 6, QStringLiteral("6.m4a"), std::nullopt, std::nullopt},
        {"a missing file", kMeeting, QStringLiteral("missing.m4a.enc"), m_cipher, read},
        {"a sealed file without a cipher", kMeeting, QStringLiteral("5.m4a.enc"), std::nullopt, read},
        {"a sealed file with another key", kMeeting, QStringLiteral("5.m4a.enc"), SegmentCipher(test::testKey(4)), read},
        {"a sealed file for another meeting", 6, QStringLiteral("5.m4a.enc"), m_cipher, read},
        {"bytes that are no recording", 7, QStringLiteral("garbage.m4a"), std::nullopt, play},
        {"an empty file", 7, QStringLiteral("empty.m4a"), std::nullopt, play},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_player->load(c.meeting, file(c.name), c.cipher);
        EXPECT_FALSE(m_player->error()) << "a new load clears the last error";
        settle();
        EXPECT_EQ(m_player->error(), c.error);
        EXPECT_EQ(m_player->meetingID(), c.meeting);
        EXPECT_FALSE(m_player->loading());
        EXPECT_EQ(m_player->duration() > 0, !c.error);
        if (c.error) {
            // Nothing to play or seek, and stop keeps the sentence.
            m_player->togglePlay();
            m_player->seek(1);
            EXPECT_FALSE(m_player->isPlaying());
            EXPECT_EQ(m_player->currentTime(), 0);
            m_player->stop();
            EXPECT_EQ(m_player->error(), c.error);
            EXPECT_FALSE(m_player->meetingID());
        }
    }
}

TEST_F(SealedMeetingAudioPlayerTest, LooksARecordedPathUpInItsOwnFolderByName)
{
    SealedMeetingAudioPlayer player(m_playback, m_clock, m_dir.path(), [](std::function<void()> work) { work(); });
    player.load(kMeeting, QStringLiteral("/elsewhere/old/data/folder/5.m4a.enc"), m_cipher);
    for (int i = 0; i < 100 && player.loading(); ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(player.error());
    EXPECT_GT(player.duration(), 0);
    player.load(kMeeting, QStringLiteral(".."), m_cipher);
    for (int i = 0; i < 100 && player.loading(); ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(player.error(), SealedMeetingAudioPlayer::readErrorText());
}

// The regular files this process holds open, by path.
QStringList openRegularFiles()
{
    QStringList files;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QFileInfo target(QFile::symLinkTarget(descriptors.filePath(entry)));
        if (target.isFile())
            files << target.absoluteFilePath();
    }
    files.sort();
    return files;
}

// Decrypted audio never touches a disk: loading and playing a sealed meeting
// creates no file beside it or in the temporary folder, and opens no
// regular file but the sealed one.
TEST_F(SealedMeetingAudioPlayerTest, NothingDecryptedReachesAFile)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QByteArray previousTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const QStringList folderBefore = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QStringList openBefore = openRegularFiles();

    QStringList openedMeanwhile;
    const auto look = [&] {
        for (const QString& path : openRegularFiles())
            if (!openBefore.contains(path) && path != QFileInfo(file(QStringLiteral("5.m4a.enc"))).absoluteFilePath())
                openedMeanwhile << path;
    };
    m_player->load(kMeeting, file(QStringLiteral("5.m4a.enc")), m_cipher);
    look();
    settle();
    look();
    m_player->togglePlay();
    for (int i = 0; i < 4; ++i) {
        m_playback->pump(4'000);
        m_clock.advance(250ms);
        look();
    }
    m_player->seek(2.0);
    m_playback->pump(4'000);
    look();
    m_player->stop();
    qputenv("TMPDIR", previousTemporary);

    EXPECT_TRUE(openedMeanwhile.isEmpty()) << openedMeanwhile.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), folderBefore);
    EXPECT_TRUE(QDir(temporary.path()).isEmpty());
    EXPECT_FALSE(m_playback->played().empty()) << "the sound did play";
}

TEST_F(SealedMeetingAudioPlayerTest, PlaysPausesAndResumesWhereTheListenerWas)
{
    loadSealed();
    m_player->togglePlay();
    EXPECT_TRUE(m_player->isPlaying());
    EXPECT_TRUE(ownPlayback::active());
    EXPECT_EQ(m_playback->openFormat(), kSpeechFormat);

    m_playback->pump(8'000);
    m_clock.advance(250ms);
    EXPECT_DOUBLE_EQ(m_player->currentTime(), 0.5);
    m_playback->pump(4'000);
    m_player->togglePlay();
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_DOUBLE_EQ(m_player->currentTime(), 0.75) << "the pause shows where it stopped";
    EXPECT_FALSE(m_playback->isOpen());
    EXPECT_FALSE(ownPlayback::active());
    m_clock.advance(1000ms);
    EXPECT_DOUBLE_EQ(m_player->currentTime(), 0.75);

    m_player->togglePlay();
    m_playback->pump(4'000);
    EXPECT_TRUE(playedFrom(0)) << "the resumed sound carries on from 0.75 s exactly";
    m_clock.advance(250ms);
    EXPECT_DOUBLE_EQ(m_player->currentTime(), 1.0);
    m_player->stop();
}

TEST_F(SealedMeetingAudioPlayerTest, TheEndStopsPlaybackWithinATickAndGoesBackToTheStart)
{
    loadSealed();
    m_player->togglePlay();
    const std::size_t total = m_playback->pump(1'000'000);
    EXPECT_EQ(total, reference().size());
    EXPECT_TRUE(m_player->isPlaying()) << "until the next progress sample";
    m_clock.advance(250ms);
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_EQ(m_player->currentTime(), 0);
    EXPECT_FALSE(ownPlayback::active());

    m_player->togglePlay();
    m_playback->pump(1'000);
    EXPECT_TRUE(playedFrom(0, total)) << "from the start again";
    m_player->togglePlay();
}

TEST_F(SealedMeetingAudioPlayerTest, SeeksWithinTheAudioAndNeverIntoItsLast50ms)
{
    loadSealed();
    const double duration = m_player->duration();
    struct Case {
        double to;
        double lands;
    };
    const Case cases[] = {
        {1.25, 1.25},
        {1e9, std::floor((duration - 0.05) * 16'000) / 16'000},
        {-5, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), std::floor((duration - 0.05) * 16'000) / 16'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        m_player->seek(c.to);
        EXPECT_DOUBLE_EQ(m_player->currentTime(), c.lands);
    }

    // While playing, the sound moves with it, sample-exact.
    m_player->togglePlay();
    m_playback->pump(1'000);
    const std::size_t before = m_playback->played().size();
    m_player->seek(2.0);
    EXPECT_TRUE(m_player->isPlaying());
    m_playback->pump(4'000);
    EXPECT_TRUE(playedFrom(32'000, before));
    m_clock.advance(250ms);
    EXPECT_DOUBLE_EQ(m_player->currentTime(), 2.25);
    m_player->stop();
    EXPECT_EQ(m_player->currentTime(), 0);
    EXPECT_EQ(m_player->duration(), 0);
    EXPECT_FALSE(m_player->meetingID());
    EXPECT_FALSE(m_player->isPlaying());
}

TEST_F(SealedMeetingAudioPlayerTest, OnlyTheLatestLoadApplies)
{
    std::deque<std::function<void()>> pending;
    SealedMeetingAudioPlayer player(m_playback, m_clock, QString(),
                                    [&](std::function<void()> work) { pending.push_back(std::move(work)); });
    auto finishAll = [&] {
        while (!pending.empty()) {
            pending.front()();
            pending.pop_front();
        }
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    };

    // Meeting A still loads when B is asked for: A's result is dropped.
    player.load(kMeeting, file(QStringLiteral("5.m4a.enc")), std::nullopt); // would fail
    player.load(6, file(QStringLiteral("6.m4a")), std::nullopt);
    finishAll();
    EXPECT_EQ(player.meetingID(), 6);
    EXPECT_FALSE(player.error());
    EXPECT_GT(player.duration(), 0);

    // A stop in between drops a result too.
    player.load(kMeeting, file(QStringLiteral("5.m4a.enc")), m_cipher);
    player.stop();
    finishAll();
    EXPECT_FALSE(player.meetingID());
    EXPECT_EQ(player.duration(), 0);

    // The same meeting twice: each result applies in turn.
    player.load(6, file(QStringLiteral("missing.m4a")), std::nullopt);
    player.load(6, file(QStringLiteral("6.m4a")), std::nullopt);
    pending.front()();
    pending.pop_front();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(player.error(), SealedMeetingAudioPlayer::readErrorText());
    finishAll();
    EXPECT_GT(player.duration(), 0);
}

TEST_F(SealedMeetingAudioPlayerTest, ASoundServerThatIsMissingOrGoesAwayStopsPlaybackAndKeepsThePlace)
{
    loadSealed();
    m_playback->setFailure("no server");
    m_player->togglePlay();
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_FALSE(ownPlayback::active());

    m_playback->setFailure(std::nullopt);
    m_player->togglePlay();
    m_playback->pump(8'000);
    m_playback->failCurrent();
    m_clock.advance(250ms);
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_DOUBLE_EQ(m_player->currentTime(), 0.5);
    EXPECT_FALSE(ownPlayback::active());

    m_player->togglePlay();
    const std::size_t before = m_playback->played().size();
    m_playback->pump(1'000);
    EXPECT_TRUE(playedFrom(8'000, before));
    m_player.reset(); // a player going away ends its sound and its mark
    EXPECT_FALSE(m_playback->isOpen());
}

} // namespace
} // namespace tavrik
