// scripts/run-benchmarks on a fake build folder: CMake leaves *_autogen and
// CMakeFiles folders beside the benchmark programs, and only the programs run.
// scripts/bench-targets on a fixture of the JSON the programs write: which
// rows miss their targets.
#include "tools/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tavrik {
namespace {

namespace fs = std::filesystem;

// The output's lines with their runs of spaces made one, so that table rows
// compare whatever the column widths.
std::vector<std::string> squeezedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string squeezed;
        for (std::string word; words >> word;)
            squeezed += (squeezed.empty() ? "" : " ") + word;
        lines.push_back(squeezed);
    }
    return lines;
}

// The lines whose second column is `benchmark`.
std::vector<std::string> rowsOf(const std::vector<std::string>& lines, const std::string& benchmark)
{
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string program, name;
        if (words >> program >> name && name == benchmark)
            rows.push_back(line);
    }
    return rows;
}

struct Case {
    const char* name;
    std::vector<std::string> failing; // programs among bench_a, bench_b that exit 1
    bool runPasses;
};

TEST(RunBenchmarksTest, RunsEveryProgramSkipsFoldersAndFailsWhenOneFails)
{
    const Case cases[] = {
        {"all pass", {}, true},
        {"one fails", {"bench_a"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir build;
        const fs::path bench = fs::path(build.path()) / "bench";
        fs::create_directories(bench / "bench_a_autogen" / "include");
        fs::create_directories(bench / "bench_b_autogen");
        fs::create_directories(bench / "CMakeFiles");
        for (const std::string name : {"bench_a", "bench_b"}) {
            const bool fails = std::find(c.failing.begin(), c.failing.end(), name) != c.failing.end();
            // Each writes its figures where --benchmark_out says; bench_b's p50 misses its target.
            const std::string p50 = name == "bench_b" ? "12" : "8";
            const std::string program =
                build.write("bench/" + name,
                            "#!/bin/sh\necho \"" + name
                                + " figures $*\"\n"
                                  "for a in \"$@\"; do case $a in --benchmark_out=*) out=${a#--benchmark_out=};; esac; done\n"
                                  "printf '{\"benchmarks\": [{\"name\": \"open\", \"p50_ms\": "
                                + p50
                                + ", \"target_ms\": 10}]}' > \"$out\"\n"
                                  "exit "
                                + (fails ? "1" : "0") + "\n");
            fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
        }
        // A file the build left that is not a program.
        build.write("bench/bench_notes.txt", "not a program\n");

        const test::RunResult run = test::runProgram(TAVRIK_SOURCE_DIR "/scripts/run-benchmarks", {build.path()}, {}, build.path());

        EXPECT_EQ(run.exitCode == 0, c.runPasses) << run.out << run.err;
        // A failure does not stop the programs after it.
        EXPECT_NE(run.out.find("bench_a figures --benchmark_counters_tabular=true"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("bench_b figures"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("autogen"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("notes"), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find("Permission denied"), std::string::npos) << run.err;
        if (!c.runPasses) {
            EXPECT_NE(run.err.find("failed: bench_a"), std::string::npos) << run.err;
        }
        // The closing table lists the miss, which fails nothing by itself ("all pass" passes).
        const std::vector<std::string> lines = squeezedLines(run.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "bench_b open p50_ms 12 <= 10"), lines.end()) << run.out;
        EXPECT_EQ(run.out.find("bench_a open"), std::string::npos) << run.out;
    }
}

struct Verdict {
    const char* benchmark;
    const char* row; // the table's row for it, or nullptr when it is not listed
};

TEST(BenchTargetsTest, ListsEveryMissAndSkipOnceAndNothingThatHeld)
{
    const Verdict verdicts[] = {
        {"latency/held", nullptr}, // p50 at its target, p95 at twice it: both hold
        {"latency/p50_missed", "bench_sample latency/p50_missed p50_ms 151 <= 150"},
        {"latency/p95_missed", "bench_sample latency/p95_missed p95_ms 301 <= 300 (2 x 150)"},
        {"latency/p95_only", "bench_sample latency/p95_only p95_ms 90 <= 80"},
        {"ceiling/held", nullptr},
        {"ceiling/missed", "bench_sample ceiling/missed cpu_pct 5.1 <= 5"},
        {"floor/held", nullptr}, // at least: equal holds
        {"floor/missed", "bench_sample floor/missed times_real_time 120 >= 150"},
        {"own_time/held", nullptr}, // 1500 us within 2 ms
        {"own_time/missed", "bench_sample own_time/missed cpu_time_ms 2.5 <= 2"},
        {"unpaired", "bench_sample unpaired rss_MB none <= 100 (no such figure)"},
        {"no_display", "bench_sample no_display Xvfb with openbox is not available"},
        {"repeated_mean", "bench_sample repeated_mean p50_ms 160 <= 150"},
        {"repeated_stddev", nullptr}, // a spread is never held against a target
    };
    test::TempDir dir;
    // A program that crashed while writing leaves half a file.
    const std::string torn = dir.write("bench_torn.json", "{\"benchmarks\": [{\"name\": ");

    const test::RunResult run =
        test::runProgram(TAVRIK_SOURCE_DIR "/scripts/bench-targets",
                         {TAVRIK_SOURCE_DIR "/tests/scripts/bench-figures/bench_sample.json", torn}, {}, dir.path());

    EXPECT_EQ(run.exitCode, 0) << run.err; // misses are noise to report, not failures
    const std::vector<std::string> lines = squeezedLines(run.out);
    for (const Verdict& v : verdicts) {
        SCOPED_TRACE(v.benchmark);
        const std::vector<std::string> rows = rowsOf(lines, v.benchmark);
        if (v.row == nullptr) {
            EXPECT_TRUE(rows.empty()) << run.out;
        } else {
            EXPECT_EQ(rows, std::vector<std::string>{v.row}) << run.out;
        }
    }
    // The skip is listed under its own heading, after the misses.
    const auto missed = std::find(lines.begin(), lines.end(), "Targets missed on this run:");
    const auto skipped = std::find(lines.begin(), lines.end(), "Skipped:");
    const auto skip = std::find(lines.begin(), lines.end(), "bench_sample no_display Xvfb with openbox is not available");
    EXPECT_TRUE(missed < skipped && skipped < skip) << run.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "No figures from: bench_torn"), lines.end()) << run.out;
}

TEST(BenchTargetsTest, SaysSoWhenEveryTargetHeld)
{
    test::TempDir dir;
    const std::string held = dir.write("bench_ok.json", R"({"benchmarks": [{"name": "open", "p50_ms": 3, "p95_ms": 5, "target_ms": 3}]})");

    const test::RunResult run = test::runProgram(TAVRIK_SOURCE_DIR "/scripts/bench-targets", {held}, {}, dir.path());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Every target held on this run."), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("bench_ok"), std::string::npos) << run.out;
}

} // namespace
} // namespace tavrik
