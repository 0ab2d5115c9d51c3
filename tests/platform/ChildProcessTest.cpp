// Running a program with pipes, caps and a time limit: real /bin/sh scripts
// in a temporary folder.
#include "ScriptSpec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>

#include <fcntl.h>
#include <unistd.h>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

class ChildProcessTest : public ::testing::Test {
protected:
    ChildProcessSpec script(const QByteArray& body)
    {
        ChildProcessSpec spec = scriptSpec(m_dir.filePath(QStringLiteral("run-%1.sh").arg(++m_count)), body);
        spec.timeout = 20s;
        return spec;
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

TEST_F(ChildProcessTest, InputLargerThanAPipeComesBackWhole)
{
    ChildProcessSpec spec = script("exec cat\n");
    spec.input = QByteArray(1 << 20, 'x') + "end";
    spec.stdoutCap = 2 << 20;
    const ChildProcessResult result = runChildProcess(spec);
    EXPECT_FALSE(result.startError);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, spec.input);
}

TEST_F(ChildProcessTest, AProgramThatNeverReadsItsInputStillEndsAndTheCallerSurvives)
{
    // The unread input makes the writer meet a closed pipe: without SIGPIPE
    // held back, this test program would die here.
    ChildProcessSpec spec = script("echo done\nexit 3\n");
    spec.input = QByteArray(1 << 20, 'x');
    const ChildProcessResult result = runChildProcess(spec);
    EXPECT_EQ(result.status, 3);
    EXPECT_FALSE(result.signalled);
    EXPECT_EQ(result.output, "done\n");
}

TEST_F(ChildProcessTest, OutputBeyondTheCapsIsReadAndDropped)
{
    ChildProcessSpec spec = script("head -c 300000 /dev/zero | tr '\\0' o\nhead -c 30000 /dev/zero | tr '\\0' e >&2\n");
    spec.stdoutCap = 65536;
    spec.stderrCap = 8192;
    const ChildProcessResult result = runChildProcess(spec);
    EXPECT_EQ(result.status, 0) << "the program was never blocked on a full pipe";
    EXPECT_EQ(result.output, QByteArray(65536, 'o'));
    EXPECT_EQ(result.errors, QByteArray(8192, 'e'));
}

TEST_F(ChildProcessTest, RunsInItsFolderAndReportsTheSignalThatEndedIt)
{
    ChildProcessSpec spec = script("pwd\nkill -KILL $$\n");
    const ChildProcessResult result = runChildProcess(spec);
    EXPECT_TRUE(result.signalled);
    EXPECT_EQ(result.status, SIGKILL);
    EXPECT_EQ(result.output, QFile::encodeName(QDir(m_dir.path()).canonicalPath()) + '\n');
}

TEST_F(ChildProcessTest, ACallerWithOpenDescriptorsLeaksNoneOfThemToTheChild)
{
    // Opened without close-on-exec on purpose.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);
    ChildProcessSpec spec = script("exec sh -c 'ls /proc/$$/fd; :'\n");
    const ChildProcessResult result = runChildProcess(spec);
    ::close(leaky);
    EXPECT_EQ(result.output, "0\n1\n2\n");
}

TEST_F(ChildProcessTest, StartFailuresCarryTheSystemsText)
{
    struct Case {
        const char* name;
        QByteArray contents; // empty: no file at all
        QFile::Permissions permissions;
        QString text;
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    const Case cases[] = {
        {"missing", {}, owner, QStringLiteral("No such file or directory")},
        {"no #! line", "echo hi\n", owner | QFile::ExeOwner, QStringLiteral("Exec format error")},
        {"not executable", "#!/bin/sh\necho hi\n", owner, QStringLiteral("Permission denied")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QString::fromLatin1(c.name));
        if (!c.contents.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
            file.close();
            file.setPermissions(c.permissions);
        }
        ChildProcessSpec spec;
        spec.program = path;
        spec.workingDirectory = m_dir.path();
        const ChildProcessResult result = runChildProcess(spec);
        EXPECT_EQ(result.startError, c.text);
    }
}

TEST_F(ChildProcessTest, ABackgroundChildHoldingThePipesDoesNotHoldTheCaller)
{
    ChildProcessSpec spec = script("sleep 30 &\necho $!\necho started\n");
    spec.drainAfterExit = 300ms;
    const auto start = SteadyClock::now();
    const ChildProcessResult result = runChildProcess(spec);
    EXPECT_LT(SteadyClock::now() - start, 5s);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.output.endsWith("started\n"));
    const pid_t background = result.output.split('\n').front().toInt();
    ASSERT_GT(background, 0);
    ::kill(background, SIGKILL);
}

TEST_F(ChildProcessTest, PastItsTimeAProgramIgnoringSigtermIsKilledWithItsWholeGroup)
{
    ChildProcessSpec spec = script("trap '' TERM\necho $$ > group\nsleep 30 &\nwhile :; do sleep 1; done\n");
    spec.timeout = 300ms;
    spec.killAfter = 300ms;
    spec.drainAfterExit = 300ms;
    const auto start = SteadyClock::now();
    const ChildProcessResult result = runChildProcess(spec);
    EXPECT_LT(SteadyClock::now() - start, 5s);
    EXPECT_TRUE(result.timedOut);
    EXPECT_TRUE(result.signalled);
    EXPECT_EQ(result.status, SIGKILL);

    QFile groupFile(m_dir.filePath(QStringLiteral("group")));
    ASSERT_TRUE(groupFile.open(QIODevice::ReadOnly));
    const pid_t group = groupFile.readAll().trimmed().toInt();
    ASSERT_GT(group, 0);
    // Killed members are gone once their new parent has reaped them.
    const auto until = SteadyClock::now() + 5s;
    while (::kill(-group, 0) == 0 && SteadyClock::now() < until)
        ::usleep(10'000);
    EXPECT_EQ(::kill(-group, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
} // namespace tavrik
