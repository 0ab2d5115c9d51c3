// Known voices on a real store, the speaker separation of a speech-framework
// channel, and real synthesized voices told apart (espeak-ng; skipped when it
// is missing).
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "database/Records.h"
#include "meetings/PCMAccumulator.h"
#include "speech/speakers/SpeakerClusterer.h"
#include "speech/speakers/SpeakerEmbedder.h"
#include "speech/speakers/VoiceProfile.h"
#include "speech/speakers/VoiceSeparation.h"
#include "VoiceSignal.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tavrik {
namespace {

class FixedClock final : public Clock {
public:
    QDateTime now() const override { return at; }
    MonotonicTime monotonicNow() const override { return {}; }
    TimerHandle schedule(Duration, Callback, Duration) override { return {}; }
    TimerHandle scheduleRepeating(Duration, Callback, Duration) override { return {}; }
    QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
};

// A unit vector of `n` values whose cosine with unit(0) is `cosine`.
std::vector<float> withCosine(float cosine, int axis = 1, int n = 68)
{
    std::vector<float> v(n, 0.0f);
    v[0] = cosine;
    v[axis] = std::sqrt(1 - cosine * cosine);
    return v;
}

class VoiceProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        m_meeting = newMeeting();
    }

    std::int64_t newMeeting() { return m_db->meetings().insertMeeting(m_clock.now(), QStringLiteral("en-US")); }

    std::optional<QString> store(std::int64_t meeting, const QString& label, const std::vector<float>& vector, std::int64_t count = 1,
                                 bool match = true)
    {
        return m_db->write(
            [&](Connection& db) { return VoiceProfile::storeSpeakerPrint(db, meeting, label, vector, count, match); });
    }

    void addProfile(const QString& name, const std::vector<float>& vector, std::int64_t meetings = 1)
    {
        m_db->write([&](Connection& db) {
            VoiceProfile profile{std::nullopt, name, VoiceProfile::encodeVector(vector), meetings, m_clock.now()};
            insertRecord(db, profile);
        });
    }

    QList<VoiceProfile> profiles()
    {
        return m_db->read([](Connection& db) { return VoiceProfile::all(db); });
    }

    QMap<QString, QString> names(std::int64_t meeting) { return m_db->meetings().meeting(meeting)->speakerNameMap(); }

    std::int64_t printCount(std::int64_t meeting)
    {
        return *m_db->read(
            [&](Connection& db) { return db.queryValue<std::int64_t>("SELECT count(*) FROM speakerPrint WHERE meetingID = ?", meeting); });
    }

    QTemporaryDir m_dir;
    FixedClock m_clock;
    std::shared_ptr<Database> m_db;
    std::int64_t m_meeting = 0;
};

TEST(VoiceVectorTest, LittleEndianFloatsWithoutHeader)
{
    const std::vector<float> vector{1.0f, -2.5f};
    const QByteArray blob = VoiceProfile::encodeVector(vector);
    ASSERT_EQ(blob.size(), 8);
    EXPECT_EQ(blob.toHex(), QByteArray("0000803f000020c0"));
    EXPECT_EQ(VoiceProfile::decodeVector(blob + QByteArray("\x01\x02\x03", 3)), vector) << "trailing bytes are ignored";
    EXPECT_TRUE(VoiceProfile::decodeVector(QByteArray("\x01\x02\x03", 3)).empty());
}

TEST_F(VoiceProfileTest, PrintsAreOnePerLabelAndWithoutProfilesNothingElseIsWritten)
{
    EXPECT_FALSE(store(m_meeting, QStringLiteral("others-1"), withCosine(1), 1));
    EXPECT_FALSE(store(m_meeting, QStringLiteral("others-1"), withCosine(0.5f), 4));
    EXPECT_EQ(printCount(m_meeting), 1);
    const auto row = m_db->read([&](Connection& db) {
        return db.queryValue<QByteArray>("SELECT vector FROM speakerPrint WHERE meetingID = ? AND count = 4", m_meeting);
    });
    ASSERT_TRUE(row);
    EXPECT_EQ(VoiceProfile::decodeVector(*row), withCosine(0.5f)) << "replaced by the latest centroid";
    EXPECT_FALSE(m_db->meetings().meeting(m_meeting)->speakerNames) << "no name map written";

    // A meeting that does not exist fails on its foreign key.
    EXPECT_ANY_THROW(store(m_meeting + 100, QStringLiteral("others-1"), withCosine(1)));
}

