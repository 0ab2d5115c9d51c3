#include "models/Embedder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

const ModelPackage& embeddingPackage()
{
    return ModelPackage::forKind(ModelPackage::Kind::embedding);
}

std::vector<int> components(const QByteArray& bytes)
{
    std::vector<int> out;
    for (const char b : bytes)
        out.push_back(static_cast<signed char>(b));
    return out;
}

// The installed package is switchable; the model answers one short vector per
// text (or what `answer` says) and records what it was handed.
class EmbedderTest : public ::testing::Test {
protected:
    Embedder m_embedder{[this]() -> std::optional<InstalledModel> {
                            if (!m_installed)
                                return std::nullopt;
                            return InstalledModel{embeddingPackage(), u"/models/embeddinggemma-300M-Q8_0.gguf"_s};
                        },
                        [this](const QString& path, const QStringList& texts) -> std::optional<Embedder::Vectors> {
                            m_paths.append(path);
                            m_calls.append(texts);
                            if (m_answer)
                                return m_answer(texts);
                            Embedder::Vectors vectors;
                            for (const QString& text : texts)
                                vectors.push_back(Embedder::Vector{float(text.size()), 1.0f});
                            return vectors;
                        }};
    bool m_installed = true;
    std::function<std::optional<Embedder::Vectors>(const QStringList&)> m_answer;
    QStringList m_paths;
    QList<QStringList> m_calls;
};

} // namespace

TEST(EmbedderMathTest, QuantizeGoldenCaseAndEdges)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::vector<float> vector;
        std::vector<int> bytes;
        float scale;
    } cases[] = {
        // 7F DA 0D
        {"golden", {1.0f, -0.3f, 0.1f}, {127, -38, 13}, 1.0f / 127},
        {"largest negative is -127", {0.5f, -1.0f}, {64, -127}, 1.0f / 127},
        {"zero vector", {0.0f, 0.0f}, {}, 0},
        {"empty", {}, {}, 0},
        {"infinity carries nothing", {inf, 0.5f}, {0, 127}, 0.5f / 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EmbeddingVector::Quantized q = Embedder::quantize(c.vector);
        EXPECT_EQ(components(q.bytes), c.bytes);
        EXPECT_EQ(q.scale, c.scale);
    }
    EXPECT_EQ(Embedder::quantize(std::vector<float>{1.0f, -0.3f, 0.1f}).bytes, QByteArray::fromHex("7fda0d"));
}

