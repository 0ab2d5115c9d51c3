#include "common/HeapRelease.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>

#include <vector>

using namespace tavrik;
using namespace std::chrono_literals;

namespace {

// Steps once a second with the work counts given, and returns the seconds at
// which memory was released.
std::vector<int> releasesOver(const std::vector<std::int64_t>& workBySecond)
{
    std::vector<int> releases;
    int second = 0;
    HeapRelease release(10s, [&] { releases.push_back(second); });
    const Clock::MonotonicTime start{};
    for (; second < int(workBySecond.size()); ++second)
        release.step(workBySecond[std::size_t(second)], start + std::chrono::seconds(second));
    return releases;
}

std::vector<std::int64_t> counts(std::initializer_list<std::pair<int, std::int64_t>> spells)
{
    std::vector<std::int64_t> out;
    for (auto [seconds, work] : spells)
        out.insert(out.end(), std::size_t(seconds), work);
    return out;
}

TEST(HeapReleaseTest, ReleasesOnceEachTimeTheWorkStopsForTheQuietSpell)
{
    struct Case {
        const char* name;
        std::vector<std::int64_t> work;
        std::vector<int> releases;
    };
    const std::vector<Case> cases{
        {"still from the start", counts({{25, 0}}), {10}},
        {"busy, then still", {0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {15}},
        {"a pause shorter than the spell", counts({{9, 1}, {9, 2}, {9, 3}}), {}},
        {"two still spells", counts({{12, 1}, {1, 2}, {14, 3}}), {10, 23}},
        {"busy throughout", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(releasesOver(c.work), c.releases) << c.name;
}

long residentKB()
{
    long size = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// What capture leaves behind: a worker thread's arena full of freed blocks
// below one block still in use, which free() alone never gives back.
TEST(HeapReleaseTest, TheDefaultReleaseReturnsAWorkerArenasFreedBlocks)
{
    constexpr int kBlocks = 256;
    constexpr std::size_t kBlockBytes = 100 * 1024; // below the mmap threshold
    std::unique_ptr<char[]> pin;
    std::thread worker([&] {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < kBlocks; ++i) {
            blocks.push_back(std::make_unique<char[]>(kBlockBytes));
            std::memset(blocks.back().get(), 1, kBlockBytes);
        }
        pin = std::make_unique<char[]>(8000); // above the small-block caches, so it comes from the top
    });
    worker.join();
    const long before = residentKB();
    HeapRelease release(0s);
    release.step(0, Clock::MonotonicTime{});
    release.step(0, Clock::MonotonicTime{});
    const long after = residentKB();
    // 25 MB were freed; most of it must leave.
    EXPECT_GT(before - after, long(kBlocks * kBlockBytes / 1024) * 3 / 4) << before << " kB before, " << after << " kB after";
}

// A block freed raises glibc's own threshold, so the next block of that
// size would come from an arena; after the call every large block is mapped
// apart and leaves resident memory when freed.
TEST(HeapReleaseTest, LargeBlocksAreMappedApartEvenAfterALargerOneWasFreed)
{
    constexpr std::size_t kLarger = 8 * 1024 * 1024;
    constexpr std::size_t kLarge = 2 * 1024 * 1024;
    const auto mappedBlocks = [] { return ::mallinfo2().hblks; };
    const auto allocateMapped = [&](std::size_t bytes) {
        const std::size_t before = mappedBlocks();
        auto* block = static_cast<volatile char*>(std::malloc(bytes));
        block[0] = 1; // used, so the pair is not optimised away
        const bool mapped = mappedBlocks() == before + 1;
        std::free(const_cast<char*>(block));
        return mapped;
    };
    ASSERT_TRUE(allocateMapped(kLarger)); // freeing it raises the threshold
    ASSERT_FALSE(allocateMapped(kLarge)) << "glibc no longer raises its threshold; the call may be moot";

    HeapRelease::mapLargeBlocksApart();
    HeapRelease::trim(); // an arena's free top still serves blocks of any size
    EXPECT_TRUE(allocateMapped(kLarge));
    EXPECT_TRUE(allocateMapped(kLarger));
    EXPECT_TRUE(allocateMapped(HeapRelease::kMappedBlockBytes + 4096));
}

} // namespace
