#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrik {

// The stored form of embedding vectors. Every stored vector (captures, transcript
// lines, documents) is one signed byte per component plus a float scale, and every
// similarity search scores with `similarity`; the model back ends embed on top of
// these.
struct EmbeddingVector {
    struct Quantized {
        QByteArray bytes; // one int8 per component
        float scale = 0; // multiply a component by this to get the float back

        bool operator==(const Quantized&) const = default;
    };

    // "builtin:<package id>/v<version>", as the vector tables record it in their
    // `model` column: a new version leaves older vectors waiting to be embedded again.
    static QString modelTag(const QString& packageID, int vectorVersion);

    // Symmetric int8 quantization with the largest magnitude mapped to 127, halves
    // rounded away from zero. A vector with nothing above zero gives no bytes and
    // scale 0, which searches never score. Components that are not finite numbers
    // are stored as 0 and do not set the scale.
    static Quantized quantize(std::span<const float> vector);

    // scale * (query . stored), or 0 when the scale is not positive or the lengths
    // differ. Converts and multiplies in registers, so scoring allocates nothing.
    static float similarity(std::span<const float> query, QByteArrayView stored, float scale);

    // query . stored over n components, vectorised (AVX2 when the processor has it).
    // Every path sums in the same order, so a score never depends on the machine's
    // kernel or on who computes it (the database scan, the in-memory index).
    static float dot(const float* query, const std::int8_t* stored, std::size_t n);
};

} // namespace tavrik