TEST_F(VoiceProfileTest, MatchingNeedsAClearWinnerAboveTheThreshold)
{
    const struct {
        const char* name;
        std::vector<float> scores; // of the profiles "P0", "P1", ... against the print
        std::optional<QString> matched;
    } cases[] = {
        {"exactly the threshold", {0.88f}, QStringLiteral("P0")},
        {"just below", {0.8799f}, std::nullopt},
        {"too close to call", {0.93f, 0.91f}, std::nullopt},
        {"clear winner", {0.89f, 0.93f}, QStringLiteral("P1")},
        {"winner but below", {0.87f, 0.5f}, std::nullopt},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_db->write([](Connection& db) { db.execute("DELETE FROM voiceProfile"); });
        for (std::size_t i = 0; i < c.scores.size(); ++i)
            addProfile(QStringLiteral("P%1").arg(i), withCosine(c.scores[i], int(i) + 1));
        const std::int64_t meeting = newMeeting();
        EXPECT_EQ(store(meeting, QStringLiteral("others-1"), withCosine(1)), c.matched);
        EXPECT_EQ(names(meeting).value(QStringLiteral("others-1")), c.matched.value_or(QString()));
        ++round;
    }

    // Scores run over the shorter vector when a profile has another length.
    m_db->write([](Connection& db) { db.execute("DELETE FROM voiceProfile"); });
    addProfile(QStringLiteral("Old layout"), withCosine(0.95f, 1, 40));
    EXPECT_EQ(store(newMeeting(), QStringLiteral("others-1"), withCosine(1)), QStringLiteral("Old layout"));
}

TEST_F(VoiceProfileTest, MatchingNeverRenamesAndNeverGivesANameTwice)
{
    addProfile(QStringLiteral("Alice"), withCosine(1));
    m_db->meetings().renameSpeaker(m_meeting, QStringLiteral("others-3"), QStringLiteral("Bob"));
    m_db->write([&](Connection& db) {
        // A user's entry, even an empty one, is never replaced by matching.
        db.execute("UPDATE meeting SET speakerNames = ? WHERE id = ?", QStringLiteral("{\"others-3\":\"Bob\",\"others-2\":\"\"}"),
                   m_meeting);
    });
    EXPECT_FALSE(store(m_meeting, QStringLiteral("others-2"), withCosine(1), 7));
    EXPECT_EQ(printCount(m_meeting), 1) << "the print is written all the same";

    EXPECT_EQ(store(m_meeting, QStringLiteral("others-1"), withCosine(0.99f)), QStringLiteral("Alice"));
    const QMap<QString, QString> expected{
        {QStringLiteral("others-1"), QStringLiteral("Alice")}, {QStringLiteral("others-2"), QString()}, {QStringLiteral("others-3"), QStringLiteral("Bob")}};
    EXPECT_EQ(names(m_meeting), expected) << "the other entries stay";

    // Alice is taken in this meeting: a second voice like hers stays unnamed.
    EXPECT_FALSE(store(m_meeting, QStringLiteral("others-4"), withCosine(0.98f)));
    EXPECT_EQ(names(m_meeting).size(), 3);
    // Matching off writes the print only.
    EXPECT_FALSE(store(newMeeting(), QStringLiteral("others-1"), withCosine(1), 1, false));
}