TEST(EmbedderMathTest, NormalizeAndSimilarityEdges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Embedder::normalize({3.0f, 4.0f}), (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(Embedder::normalize({0.0f, 0.0f}), (std::vector<float>{0.0f, 0.0f}));
    const std::vector<float> withNaN = Embedder::normalize({nan, 2.0f});
    EXPECT_TRUE(std::isnan(withNaN[0]));
    EXPECT_EQ(withNaN[1], 2.0f);

    const std::vector<float> query(768, 0.01f);
    const QByteArray full(768, '\x7f');
    EXPECT_NEAR(Embedder::similarity(query, full, 0.5f), 768 * 0.01f * 127 * 0.5f, 0.01f);
    EXPECT_EQ(Embedder::similarity(query, QByteArray(767, '\x7f'), 0.5f), 0.0f); // one byte short
    EXPECT_EQ(Embedder::similarity(query, full, 0.0f), 0.0f); // a row done without a vector
    EXPECT_EQ(Embedder::similarity(query, QByteArray(), 0.0f), 0.0f);
}

TEST_F(EmbedderTest, CurrentNamesTheInstalledPackagesTagEvenWhenSwitchedOff)
{
    EXPECT_EQ(Embedder::modelTag(embeddingPackage()), u"builtin:embeddinggemma-300m/v2"_s);
    EXPECT_EQ(m_embedder.current(), (Embedder::Choice{true, u"builtin:embeddinggemma-300m/v2"_s}));

    m_embedder.setConfiguredChoice({false, {}});
    EXPECT_EQ(m_embedder.current(), (Embedder::Choice{false, u"builtin:embeddinggemma-300m/v2"_s}));
    EXPECT_FALSE(m_embedder.embed({{u"t"_s, u"text"_s}}, true));
    EXPECT_TRUE(m_calls.isEmpty());

    m_embedder.setConfiguredChoice({true, {}});
    m_installed = false;
    EXPECT_EQ(m_embedder.current(), (Embedder::Choice{true, {}}));
    EXPECT_FALSE(m_embedder.embed({{u"t"_s, u"text"_s}}, true));
    EXPECT_FALSE(m_embedder.embedQuery(u"text"_s));
}

TEST_F(EmbedderTest, PreparesPassagesAndQueries)
{
    const QString e = u"e\u0301"_s; // one user-perceived character, two code units
    const struct {
        const char* name;
        Embedder::Item item;
        bool passages;
        QString expected;
    } cases[] = {
        {"passage", {u" Report \n"_s, u"\n quarterly numbers "_s}, true, u"title: Report | text: quarterly numbers"_s},
        {"empty title", {u"  "_s, u"numbers"_s}, true, u"title: none | text: numbers"_s},
        {"title holding {text}", {u"see {text}"_s, u"body"_s}, true, u"title: see body | text: body"_s},
        {"letter only in the title", {u"Notes"_s, u"42 - 17"_s}, true, u"title: Notes | text: 42 - 17"_s},
        {"query ignores the title", {u"Report"_s, u" where is it "_s}, false, u"task: search result | query: where is it"_s},
        {"cut to 1500 before trimming",
         {{}, QString(1499, u'a') + u"  b"_s},
         false,
         u"task: search result | query: "_s + QString(1499, u'a')},
        {"cut counts graphemes", {{}, e.repeated(1500) + u"x"_s}, false, u"task: search result | query: "_s + e.repeated(1500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_calls.clear();
        ASSERT_TRUE(m_embedder.embed({c.item}, c.passages));
        ASSERT_EQ(m_calls.size(), 1);
        EXPECT_EQ(m_calls.front(), QStringList{c.expected});
    }
    EXPECT_EQ(m_paths.front(), u"/models/embeddinggemma-300M-Q8_0.gguf"_s);
}

TEST_F(EmbedderTest, ItemsWithoutLettersGetNoVectorAndAreNotSent)
{
    const auto vectors = m_embedder.embed({{u"12"_s, u"3.14 !"_s}, {{}, u"word"_s}, {{}, {}}}, true);
    ASSERT_TRUE(vectors);
    ASSERT_EQ(vectors->size(), 3u);
    EXPECT_FALSE((*vectors)[0]);
    EXPECT_EQ((*vectors)[1], (Embedder::Vector{float(u"title: none | text: word"_s.size()), 1.0f}));
    EXPECT_FALSE((*vectors)[2]);
    EXPECT_EQ(m_calls, (QList<QStringList>{{u"title: none | text: word"_s}}));

    m_calls.clear();
    const auto none = m_embedder.embed({{u"1"_s, u"2"_s}}, true);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->size(), 1u);
    EXPECT_FALSE(none->front());
    EXPECT_TRUE(m_calls.isEmpty());
    EXPECT_EQ(m_embedder.embed({}, true), Embedder::Vectors{});
}

TEST_F(EmbedderTest, AModelThatCannotAnswerEveryTextGivesNothing)
{
    m_answer = [](const QStringList&) { return std::nullopt; };
    EXPECT_FALSE(m_embedder.embed({{{}, u"one"_s}}, true));
    m_answer = [](const QStringList&) { return Embedder::Vectors{Embedder::Vector{1.0f}}; };
    EXPECT_FALSE(m_embedder.embed({{{}, u"one"_s}, {{}, u"two"_s}}, true));
    // A text the model could not embed stays without a vector.
    m_answer = [](const QStringList&) { return Embedder::Vectors{std::nullopt}; };
    const auto vectors = m_embedder.embed({{{}, u"one"_s}}, true);
    ASSERT_TRUE(vectors);
    EXPECT_FALSE(vectors->front());

    m_answer = {};
    EXPECT_EQ(m_embedder.embedQuery(u"where"_s), (Embedder::Vector{float(u"task: search result | query: where"_s.size()), 1.0f}));
}
