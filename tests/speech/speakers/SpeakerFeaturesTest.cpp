// Log-mel frames, voice embeddings, the speaker clustering, utterances and
// display names. Features and embeddings are checked against an independent
// numpy computation made at test time (skipped without python3 and numpy).
#include "speech/speakers/MelFeatures.h"
#include "speech/speakers/SpeakerClusterer.h"
#include "speech/speakers/SpeakerDisplayName.h"
#include "speech/speakers/SpeakerEmbedder.h"
#include "speech/speakers/Utterances.h"
#include "VoiceSignal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tavrik {
namespace {

// The same definitions, written from the formulas in float64.
constexpr const char* kReference = R"py(
import json, sys
import numpy as np

x = np.fromfile(sys.argv[1], dtype='<f4').astype(np.float64)

def mel(f): return 2595.0 * np.log10(1.0 + f / 700.0)
lo = mel(80.0); hi = mel(7000.0)
edges = 700.0 * (10.0 ** ((lo + np.arange(34) * (hi - lo) / 33.0) / 2595.0) - 1.0)
bank = np.zeros((32, 256))
for k in range(32):
    a, c, b = edges[k], edges[k + 1], edges[k + 2]
    for l in range(256):
        f = l * 31.25
        if a < f < b:
            bank[k, l] = (f - a) / (c - a) if f <= c else (b - f) / (b - c)

win = 0.5 * (1.0 - np.cos(2.0 * np.pi * np.arange(400) / 400.0))
frames, rms = [], []
start = 0
while start + 400 <= len(x):
    w = x[start:start + 400] * win
    rms.append(np.sqrt(np.mean(w * w)))
    spectrum = np.fft.rfft(w, 512)
    power = 4.0 * np.abs(spectrum[:256]) ** 2
    power[0] = 0.0
    frames.append(np.log(bank @ power + 1e-6))
    start += 160
frames = np.array(frames); rms = np.array(rms)

def pitches(x):
    out = []
    s = 0
    while s + 640 <= len(x):
        f = x[s:s + 640]
        e = np.dot(f, f)
        if e > 1e-4:
            best, bestr = 0, 0.0
            for L in range(40, 229):
                r = np.dot(f[:640 - L], f[L:])
                if r > 0 and r > bestr:
                    best, bestr = L, r
            if best and bestr / e > 0.45:
                out.append(16000.0 / best)
        s += 320
    return out

med = np.sort(rms)[len(rms) // 2]
v = frames[rms >= med]
mean = v.mean(axis=0); sd = np.sqrt(((v - mean) ** 2).mean(axis=0))
tilt = mean[:10].sum() / 10 - mean[22:].sum() / 10
p = sorted(pitches(x))
pm = p[len(p) // 2] if p else 0.0
spread = np.sqrt(np.mean((np.array(p) - pm) ** 2)) if p else 0.0
e = np.concatenate([mean - mean.mean(), 0.5 * sd, [0.5 * tilt, 3 * np.log(pm + 1), spread / 40, 0.1 * np.log(len(v) + 1)]])
e = e / np.linalg.norm(e)
json.dump({"bank": bank.tolist(), "frames": frames.tolist(), "rms": rms.tolist(), "pitches": p, "embedding": e.tolist()}, sys.stdout)
)py";

std::vector<float> tone(double seconds, double hz, double amplitude = 0.5)
{
    std::vector<float> samples(std::size_t(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / 16000));
    return samples;
}

std::optional<QJsonObject> numpyReference(const std::vector<float>& samples, QString* reason)
{
    // The system's interpreter first: that is where the distribution's numpy lives.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        *reason = QStringLiteral("python3 is not installed");
        return std::nullopt;
    }
    QTemporaryDir dir;
    QFile input(dir.filePath(QStringLiteral("samples.f32")));
    if (!input.open(QIODevice::WriteOnly))
        return std::nullopt;
    input.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
    input.close();

    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromLatin1(kReference), input.fileName()});
    process.waitForFinished(120'000);
    if (process.exitCode() != 0) {
        const QString error = QString::fromUtf8(process.readAllStandardError());
        *reason = error.contains(QStringLiteral("No module named 'numpy'")) ? QStringLiteral("numpy is not installed") : error;
        return std::nullopt;
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

TEST(MelFeaturesTest, FilterbankFramesAndEmbeddingMatchAnIndependentComputation)
{
    const std::vector<float> samples = voiceLike(1.3, 140, 12345);
    QString reason;
    const std::optional<QJsonObject> reference = numpyReference(samples, &reason);
    if (!reference)
        GTEST_SKIP() << reason.toStdString();

    const MelFeatures features;
    const QJsonArray bank = (*reference)[QStringLiteral("bank")].toArray();
    for (int k = 0; k < MelFeatures::kBands; ++k) {
        SCOPED_TRACE(k);
        std::vector<double> row(256, 0.0);
        for (const MelFeatures::Weight& w : features.filterbank()[k]) {
            ASSERT_GT(w.index, 0);
            row[w.index] = w.weight;
        }
        const QJsonArray expected = bank[k].toArray();
        for (int bin = 0; bin < 256; ++bin)
            ASSERT_NEAR(row[bin], expected[bin].toDouble(), 1e-6) << "bin " << bin;
    }

    const MelFeatures::Frames frames = features.frames(samples);
    const QJsonArray expectedFrames = (*reference)[QStringLiteral("frames")].toArray();
    const QJsonArray expectedRms = (*reference)[QStringLiteral("rms")].toArray();
    ASSERT_EQ(frames.logMel.size(), std::size_t(expectedFrames.size()));
    ASSERT_EQ(frames.logMel.size(), (samples.size() - 400) / 160 + 1);
    for (std::size_t i = 0; i < frames.logMel.size(); ++i) {
        ASSERT_NEAR(frames.rms[i], expectedRms[qsizetype(i)].toDouble(), 1e-6) << "frame " << i;
        const QJsonArray bands = expectedFrames[qsizetype(i)].toArray();
        for (int k = 0; k < MelFeatures::kBands; ++k)
            ASSERT_NEAR(frames.logMel[i][k], bands[k].toDouble(), 1e-4) << "frame " << i << " band " << k;
    }

    const std::optional<std::vector<float>> embedding = SpeakerEmbedder().embed(samples);
    const QJsonArray expected = (*reference)[QStringLiteral("embedding")].toArray();
    ASSERT_TRUE(embedding);
    ASSERT_EQ(embedding->size(), 68u);
    ASSERT_EQ(expected.size(), 68);
    for (int i = 0; i < 68; ++i)
        EXPECT_NEAR((*embedding)[i], expected[i].toDouble(), 1e-4) << "value " << i;
    EXPECT_EQ(SpeakerEmbedder::pitchTrack(samples).size(), std::size_t((*reference)[QStringLiteral("pitches")].toArray().size()));
}

TEST(MelFeaturesTest, ShortAudioGivesNoFrames)
{
    const MelFeatures features;
    EXPECT_TRUE(features.frames(std::vector<float>(399, 0.1f)).logMel.empty());
    const auto one = features.frames(std::vector<float>(400, 0.0f));
    ASSERT_EQ(one.logMel.size(), 1u);
    EXPECT_FLOAT_EQ(one.logMel[0][0], std::log(MelFeatures::kFloor)) << "silence sits on the floor";
}

TEST(SpeakerEmbedderTest, PitchOfAToneAndOfSilence)
{
    const std::vector<float> pitches = SpeakerEmbedder::pitchTrack(tone(0.5, 200));
    ASSERT_FALSE(pitches.empty());
    for (const float pitch : pitches)
        EXPECT_FLOAT_EQ(pitch, 200.0f) << "lag 80";
    // Energy over a 640-sample frame of amplitude a is about 320 a^2: 0.0001 needs a > 0.00056.
    EXPECT_TRUE(SpeakerEmbedder::pitchTrack(tone(0.5, 200, 0.0005)).empty());
    EXPECT_TRUE(SpeakerEmbedder::pitchTrack(std::vector<float>(639, 0.5f)).empty());
}

TEST(SpeakerEmbedderTest, TooShortOrSilentUtterancesGiveNoEmbedding)
{
    const SpeakerEmbedder embedder;
    EXPECT_FALSE(embedder.embed(voiceLike(0.2, 140, 12345))) << "fewer than 20 frames";
    EXPECT_FALSE(embedder.embed(std::vector<float>(3439, 0.1f)));
    const auto shortest = embedder.embed(voiceLike(0.215, 140, 12345));
    ASSERT_TRUE(shortest) << "3,440 samples make 20 frames";
    float squares = 0;
    for (const float value : *shortest)
        squares += value * value;
    EXPECT_NEAR(squares, 1.0f, 1e-5);
}

TEST(SpeakerClustererTest, AssignsJoinsAndCapsSpeakers)
{
    // Unit vectors with a chosen cosine to e0.
    auto at = [](float cosine, int axis) {
        std::vector<float> v(8, 0.0f);
        v[0] = cosine;
        v[axis] = std::sqrt(1 - cosine * cosine);
        return v;
    };
    const std::vector<float> e0 = at(1, 1);

    SpeakerClusterer clusterer;
    EXPECT_FALSE(clusterer.speaker(1));
    EXPECT_EQ(clusterer.assign(e0), 1) << "the first voice is speaker 1";
    EXPECT_EQ(clusterer.assign(at(0.81f, 1)), 2) << "below 0.82: a new speaker";
    EXPECT_EQ(clusterer.assign(at(0.9f, 2)), 1) << "0.82 or more joins the most similar";
    const auto first = clusterer.speaker(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->count, 2);
    float squares = 0;
    for (const float value : first->centroid)
        squares += value * value;
    EXPECT_NEAR(squares, 1.0f, 1e-6) << "the merged centroid is of unit length";
    // (e0 + e) / 2 = (0.95, 0, sqrt(0.19) / 2), then normalised.
    EXPECT_NEAR(first->centroid[0], 0.95f / std::sqrt(0.95f * 0.95f + 0.19f / 4), 1e-5);

    for (int axis = 3; axis <= 6; ++axis)
        EXPECT_EQ(clusterer.assign(at(0, axis)), axis) << "orthogonal voices while fewer than six";
    EXPECT_FALSE(clusterer.speaker(7));
    std::vector<float> far(8, 0.0f);
    far[7] = 1;
    far[6] = 0.1f;
    EXPECT_EQ(clusterer.assign(far), 6) << "with six speakers it joins the nearest, however far";
    EXPECT_EQ(clusterer.speaker(6)->count, 2);
    EXPECT_FALSE(clusterer.speaker(0));
}

TEST(UtterancesTest, GroupsAtPausesAndSlicesWithClamping)
{
    const std::vector<Utterances::Word> words{{0.0, 0.4, QStringLiteral("Hello")}, {1.0, 0.3, QStringLiteral("there")}};
    EXPECT_EQ(Utterances::group(words, 0.7), (std::vector<Utterances::Utterance>{{0.0, 1.3, QStringLiteral("Hello there")}}));
    EXPECT_EQ(Utterances::group(words, 0.5), (std::vector<Utterances::Utterance>{{0.0, 0.4, QStringLiteral("Hello")},
                                                                                 {1.0, 1.3, QStringLiteral("there")}}));
    EXPECT_TRUE(Utterances::group({}, 0.7).empty());
    // An empty first word leaves no leading space.
    EXPECT_EQ(Utterances::group({{0, 0.1, QString()}, {0.2, 0.1, QStringLiteral("b")}}, 0.7)[0].text, QStringLiteral("b"));

    std::vector<float> samples(32000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i);
    const auto cut = Utterances::slice(samples, 0.5, 1.0);
    ASSERT_EQ(cut.size(), 8000u);
    EXPECT_EQ(cut.front(), 8000.0f);
    EXPECT_EQ(Utterances::slice(samples, -1, 0.1).size(), 1600u);
    EXPECT_EQ(Utterances::slice(samples, 1.5, 9).size(), 8000u);
    EXPECT_TRUE(Utterances::slice(samples, 1.0, 0.5).empty());
    EXPECT_TRUE(Utterances::slice(samples, 3.0, 4.0).empty());
}

TEST(SpeakerDisplayNameTest, Labels)
{
    const QMap<QString, QString> names{{QStringLiteral("you"), QString()}, {QStringLiteral("others-2"), QStringLiteral("Ada")}};
    const struct {
        const char* label;
        const char* shown;
    } cases[] = {
        {"you", "You"},           {"others", "Others"},        {"others-3", "Speaker 3"}, {"others-2", "Ada"},
        {"others-x", "others-x"}, {"others-", "others-"},      {"others-3a", "others-3a"}, {"others-03", "Speaker 3"},
        {"guest", "guest"},       {"Others-3", "Others-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(speakerDisplayName(QString::fromUtf8(c.label), names), QString::fromUtf8(c.shown));
    }
}

} // namespace
} // namespace tavrik
