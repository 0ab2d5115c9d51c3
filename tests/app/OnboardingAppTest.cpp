// A new user's first start, walked as a person would: the real program on a
// private desktop (Xvfb with openbox, a private D-Bus session with an
// unlocked keyring), the keyboard through xdotool and the recording switch
// pressed by its accessible name on the accessibility bus, as a screen
// reader would. At the end the screen is remembered and found by search.
#include "api/LocalAPIConfig.h"
#include "platform/x11/X11Connection.h"
#include "support/AppProcess.h"
#include "support/XvfbSession.h"
#include "tools/ChildProcess.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

const QString kOnboardingTitle = QStringLiteral("^Welcome to Tavrik$");
const QString kHomeTitle = QStringLiteral("^Tavrik$");

class OnboardingAppTest : public test::RealAppTest {
protected:
    void SetUp() override
    {
        for (const char* tool : {"xterm", "xdotool"}) {
            if (QStandardPaths::findExecutable(QLatin1StringView(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/setup-deps installs it)";
        }
        QProcess probe;
        probe.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Atspi', '2.0')")});
        if (!probe.waitForFinished(10'000) || probe.exitCode() != 0)
            GTEST_SKIP() << "needs the accessibility bus for python (Debian packages python3-gi, gir1.2-atspi-2.0)";
        test::RealAppTest::SetUp();
        if (IsSkipped())
            return;
        m_environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        // Qt then offers its controls on the accessibility bus, which the
        // session bus starts on first use.
        m_environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    }

    void TearDown() override
    {
        if (m_terminal) {
            m_terminal->kill();
            m_terminal->waitForFinished(5000);
        }
    }

    bool shows(const QString& title)
    {
        QString output;
        return m_display->run(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title}, &output)
            && !output.trimmed().isEmpty();
    }

    // Return in the window with this title, as typed: the window is brought
    // forward, then the key goes to the focus. Given the window, xdotool looks
    // up the focus again for the release, and when the press had moved it the
    // release went out as a sent event: the server kept Return down and its
    // repeat typed into every later window (the terminal's line scrolled away).
    bool pressReturn(const QString& title)
    {
        return m_display->run(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title,
                               QStringLiteral("windowactivate"), QStringLiteral("--sync")})
            && m_display->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }

    // The keycodes the server holds down. Once typing is over there are none:
    // a key left down repeats into whichever window has the focus.
    std::vector<int> heldKeys() const
    {
        const std::unique_ptr<X11Connection> x = X11Connection::open(m_display->display());
        const XcbReply<xcb_query_keymap_reply_t> keymap(xcb_query_keymap_reply(x->get(), xcb_query_keymap(x->get()), nullptr));
        std::vector<int> held;
        for (int key = 0; keymap && key < 256; ++key) {
            if (keymap->keys[key / 8] & (1 << (key % 8)))
                held.push_back(key);
        }
        return held;
    }

    // tests/support/atspi-act.py on the program's controls.
    bool accessible(qint64 pid, const char* command, const QString& name)
    {
        QProcess act;
        act.setProcessEnvironment(m_environment);
        act.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(TAVRIK_SOURCE_DIR "/tests/support/atspi-act.py"), QString::number(pid), QString::fromLatin1(command), name});
        return act.waitForFinished(20'000) && act.exitStatus() == QProcess::NormalExit && act.exitCode() == 0;
    }

    QString settingsText()
    {
        QFile file(m_folder.filePath(QStringLiteral("config/Tavrik/Tavrik.ini")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void openTerminal(const QString& text)
    {
        m_terminal = std::make_unique<QProcess>();
        m_terminal->setProcessEnvironment(m_environment);
        m_terminal->start(QStringLiteral("xterm"),
                          {QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("26"),
                           QStringLiteral("-geometry"), QStringLiteral("50x8+60+60"), QStringLiteral("-T"), QStringLiteral("first words"),
                           QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("echo '%1'; sleep 600").arg(text)});
        ASSERT_TRUE(m_terminal->waitForStarted(10'000));
        ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("^first words$")); }, 20s)) << "the terminal never showed";
    }

    bool searchFinds(const QString& word)
    {
        const test::RunResult found =
            test::runProgram(TAVRIK_CLI_PATH, {"search", word.toStdString()},
                             {"TAVRIK_API_CONFIG=" + LocalAPIConfig::path(dataRoot()).toStdString()}, m_folder.path().toStdString());
        return found.exitCode == 0 && QString::fromStdString(found.out).contains(word, Qt::CaseInsensitive);
    }

    std::unique_ptr<QProcess> m_terminal;
};

TEST_F(OnboardingAppTest, AFirstLaunchLeadsToARecordingSearchableMemory)
{
    // Only the local API is on, so the command line can ask; nothing else
    // is set up.
    writeSettings("localAPIEnabled=true\n");
    test::AppProcess app(m_environment);
    ASSERT_TRUE(app.start(QStringLiteral(TAVRIK_APP_PATH)));
    ASSERT_TRUE(app.waitForLog(QStringLiteral("Bootstrap complete; recordingActive=false"), 60s)) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return shows(kOnboardingTitle); }, 20s)) << "no welcome\n" << app.log().toStdString();
    EXPECT_FALSE(shows(kHomeTitle));

    // Return presses "Get started", then Continue on every step.
    for (int step = 1; step <= 6; ++step) {
        ASSERT_TRUE(pressReturn(kOnboardingTitle));
        ASSERT_TRUE(waitUntil([&] { return accessible(app.pid(), "find", QStringLiteral("Step %1 of 6").arg(step)); }, 20s))
            << "Return did not reach step " << step << "\n"
            << app.log().toStdString();
    }
    const QString recording = QStringLiteral("Start remembering now");
    // The step's view comes in with its slide, after the counter.
    ASSERT_TRUE(waitUntil([&] { return accessible(app.pid(), "press", recording); }, 20s)) << "no switch named " << recording.toStdString();
    ASSERT_TRUE(waitUntil([&] { return accessible(app.pid(), "checked", recording); }, 10s));
    ASSERT_TRUE(pressReturn(kOnboardingTitle)); // "Open Tavrik"

    ASSERT_TRUE(waitUntil([&] { return shows(kHomeTitle) && !shows(kOnboardingTitle); }, 20s)) << app.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return accessible(app.pid(), "selected", QStringLiteral("Chat")); }, 20s)) << "home opened on chat";
    const QString settings = settingsText();
    EXPECT_TRUE(settings.contains(QStringLiteral("didCompleteOnboarding=true"))) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral("isRecordingEnabled=true"))) << settings.toStdString();

    // What comes on screen now is remembered.
    ASSERT_TRUE(waitUntil([&] { return LocalAPIConfig::readTrusted(dataRoot()).has_value(); }, 30s)) << app.log().toStdString();
    EXPECT_EQ(heldKeys(), std::vector<int>{}) << "keys held down after the onboarding type into the terminal";
    openTerminal(QStringLiteral("The onboarding quokka"));
    // Read from the picture and written in a batch: a loaded machine takes a while.
    EXPECT_TRUE(waitUntil([&] { return searchFinds(QStringLiteral("quokka")); }, 90s)) << app.log().toStdString();
    ASSERT_TRUE(app.terminate());

    // The next launch goes straight to the home window.
    test::AppProcess again(m_environment);
    ASSERT_TRUE(again.start(QStringLiteral(TAVRIK_APP_PATH)));
    ASSERT_TRUE(again.waitForLog(QStringLiteral("Bootstrap complete; recordingActive=true"), 60s)) << again.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return shows(kHomeTitle); }, 20s)) << again.log().toStdString();
    EXPECT_FALSE(shows(kOnboardingTitle));
    EXPECT_TRUE(again.terminate());
}

} // namespace
} // namespace tavrik
