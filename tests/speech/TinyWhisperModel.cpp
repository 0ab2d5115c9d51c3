#include "TinyWhisperModel.h"

#include <QFile>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tavrik::test {

namespace {

constexpr std::int32_t kVocab = 51864; // below 51865: an English-only model
constexpr std::int32_t kAudioContext = 1500;
constexpr std::int32_t kState = 16;
constexpr std::int32_t kHeads = 2;
constexpr std::int32_t kLayers = 1;
constexpr std::int32_t kTextContext = 448;
constexpr std::int32_t kMels = 80;
constexpr std::int32_t kFloat32 = 0;
constexpr std::int32_t kFftBins = 201; // 1 + 400 / 2

class Writer {
public:
    explicit Writer(unsigned seed)
        : m_random(seed)
    {
    }

    void i32(std::int32_t value) { m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value); }
    void f32(float value) { m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value); }
    void bytes(const std::string& text) { m_bytes.append(text.data(), static_cast<qsizetype>(text.size())); }

    enum class Fill { random, ones, zeros };

    // ne is innermost first, as ggml counts dimensions.
    void tensor(const std::string& name, std::vector<std::int32_t> ne, Fill fill = Fill::random)
    {
        i32(static_cast<std::int32_t>(ne.size()));
        i32(static_cast<std::int32_t>(name.size()));
        i32(kFloat32);
        std::int64_t count = 1;
        for (const std::int32_t n : ne) {
            i32(n);
            count *= n;
        }
        bytes(name);
        std::uniform_real_distribution<float> weight(-0.1f, 0.1f);
        for (std::int64_t i = 0; i < count; ++i)
            f32(fill == Fill::random ? weight(m_random) : fill == Fill::ones ? 1.0f : 0.0f);
    }

    void norm(const std::string& prefix)
    {
        tensor(prefix + ".weight", {kState}, Fill::ones);
        tensor(prefix + ".bias", {kState}, Fill::zeros);
    }

    void attention(const std::string& prefix)
    {
        tensor(prefix + ".query.weight", {kState, kState});
        tensor(prefix + ".query.bias", {kState});
        tensor(prefix + ".key.weight", {kState, kState});
        tensor(prefix + ".value.weight", {kState, kState});
        tensor(prefix + ".value.bias", {kState});
        tensor(prefix + ".out.weight", {kState, kState});
        tensor(prefix + ".out.bias", {kState});
    }

    void mlp(const std::string& prefix)
    {
        norm(prefix + ".mlp_ln");
        tensor(prefix + ".mlp.0.weight", {kState, 4 * kState});
        tensor(prefix + ".mlp.0.bias", {4 * kState});
        tensor(prefix + ".mlp.2.weight", {4 * kState, kState});
        tensor(prefix + ".mlp.2.bias", {kState});
    }

    std::uniform_real_distribution<float> unit{0.0f, 0.01f};
    std::mt19937 m_random;
    QByteArray m_bytes;
};

} // namespace

bool TinyWhisperModel::writeTo(const QString& file, unsigned seed)
{
    Writer w(seed);
    w.i32(0x67676d6c); // "ggml"
    for (const std::int32_t value : {kVocab, kAudioContext, kState, kHeads, kLayers, kTextContext, kState, kHeads, kLayers, kMels, kFloat32})
        w.i32(value);

    // Mel filter bank: small non-negative weights.
    w.i32(kMels);
    w.i32(kFftBins);
    for (int i = 0; i < kMels * kFftBins; ++i)
        w.f32(w.unit(w.m_random));

    // The single-byte tokens; the loader fills the rest of the vocabulary.
    w.i32(256);
    for (int i = 0; i < 256; ++i) {
        w.i32(1);
        w.bytes(std::string(1, static_cast<char>(i)));
    }

    w.tensor("encoder.positional_embedding", {kState, kAudioContext});
    w.tensor("encoder.conv1.weight", {3, kMels, kState});
    w.tensor("encoder.conv1.bias", {1, kState});
    w.tensor("encoder.conv2.weight", {3, kState, kState});
    w.tensor("encoder.conv2.bias", {1, kState});
    w.norm("encoder.ln_post");
    for (int layer = 0; layer < kLayers; ++layer) {
        const std::string block = "encoder.blocks." + std::to_string(layer);
        w.mlp(block);
        w.norm(block + ".attn_ln");
        w.attention(block + ".attn");
    }

    w.tensor("decoder.positional_embedding", {kState, kTextContext});
    w.tensor("decoder.token_embedding.weight", {kState, kVocab});
    w.norm("decoder.ln");
    for (int layer = 0; layer < kLayers; ++layer) {
        const std::string block = "decoder.blocks." + std::to_string(layer);
        w.mlp(block);
        w.norm(block + ".attn_ln");
        w.attention(block + ".attn");
        w.norm(block + ".cross_attn_ln");
        w.attention(block + ".cross_attn");
    }

    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return out.write(w.m_bytes) == w.m_bytes.size() && out.flush();
}

} // namespace tavrik::test
