// Waiting for another process to end, as a relaunched copy does.
#include "platform/instance/ProcessExit.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

TEST(ProcessExitTest, WaitsForARunningProcessAndReturnsOnceItEnds)
{
    // `cat` runs until its input closes.
    QProcess process;
    process.start(QStringLiteral("cat"), {});
    ASSERT_TRUE(process.waitForStarted());
    const qint64 pid = process.processId();

    EXPECT_FALSE(waitForProcessExit(pid, 50ms));
    process.closeWriteChannel();
    EXPECT_TRUE(waitForProcessExit(pid, 10s)) << "ended, whether or not it was reaped yet";
    EXPECT_TRUE(process.waitForFinished());
    EXPECT_TRUE(waitForProcessExit(pid, 0ms)) << "gone";
}

} // namespace
} // namespace tavrik
