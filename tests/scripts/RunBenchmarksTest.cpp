// scripts/run-benchmarks on a fake build folder: CMake leaves *_autogen and
// CMakeFiles folders beside the benchmark programs, and only the programs run.
#include "tools/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrik {
namespace {

namespace fs = std::filesystem;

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
            const std::string program =
                build.write("bench/" + name, "#!/bin/sh\necho \"" + name + " figures $*\"\nexit " + (fails ? "1" : "0") + "\n");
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
    }
}

} // namespace
} // namespace tavrik
