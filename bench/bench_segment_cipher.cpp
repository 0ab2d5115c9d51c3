// Sealing and opening a 64 MiB segment against a bare AES-256-GCM pass over the same
// bytes: the format's own work (magic, nonce, id binding, layout) should cost little.
// Target: seal/raw and open/raw of at least 0.9.
#include "common/OpenSslHandles.h"
#include "storage/SegmentCipher.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <sys/mman.h>

using namespace tavrik;

namespace {

constexpr qsizetype kSegmentSize = 64 * 1024 * 1024;

const QByteArray& content()
{
    static const QByteArray bytes = [] {
        QByteArray b(kSegmentSize, Qt::Uninitialized);
        RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), int(b.size()));
        return b;
    }();
    return bytes;
}

const SegmentCipher& cipher()
{
    static const SegmentCipher c(SecureBytes(32));
    return c;
}

void adviseHugePages(QByteArray& buffer)
{
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer.data()) + 4095) & ~std::uintptr_t(4095);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer.data()) + std::uintptr_t(buffer.size())) & ~std::uintptr_t(4095);
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

std::map<std::string, double>& rates() // bytes per second, by benchmark
{
    static std::map<std::string, double> r;
    return r;
}

void record(benchmark::State& state, const char* name, double seconds)
{
    state.SetBytesProcessed(state.iterations() * kSegmentSize);
    if (seconds > 0)
        rates()[name] = double(state.iterations()) * double(kSegmentSize) / seconds;
    // The bare pass runs first, so every later row holds its rate against it.
    const auto raw = rates().find("raw");
    if (std::string_view(name) != "raw" && raw != rates().end() && raw->second > 0 && seconds > 0) {
        state.counters["x_raw"] = rates()[name] / raw->second;
        state.counters["min_x_raw"] = 0.9;
    }
}

// One AES-256-GCM encryption of the content into a reused buffer, with nothing else.
void BM_RawGcm(benchmark::State& state)
{
    const QByteArray& in = content();
    QByteArray out(kSegmentSize + 16, Qt::Uninitialized);
    adviseHugePages(out); // as the cipher does for its outputs, so both see the same TLB
    unsigned char key[32] = {}, nonce[12] = {}, tag[16];
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const openssl::CipherContext context(EVP_CIPHER_CTX_new());
        int length = 0;
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, nonce);
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                          reinterpret_cast<const unsigned char*>(in.constData()), int(in.size()));
        EVP_EncryptFinal_ex(context.get(), tag, &length);
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, 16, tag);
        benchmark::DoNotOptimize(out.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    record(state, "raw", seconds);
}

void BM_Seal(benchmark::State& state)
{
    QByteArray sealed;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        cipher().seal(content(), 42, sealed);
        benchmark::DoNotOptimize(sealed.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    record(state, "seal", seconds);
}

void BM_Open(benchmark::State& state)
{
    const QByteArray sealed = cipher().seal(content(), 42);
    QByteArray opened;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        cipher().open(sealed, 42, opened);
        benchmark::DoNotOptimize(opened.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    record(state, "open", seconds);
}

// The value-returning forms allocate a fresh 64 MiB result each time, as a one-off
// seal of a segment file does.
void BM_SealFreshBuffer(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QByteArray sealed = cipher().seal(content(), 42);
        benchmark::DoNotOptimize(sealed.constData());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    record(state, "seal (fresh buffer)", seconds);
}

void BM_OpenFreshBuffer(benchmark::State& state)
{
    const QByteArray sealed = cipher().seal(content(), 42);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QByteArray opened = cipher().open(sealed, 42);
        benchmark::DoNotOptimize(opened.constData());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    record(state, "open (fresh buffer)", seconds);
}

} // namespace

BENCHMARK(BM_RawGcm)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Seal)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SealFreshBuffer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenFreshBuffer)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& r = rates();
    for (const auto& [name, rate] : r)
        std::printf("%-22s %6.2f GB/s\n", name.c_str(), rate / 1e9);
    if (r.count("raw") && r.at("raw") > 0) {
        for (const char* name : {"seal", "open", "seal (fresh buffer)", "open (fresh buffer)"})
            if (r.count(name))
                std::printf("%s/raw ratio: %.2f (target >= 0.90)\n", name, r.at(name) / r.at("raw"));
    }
    return 0;
}
