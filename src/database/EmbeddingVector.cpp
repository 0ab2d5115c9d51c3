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
constexpr std::size_t kPrefetchAhead = 3072; // bytes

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
// Eight components per step: sign-extend eight bytes to 32-bit integers, convert,
// multiply, add. Four named accumulators (lanes 0-7, 8-15, 16-23, 24-31) stay in
// registers; an array of them would be kept on the stack by GCC at -O2.
__attribute__((target("avx2"))) inline __m256 stepAvx2(__m256 acc, const float* query, const std::int8_t* stored)
{
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(stored));
    const __m256 widened = _mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(eight));
    return _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(query), widened));
}

__attribute__((target("avx2"))) float dotAvx2(const float* query, const std::int8_t* stored, std::size_t n)
{
    __m256 acc0 = _mm256_setzero_ps();
    __m256 acc1 = _mm256_setzero_ps();
    __m256 acc2 = _mm256_setzero_ps();
    __m256 acc3 = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        // Rows lie one after another in the index and the scan alike; asking for
        // bytes well ahead keeps a single core near the memory's bandwidth. A
        // prefetch past the end of the buffer is harmless.
        _mm_prefetch(reinterpret_cast<const char*>(stored + i) + kPrefetchAhead, _MM_HINT_T0);
        acc0 = stepAvx2(acc0, query + i, stored + i);
        acc1 = stepAvx2(acc1, query + i + 8, stored + i + 8);
        acc2 = stepAvx2(acc2, query + i + 16, stored + i + 16);
        acc3 = stepAvx2(acc3, query + i + 24, stored + i + 24);
    }
    if (i == n) {
        // The fold of foldLanes, on registers: j + 16, j + 8, j + 4, j + 2, j + 1.
        const __m256 eight = _mm256_add_ps(_mm256_add_ps(acc0, acc2), _mm256_add_ps(acc1, acc3));
        const __m128 four = _mm_add_ps(_mm256_castps256_ps128(eight), _mm256_extractf128_ps(eight, 1));
        const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
        return _mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, 1)));
    }
    alignas(32) float lanes[kLanes];
    _mm256_store_ps(lanes, acc0);
    _mm256_store_ps(lanes + 8, acc1);
    _mm256_store_ps(lanes + 16, acc2);
    _mm256_store_ps(lanes + 24, acc3);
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
