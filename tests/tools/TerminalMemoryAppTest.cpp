// What a person sees on screen is found by `tavrik search`: the real program
// on a private desktop (Xvfb with openbox, a private D-Bus session with an
// unlocked keyring) reads real terminals with the X11 stream and Tesseract,
// stores them, and the command line finds them through the local API.
//
// Terminals expose no text on the accessibility bus, so everything here goes
// through recognition: small and large windows, fonts, windows that were on
// screen before the start and windows opened after it, with and without the
// home window of a normal start.
#include "api/LocalAPIConfig.h"
#include "platform/autostart/AutostartEntry.h"
#include "support/AppProcess.h"
#include "support/XvfbSession.h"
#include "tools/ChildProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// From the moment a terminal is on screen and Tavrik runs, until search finds
// it. The writer stores what it gathered every ten seconds.
constexpr auto kFoundWithin = 15s;

struct Terminal {
    QStringList arguments; // geometry and font
    QString text; // what it shows
    // What search looks for: letters only, and read right in the terminal's
    // font (Tesseract reads "zebra10663" as "zebral0663" and, in xterm's
    // small default font, "narwhal" as "naruhal").
    QString word;
    bool beforeStart = false;
};

struct Row {
    const char* name;
    std::vector<Terminal> terminals;
    bool homeWindow = false; // a normal start rather than one at login
};

const QStringList kLargeFont{QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("26")};

class TerminalMemoryAppTest : public test::RealAppTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"xterm", "xdotool"}) {
            if (QStandardPaths::findExecutable(QLatin1StringView(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/setup-deps installs it)";
        }
        test::RealAppTest::SetUp();
        if (IsSkipped())
            return;
        m_environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    }

    void TearDown() override
    {
        for (const auto& terminal : m_terminals) {
            terminal->kill();
            terminal->waitForFinished(5000);
        }
    }

    // Opens the terminal and waits until the window manager shows it.
    void open(const Terminal& terminal)
    {
        const QString title = QStringLiteral("terminal %1").arg(m_terminals.size() + 1);
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_environment);
        process->start(QStringLiteral("xterm"),
                       terminal.arguments
                           + QStringList{QStringLiteral("-T"), title, QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                         QStringLiteral("echo '%1'; sleep 600").arg(terminal.text)});
        ASSERT_TRUE(process->waitForStarted(10'000));
        m_terminals.push_back(std::move(process));
        ASSERT_TRUE(waitUntil(
            [&] {
                return shows({QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)});
            },
            20s))
            << "the terminal never showed";
    }

    // Whether a window that `xdotool search` finds with these criteria shows.
    bool shows(const QStringList& criteria)
    {
        QProcess search;
        search.setProcessEnvironment(m_environment);
        search.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} + criteria);
        return search.waitForFinished(5000) && !search.readAllStandardOutput().trimmed().isEmpty();
    }

    test::RunResult search(const QString& word)
    {
        return test::runProgram(TAVRIK_CLI_PATH, {"search", word.toStdString()},
                                {"TAVRIK_API_CONFIG=" + LocalAPIConfig::path(dataRoot()).toStdString()}, m_folder.path().toStdString());
    }

    std::vector<std::unique_ptr<QProcess>> m_terminals;
};

TEST_P(TerminalMemoryAppTest, ATerminalOnScreenIsFoundBySearch)
{
    const Row& row = GetParam();
    writeSettings("isRecordingEnabled=true\ndidCompleteOnboarding=true\nlocalAPIEnabled=true\n");
    for (const Terminal& terminal : row.terminals) {
        if (terminal.beforeStart)
            open(terminal);
    }
    test::AppProcess app(m_environment);
    const QStringList arguments = row.homeWindow ? QStringList() : QStringList{QString::fromLatin1(AutostartEntry::kAutostartArgument)};
    ASSERT_TRUE(app.start(QStringLiteral(TAVRIK_APP_PATH), arguments));
    ASSERT_TRUE(app.waitForLog(QStringLiteral("Bootstrap complete; recordingActive=true"), 60s)) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return LocalAPIConfig::readTrusted(dataRoot()).has_value(); }, 30s)) << app.log().toStdString();
    // Terminals opened after the start come in front of the home window, as
    // when a person opens one.
    if (row.homeWindow) {
        ASSERT_TRUE(waitUntil([&] { return shows({QStringLiteral("--classname"), QStringLiteral("tavrik")}); }, 30s)) << "no home window";
    }
    for (const Terminal& terminal : row.terminals) {
        if (!terminal.beforeStart)
            open(terminal);
    }

    QElapsedTimer since;
    since.start();
    for (const Terminal& terminal : row.terminals) {
        SCOPED_TRACE(terminal.word.toStdString());
        test::RunResult found;
        QElapsedTimer asked;
        const bool inTime = waitUntil(
            [&] {
                if (asked.isValid() && asked.elapsed() < 500)
                    return false;
                asked.start();
                found = search(terminal.word);
                return found.exitCode == 0 && QString::fromStdString(found.out).contains(terminal.word, Qt::CaseInsensitive);
            },
            std::max(std::chrono::milliseconds(kFoundWithin) - std::chrono::milliseconds(since.elapsed()), 0ms));
        EXPECT_TRUE(inTime) << "not found within " << kFoundWithin.count() << " s; search said: " << found.out << found.err << "\n"
                            << app.log().toStdString();
    }
    EXPECT_TRUE(app.terminate());
}

INSTANTIATE_TEST_SUITE_P(Rows, TerminalMemoryAppTest,
                         ::testing::Values(Row{"LargeFontBeforeTheStart",
                                               {{kLargeFont + QStringList{QStringLiteral("-geometry"), QStringLiteral("50x8+60+60")},
                                                 QStringLiteral("Remember the quokka please"), QStringLiteral("quokka"), true}}},
                                           Row{"SmallOverALargeOneAfterTheStart",
                                               {{kLargeFont + QStringList{QStringLiteral("-geometry"), QStringLiteral("50x8+60+60")},
                                                 QStringLiteral("The harbour log lists a trawler"), QStringLiteral("trawler"), true},
                                                {{QStringLiteral("-geometry"), QStringLiteral("40x5+100+500")},
                                                 QStringLiteral("Second window with walrus inside"),
                                                 QStringLiteral("walrus"),
                                                 false}}},
                                           Row{"WiderDefaultFontAfterTheStart",
                                               {{{QStringLiteral("-geometry"), QStringLiteral("60x8+100+500")},
                                                 QStringLiteral("Another window with a pelican inside"),
                                                 QStringLiteral("pelican"),
                                                 false}}},
                                           Row{"SmallBesideTheHomeWindow",
                                               {{{QStringLiteral("-geometry"), QStringLiteral("40x5+100+500")},
                                                 QStringLiteral("Small window with a marmot inside"),
                                                 QStringLiteral("marmot"),
                                                 false}},
                                               true}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tavrik
