#include "database/EmbeddingVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tavrik;

namespace {

std::vector<int> components(const QByteArray& bytes)
{
    std::vector<int> out;
    for (const char b : bytes)
        out.push_back(static_cast<signed char>(b));
    return out;
}

} // namespace

TEST(EmbeddingVectorTest, ModelTagNamesPackageAndVectorVersion)
{
    EXPECT_EQ(EmbeddingVector::modelTag(QStringLiteral("nomic-embed-text"), 2), QStringLiteral("builtin:nomic-embed-text/v2"));
}

TEST(EmbeddingVectorTest, QuantizeMapsLargestMagnitudeTo127AndRoundsHalvesAwayFromZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::vector<float> vector;
        std::vector<int> expected;
        float scale;
    } cases[] = {
        // 0.5 * 127 = 63.5 and 0.25 * 127 = 31.75
        {{1.0f, -0.5f, 0.25f}, {127, -64, 32}, 1.0f / 127},
        {{-2.0f, 1.0f}, {-127, 64}, 2.0f / 127},
        {{0.0f, -0.0f, 0.0f}, {}, 0},
        {{}, {}, 0},
        {{nan, 1.0f}, {0, 127}, 1.0f / 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vector.size());
        const EmbeddingVector::Quantized q = EmbeddingVector::quantize(c.vector);
        EXPECT_EQ(components(q.bytes), c.expected);
        EXPECT_FLOAT_EQ(q.scale, c.scale);
    }
}

TEST(EmbeddingVectorTest, SimilarityIsScaledDotProduct)
{
    const std::vector<float> query{1, 2, 3};
    const QByteArray stored("\x01\xfe\x03", 3); // 1, -2, 3
    EXPECT_FLOAT_EQ(EmbeddingVector::similarity(query, stored, 0.5f), 3.0f);

    EXPECT_EQ(EmbeddingVector::similarity(query, stored, 0.0f), 0.0f);
    EXPECT_EQ(EmbeddingVector::similarity(query, stored, -1.0f), 0.0f);
    EXPECT_EQ(EmbeddingVector::similarity(query, QByteArray("\x01\x02", 2), 1.0f), 0.0f);
    EXPECT_EQ(EmbeddingVector::similarity({}, QByteArray(), 1.0f), 0.0f);
}

TEST(EmbeddingVectorTest, QuantizedVectorScoresCloseToTheFloatDotProduct)
{
    // 19 components: the lanes and the tail of the dot product both count.
    std::vector<float> v;
    for (int i = 0; i < 19; ++i)
        v.push_back(std::sin(static_cast<float>(i) * 0.7f));
    float exact = 0;
    for (const float x : v)
        exact += x * x;

    const EmbeddingVector::Quantized q = EmbeddingVector::quantize(v);
    EXPECT_NEAR(EmbeddingVector::similarity(v, q.bytes, q.scale), exact, exact * 0.01f);
}

TEST(EmbeddingVectorTest, DotProductCountsEveryComponentAtEveryLength)
{
    // Lengths around the 32-component blocks: a lost tail or lane shows at once.
    std::vector<float> query;
    std::vector<std::int8_t> stored;
    for (std::size_t n = 0; n <= 100; ++n) {
        SCOPED_TRACE(n);
        double expected = 0;
        for (std::size_t i = 0; i < n; ++i)
            expected += double(std::cos(float(i) * 1.3f)) * double((int(i) * 37) % 255 - 127);
        query.clear();
        stored.clear();
        for (std::size_t i = 0; i < n; ++i) {
            query.push_back(std::cos(float(i) * 1.3f));
            stored.push_back(static_cast<std::int8_t>((int(i) * 37) % 255 - 127));
        }
        EXPECT_NEAR(EmbeddingVector::dot(query.data(), stored.data(), n), expected, 1e-3 * (1.0 + std::abs(expected)));
    }
}

TEST(EmbeddingVectorTest, DotProductSumsInItsDocumentedOrderOnEveryMachine)
{
    // 32 lanes, each product rounded before it is added, lanes folded pairwise:
    // whichever kernel the processor gets, scores are bit for bit the same.
    for (const std::size_t n : {64u, 72u, 768u}) {
        SCOPED_TRACE(n);
        std::vector<float> query;
        std::vector<std::int8_t> stored;
        for (std::size_t i = 0; i < n; ++i) {
            query.push_back(std::sin(float(i) * 0.37f) / 7.0f);
            stored.push_back(static_cast<std::int8_t>((int(i) * 53) % 255 - 127));
        }
        float lanes[32] = {};
        for (std::size_t i = 0; i < n; ++i) {
            const float product = query[i] * float(stored[i]);
            lanes[i % 32] += product;
        }
        for (std::size_t width = 16; width > 0; width /= 2) {
            for (std::size_t j = 0; j < width; ++j)
                lanes[j] += lanes[j + width];
        }
        EXPECT_EQ(EmbeddingVector::dot(query.data(), stored.data(), n), lanes[0]);
    }
}