TEST_F(VoiceProfileTest, NamingMakesThenFoldsAProfile)
{
    const QString label = QStringLiteral("others-1");
    store(m_meeting, label, {3, 4}, 2, false);

    VoiceProfile::nameSpeaker(*m_db, m_meeting, label, QStringLiteral(" \t "), m_clock);
    VoiceProfile::nameSpeaker(*m_db, m_meeting, QStringLiteral("you"), QStringLiteral("Me"), m_clock);
    EXPECT_TRUE(profiles().isEmpty()) << "a blank name, or a label without a print, makes nothing";

    VoiceProfile::nameSpeaker(*m_db, m_meeting, label, QStringLiteral("  Alice\t"), m_clock);
    auto stored = profiles();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].name, QStringLiteral("Alice"));
    EXPECT_EQ(stored[0].meetings, 1);
    EXPECT_EQ(stored[0].updatedAt, m_clock.at);
    EXPECT_EQ(VoiceProfile::decodeVector(stored[0].vector), (std::vector<float>{0.6f, 0.8f})) << "stored at unit length";

    // A second naming, in another case, folds into the same profile.
    const std::int64_t second = newMeeting();
    store(second, label, {0, 1}, 1, false);
    m_clock.at = m_clock.at.addSecs(60);
    VoiceProfile::nameSpeaker(*m_db, second, label, QStringLiteral("alice"), m_clock);
    stored = profiles();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].name, QStringLiteral("Alice"));
    EXPECT_EQ(stored[0].meetings, 2);
    EXPECT_EQ(stored[0].updatedAt, m_clock.at);
    const float length = std::sqrt(0.3f * 0.3f + 0.9f * 0.9f); // (1 x (0.6, 0.8) + (0, 1)) / 2
    const auto folded = VoiceProfile::decodeVector(stored[0].vector);
    ASSERT_EQ(folded.size(), 2u);
    EXPECT_NEAR(folded[0], 0.3f / length, 1e-6);
    EXPECT_NEAR(folded[1], 0.9f / length, 1e-6);

    // A print of another length replaces the vector instead of averaging.
    store(second, QStringLiteral("others-2"), {0, 0, 2}, 1, false);
    VoiceProfile::nameSpeaker(*m_db, second, QStringLiteral("others-2"), QStringLiteral("ALICE"), m_clock);
    EXPECT_EQ(VoiceProfile::decodeVector(profiles()[0].vector), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(profiles()[0].meetings, 3);

    // Deleting a meeting takes its prints, not the profile; forgetting and
    // naming again starts over.
    m_db->meetings().deleteMeeting(second);
    EXPECT_EQ(printCount(second), 0);
    ASSERT_EQ(profiles().size(), 1);
    m_db->write([&](Connection& db) { VoiceProfile::forget(db, *profiles()[0].id); });
    EXPECT_TRUE(profiles().isEmpty());
    VoiceProfile::nameSpeaker(*m_db, m_meeting, label, QStringLiteral("Alice"), m_clock);
    ASSERT_EQ(profiles().size(), 1);
    EXPECT_EQ(profiles()[0].meetings, 1);
}

