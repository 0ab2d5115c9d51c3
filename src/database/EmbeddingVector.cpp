#include "database/EmbeddingVector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRIK_HAVE_AVX2_KERNEL 1
#endif

namespace tavrik {

namespace {

// Every kernel computes exactly the same sums in the same order: 32 lanes, lane j
// taking the components j, j + 32, j + 64, ...; each product rounded before it is
// added (no fused multiply-add: this file is built with -ffp-contract=off); the
// lanes folded pairwise (j + 16 into j, then 8, 4, 2, 1). So the in-memory index
// and the database scan give bit-identical scores whichever kernel runs.
constexpr std::size_t kLanes = 32;

float foldLanes(float* lanes)
{
    for (std::size_t width = kLanes / 2; width > 0; width /= 2) {
        for (std::size_t j = 0; j < width; ++j)
            lanes[j] += lanes[j + width];
    }
    return lanes[0];
}

void addTail(float* lanes, const float* query, const std::int8_t* stored, std::size_t from, std::size_t n)
{
    for (std::size_t i = from; i < n; ++i)
        lanes[i - from] += query[i] * static_cast<float>(stored[i]);
}

float dotPortable(const float* query, const std::int8_t* stored, std::size_t n)
{
    float lanes[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (std::size_t j = 0; j < kLanes; ++j)
            lanes[j] += query[i + j] * static_cast<float>(stored[i + j]);
    }
    addTail(lanes, query, stored, i, n);
    return foldLanes(lanes);
}

#ifdef TAVRIK_HAVE_AVX2_KERNEL
__attribute__((target("avx2"))) float dotAvx2(const float* query, const std::int8_t* stored, std::size_t n)
{
    __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (int k = 0; k < 4; ++k) {
            const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(stored + i + 8 * k));
            const __m256 widened = _mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(eight));
            acc[k] = _mm256_add_ps(acc[k], _mm256_mul_ps(_mm256_loadu_ps(query + i + 8 * k), widened));
        }
    }
    alignas(32) float lanes[kLanes];
    for (int k = 0; k < 4; ++k)
        _mm256_store_ps(lanes + 8 * k, acc[k]);
    addTail(lanes, query, stored, i, n);
    return foldLanes(lanes);
}
#endif

using DotKernel = float (*)(const float*, const std::int8_t*, std::size_t);

DotKernel chooseKernel()
{
#ifdef TAVRIK_HAVE_AVX2_KERNEL
    if (__builtin_cpu_supports("avx2"))
        return dotAvx2;
#endif
    return dotPortable;
}

} // namespace

QString EmbeddingVector::modelTag(const QString& packageID, int vectorVersion)
{
    return QStringLiteral("builtin:") + packageID + QStringLiteral("/v") + QString::number(vectorVersion);
}

EmbeddingVector::Quantized EmbeddingVector::quantize(std::span<const float> vector)
{
    // A component that is not a finite number carries nothing: it neither sets the
    // scale (an infinity would zero every other component) nor gets a value.
    float largest = 0;
    for (const float v : vector) {
        if (std::isfinite(v))
            largest = std::max(largest, std::fabs(v));
    }
    if (!(largest > 0))
        return {};

    Quantized result;
    result.scale = largest / 127.0f;
    result.bytes.resize(static_cast<qsizetype>(vector.size()));
    for (std::size_t i = 0; i < vector.size(); ++i) {
        // std::round rounds halves away from zero.
        float q = std::isfinite(vector[i]) ? std::round(vector[i] / result.scale) : 0.0f;
        q = std::clamp(q, -127.0f, 127.0f);
        result.bytes[static_cast<qsizetype>(i)] = static_cast<char>(static_cast<std::int8_t>(q));
    }
    return result;
}

float EmbeddingVector::dot(const float* query, const std::int8_t* stored, std::size_t n)
{
    static const DotKernel kernel = chooseKernel();
    return kernel(query, stored, n);
}

float EmbeddingVector::similarity(std::span<const float> query, QByteArrayView stored, float scale)
{
    if (!(scale > 0) || static_cast<std::size_t>(stored.size()) != query.size())
        return 0;
    return scale * dot(query.data(), reinterpret_cast<const std::int8_t*>(stored.data()), query.size());
}

} // namespace tavrik
