#include "database/EmbeddingVector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tavrik {

QString EmbeddingVector::modelTag(const QString& packageID, int vectorVersion)
{
    return QStringLiteral("builtin:") + packageID + QStringLiteral("/v") + QString::number(vectorVersion);
}

EmbeddingVector::Quantized EmbeddingVector::quantize(std::span<const float> vector)
{
    float largest = 0;
    for (const float v : vector)
        largest = std::max(largest, std::fabs(v));
    if (!(largest > 0))
        return {};

    Quantized result;
    result.scale = largest / 127.0f;
    result.bytes.resize(static_cast<qsizetype>(vector.size()));
    for (std::size_t i = 0; i < vector.size(); ++i) {
        // std::round rounds halves away from zero; a NaN component would make the
        // conversion undefined, so it is stored as 0.
        float q = std::round(vector[i] / result.scale);
        if (std::isnan(q))
            q = 0;
        q = std::clamp(q, -127.0f, 127.0f);
        result.bytes[static_cast<qsizetype>(i)] = static_cast<char>(static_cast<std::int8_t>(q));
    }
    return result;
}

float EmbeddingVector::similarity(std::span<const float> query, QByteArrayView stored, std::vector<float>& scratch, float scale)
{
    if (!(scale > 0) || static_cast<std::size_t>(stored.size()) != query.size())
        return 0;
    const std::size_t n = query.size();
    if (scratch.size() != n)
        scratch.assign(n, 0.0f);

    const auto* bytes = reinterpret_cast<const std::int8_t*>(stored.data());
    for (std::size_t i = 0; i < n; ++i)
        scratch[i] = static_cast<float>(bytes[i]);

    // Eight independent sums let the compiler vectorise without -ffast-math; a scan
    // over a hundred thousand stored vectors is bound by this loop.
    constexpr std::size_t kLanes = 8;
    float lanes[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (std::size_t l = 0; l < kLanes; ++l)
            lanes[l] += query[i + l] * scratch[i + l];
    }
    float dot = 0;
    for (; i < n; ++i)
        dot += query[i] * scratch[i];
    for (const float lane : lanes)
        dot += lane;
    return scale * dot;
}

} // namespace tavrik
