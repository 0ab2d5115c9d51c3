#pragma once

#include <QString>

#include <optional>

namespace tavrik::test {

// A tiny llama-architecture model with random weights (make-tiny-llama.py):
// 64-wide embeddings, mean pooling, a ChatML template. Its end-of-generation
// tokens are never sampled unless a grammar leaves nothing else, so a reply
// without a grammar runs to its token limit.
class TinyLlamaModel {
public:
    static constexpr int kEmbeddingWidth = 64;

    // The model, written once per program into a temporary folder; nothing
    // when the system python3, numpy or llama.cpp's gguf-py is missing
    // (skipReason() says which).
    static const std::optional<QString>& path();
    static QString skipReason();

    // Writes another copy of the model to `file`; false on failure.
    static bool writeTo(const QString& file, QString* error = nullptr);
};

} // namespace tavrik::test