TEST_F(VoiceProfileTest, AFailedWriteLeavesNothing)
{
    const QString label = QStringLiteral("others-1");
    // A failure after the print, in the caller's transaction, takes the print back.
    EXPECT_ANY_THROW(m_db->write([&](Connection& db) {
        VoiceProfile::storeSpeakerPrint(db, m_meeting, label, withCosine(1), 1, true);
        throw std::runtime_error("later step failed");
    }));
    EXPECT_EQ(printCount(m_meeting), 0);

    store(m_meeting, label, withCosine(1), 1, false);
    m_db->write([](Connection& db) {
        db.executeScript("CREATE TRIGGER failing AFTER INSERT ON voiceProfile BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
                         "CREATE TRIGGER failingFold AFTER UPDATE ON voiceProfile BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    });
    EXPECT_ANY_THROW(VoiceProfile::nameSpeaker(*m_db, m_meeting, label, QStringLiteral("Alice"), m_clock));
    EXPECT_TRUE(profiles().isEmpty());

    m_db->write([](Connection& db) { db.execute("DROP TRIGGER failing"); });
    VoiceProfile::nameSpeaker(*m_db, m_meeting, label, QStringLiteral("Alice"), m_clock);
    const VoiceProfile before = profiles().value(0);
    store(m_meeting, label, withCosine(0.2f), 2, false);
    EXPECT_ANY_THROW(VoiceProfile::nameSpeaker(*m_db, m_meeting, label, QStringLiteral("Alice"), m_clock));
    EXPECT_EQ(profiles(), QList<VoiceProfile>{before}) << "no half-merged vector";
}

TEST_F(VoiceProfileTest, SeparationLabelsUtterancesAndStoresPrints)
{
    addProfile(QStringLiteral("Alice"), withCosine(0.1f, 2));
    VoiceSeparation separation(m_meeting, m_db);
    // Two words ending at 0.8 s, then after 1.5 s of pause five words to 4.0 s.
    const std::vector<SpeechRecognizer::Segment> words{
        {0.0, 0.3, QStringLiteral("Hi")},  {0.4, 0.4, QStringLiteral("there.")}, {2.3, 0.3, QStringLiteral("How")},
        {2.7, 0.3, QStringLiteral("are")}, {3.1, 0.3, QStringLiteral("you")},    {3.5, 0.2, QStringLiteral("doing")},
        {3.8, 0.2, QStringLiteral("today?")},
    };
    const auto lines = separation.divide(words, voiceLike(4.2, 130, 777));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].speaker, 1) << "short and first: speaker 1";
    EXPECT_EQ(lines[0].text, QStringLiteral("Hi there."));
    EXPECT_DOUBLE_EQ(lines[0].end, 0.8);
    EXPECT_EQ(lines[1].speaker, 1) << "the first embedding starts speaker 1";
    EXPECT_EQ(lines[1].text, QStringLiteral("How are you doing today?"));
    EXPECT_DOUBLE_EQ(lines[1].start, 2.3);
    EXPECT_DOUBLE_EQ(lines[1].end, 4.0);
    EXPECT_EQ(printCount(m_meeting), 1) << "a print for the embedded speaker";

    // A short utterance in another voice keeps the previous speaker; a long
    // one becomes a new speaker with a print of its own.
    const auto other = voiceLike(2.0, 330, 777);
    const auto shortLine = separation.divide({{0.0, 0.85, QStringLiteral("Hmm")}}, other);
    ASSERT_EQ(shortLine.size(), 1u);
    EXPECT_EQ(shortLine[0].speaker, 1);
    const auto longLine = separation.divide({{0.0, 1.9, QStringLiteral("Yes, indeed")}}, other);
    ASSERT_EQ(longLine.size(), 1u);
    EXPECT_EQ(longLine[0].speaker, 2);
    EXPECT_EQ(printCount(m_meeting), 2);

    // A print that cannot be stored (the meeting is gone) still gives the lines.
    m_db->meetings().deleteMeeting(m_meeting);
    EXPECT_EQ(separation.divide({{0.0, 2.0, QStringLiteral("Still here")}}, voiceLike(2.0, 130, 777)).size(), 1u);
    EXPECT_TRUE(makeSpeakerSeparation()(m_meeting, m_db));
}

// espeak-ng's 16-bit WAV of `text`, as 16 kHz mono samples through the
// accumulator's converter.
std::vector<float> speak(const QString& espeak, const QString& voice, int pitch, const QString& text)
{
    QProcess process;
    process.start(espeak, {QStringLiteral("--stdout"), QStringLiteral("-v"), voice, QStringLiteral("-p"), QString::number(pitch), text});
    process.waitForFinished(60'000);
    const QByteArray wav = process.readAllStandardOutput();
    if (wav.size() < 44 || !wav.startsWith("RIFF"))
        return {};
    const int sampleRate = qFromLittleEndian<qint32>(wav.constData() + 24);
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        qint64 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        at += 8;
        if (id == "data") {
            // Streamed output leaves the size unset.
            size = std::min<qint64>(size, wav.size() - at);
            std::vector<std::int16_t> pcm(std::size_t(size / 2));
            for (std::size_t i = 0; i < pcm.size(); ++i)
                pcm[i] = qFromLittleEndian<qint16>(wav.constData() + at + i * 2);
            PCMAccumulator accumulator(60);
            accumulator.append(PcmBuffer::fromInt16s(pcm, sampleRate, 1));
            return accumulator.takeAll();
        }
        at += size + (size & 1);
    }
    return {};
}

TEST(SpokenVoicesTest, ALowAndAHighVoiceAreTwoSpeakersAndOneVoiceIsOne)
{
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (espeak.isEmpty())
        GTEST_SKIP() << "espeak-ng is not installed";
    const QString first = QStringLiteral("The quarterly numbers look better than we expected this morning.");
    const QString second = QStringLiteral("Could you send me the slides before tomorrow's review please?");
    const QString third = QStringLiteral("I think we should move the launch to the second week of May.");

    // A low male voice (about 80 Hz) and a high female one (about 300 Hz).
    const QString low = QStringLiteral("en-us+m3");
    const QString high = QStringLiteral("en-us+f4");
    const SpeakerEmbedder embedder;
    auto embed = [&](const QString& voice, const QString& text) {
        const std::vector<float> samples = speak(espeak, voice, voice == low ? 0 : 99, text);
        EXPECT_GT(samples.size(), 16000u) << voice.toStdString();
        auto embedding = embedder.embed(samples);
        EXPECT_TRUE(embedding);
        return embedding.value_or(std::vector<float>(68, 0.0f));
    };

    SpeakerClusterer two;
    EXPECT_EQ(two.assign(embed(low, first)), 1);
    EXPECT_EQ(two.assign(embed(high, second)), 2);
    EXPECT_EQ(two.assign(embed(low, third)), 1);
    EXPECT_EQ(two.assign(embed(high, first)), 2);

    SpeakerClusterer one;
    for (const QString& text : {first, second, third})
        EXPECT_EQ(one.assign(embed(low, text)), 1);
}

} // namespace
} // namespace tavrik
