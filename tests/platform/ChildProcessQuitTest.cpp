// Quitting stops every running program; a program of its own, since stopping
// is for good.
#include "ScriptSpec.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <unistd.h>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

bool waitForFile(const QString& path)
{
    const auto until = SteadyClock::now() + 10s;
    while (!QFile::exists(path) && SteadyClock::now() < until)
        ::usleep(10'000);
    return QFile::exists(path);
}

TEST(ChildProcessQuitTest, StopAllEndsPoliteAndStubbornProgramsWithinTheGraceAndRefusesNewOnes)
{
    QTemporaryDir dir;
    const ChildProcessSpec polite = scriptSpec(dir.filePath(QStringLiteral("polite.sh")), "touch polite\nwhile :; do sleep 1; done\n");
    const ChildProcessSpec stubborn =
        scriptSpec(dir.filePath(QStringLiteral("stubborn.sh")), "trap '' TERM\ntouch stubborn\nwhile :; do sleep 1; done\n");
    auto first = std::async(std::launch::async, [&] { return runChildProcess(polite); });
    auto second = std::async(std::launch::async, [&] { return runChildProcess(stubborn); });
    ASSERT_TRUE(waitForFile(dir.filePath(QStringLiteral("polite"))));
    ASSERT_TRUE(waitForFile(dir.filePath(QStringLiteral("stubborn"))));
    EXPECT_FALSE(childProcessesStopping());

    const auto start = SteadyClock::now();
    stopAllChildProcesses(1500ms);
    EXPECT_LT(SteadyClock::now() - start, 1700ms);
    EXPECT_TRUE(childProcessesStopping());

    const ChildProcessResult politeResult = first.get();
    const ChildProcessResult stubbornResult = second.get();
    EXPECT_TRUE(politeResult.stoppedForQuit);
    EXPECT_EQ(politeResult.status, SIGTERM);
    EXPECT_TRUE(stubbornResult.stoppedForQuit);
    EXPECT_EQ(stubbornResult.status, SIGKILL);
    EXPECT_FALSE(politeResult.timedOut);

    const auto late = SteadyClock::now();
    const ChildProcessResult lateResult = runChildProcess(polite);
    EXPECT_LT(SteadyClock::now() - late, 5s);
    EXPECT_TRUE(lateResult.stoppedForQuit);
    EXPECT_TRUE(lateResult.signalled);
}

} // namespace
} // namespace tavrik
