// The real `tavrik` program on a private X display, with a temporary data
// folder and config folder, inside a private D-Bus session with an unlocked
// keyring (the KEYRING wrapper).
#include "database/Database.h"
#include "database/TextSource.h"
#include "platform/PrivateBus.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "storage/KeychainKey.h"
#include "storage/StorageLock.h"
#include "storage/StoragePaths.h"
#include "support/AppProcess.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// The program itself, or through scripts/run-tavrik as `make run` starts it.
class AppProcess : public test::AppProcess {
public:
    using test::AppProcess::AppProcess;
    bool start(const QStringList& arguments = {}) { return test::AppProcess::start(QStringLiteral(TAVRIK_APP_PATH), arguments); }
    bool startThroughScript()
    {
        return test::AppProcess::start(QStringLiteral(TAVRIK_SOURCE_DIR "/scripts/run-tavrik"), {QStringLiteral(TAVRIK_BUILD_DIR)});
    }
};

using AppBinaryTest = test::RealAppTest;

TEST_F(AppBinaryTest, SecondLaunchBringsTheFirstForwardAndQuits)
{
    AppProcess first(m_environment);
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForLog(QStringLiteral("Bootstrap complete"))) << first.log().toStdString();

    AppProcess second(m_environment);
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForExit()) << second.log().toStdString();
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.log().contains(QStringLiteral("Another Tavrik is running (pid %1); this launch quits").arg(first.pid())))
        << second.log().toStdString();
    // It quit before touching the storage.
    EXPECT_FALSE(second.log().contains(QStringLiteral("Storage")));
    EXPECT_TRUE(first.waitForLog(QStringLiteral("Another launch asked this copy to come forward")));

    ASSERT_TRUE(first.terminate());
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(first.log().contains(QStringLiteral("Quit clean-up done")));
}

TEST_F(AppBinaryTest, DataFolderLockedByAnotherProcessEndsTheLaunch)
{
    StoragePaths::createDirectories(dataRoot());
    const auto held = StorageLock::acquire(StoragePaths(dataRoot()).lockFile());

    AppProcess app(m_environment);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForExit()) << app.log().toStdString();
    EXPECT_EQ(app.exitCode(), 0);
    const QString log = app.log();
    EXPECT_TRUE(log.contains(QStringLiteral("Storage lock busy: another process owns the data directory"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Data folder is locked by another process; this launch quits")));
    EXPECT_FALSE(log.contains(QStringLiteral("Bootstrap complete")));
}

TEST_F(AppBinaryTest, NoSecretServiceOverAnExistingStoreIsTheStorageProblem)
{
    {
        AppProcess app(m_environment);
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(app.waitForLog(QStringLiteral("Bootstrap complete"))) << app.log().toStdString();
        ASSERT_TRUE(app.log().contains(QStringLiteral("Storage ready")));
        ASSERT_TRUE(app.terminate());
    }
    SecretStoreLibsecret keyring;
    const std::optional<SecureBytes> key = KeychainKey(keyring).read(QString(KeychainKey::kDatabaseKeyAccount));
    ASSERT_TRUE(key);

    // The same store, in a session whose bus has no Secret Service.
    PrivateBus bareBus;
    ASSERT_TRUE(bareBus.start(m_folder.path()));
    QProcessEnvironment bare = m_environment;
    bare.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bareBus.address());
    AppProcess app(bare);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral("Bootstrap complete"))) << app.log().toStdString();
    const QString log = app.log();
    EXPECT_TRUE(log.contains(QStringLiteral("Storage cannot be opened: key missing"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Storage ready")));
    // The storage-problem window is on screen.
    QString windows;
    EXPECT_TRUE(waitUntil(
        [&] {
            return m_display->run(
                QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Tavrik$")},
                &windows);
        },
        10s))
        << app.log().toStdString();
    ASSERT_TRUE(app.terminate());
    // With the window's QML engine alive until the end.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    // Nothing replaced the key: the memory still opens with it.
    EXPECT_EQ(*KeychainKey(keyring).read(QString(KeychainKey::kDatabaseKeyAccount)), *key);
    EXPECT_NO_THROW(Database(StoragePaths(dataRoot()).database(), *key));
}

// A desktop with an XEmbed tray: the icon shows in it, a click opens the
// panel under it, and quitting takes the icon down cleanly.
TEST_F(AppBinaryTest, TrayIconOpensThePanelAndQuitsCleanly)
{
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty())
        GTEST_SKIP() << "needs trayer, a system tray for the test display";
    QProcess tray;
    tray.setProcessEnvironment(m_environment);
    tray.start(trayer,
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120"),
                QStringLiteral("--height"), QStringLiteral("28")});
    ASSERT_TRUE(tray.waitForStarted());
    ASSERT_TRUE(waitUntil(
        [&] {
            return m_display->run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")});
        },
        10s));

    // Set up before, started as at login: no window of its own beside the icon.
    writeSettings("didCompleteOnboarding=true\n");
    AppProcess app(m_environment);
    ASSERT_TRUE(app.start({QStringLiteral("--autostart")}));
    ASSERT_TRUE(app.waitForLog(QStringLiteral("Bootstrap complete"))) << app.log().toStdString();
    const auto visibleWindows = [&] {
        QString output;
        m_display->run(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"), QStringLiteral("tavrik")},
                       &output);
        return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == 1; }, 10s)) << "the tray icon is embedded";
    const QString icon = visibleWindows().constFirst();
    ASSERT_TRUE(m_display->run(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"), QStringLiteral("8"),
                                QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] { return visibleWindows().size() == 2; }, 10s)) << "the panel opens";

    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.log().toStdString();
    EXPECT_TRUE(app.log().contains(QStringLiteral("Quit clean-up done")));
    tray.kill();
    tray.waitForFinished();
}

TEST_F(AppBinaryTest, RemembersAWindowsTextInSealedSegments)
{
    writeSettings("isRecordingEnabled=true\ndidCompleteOnboarding=true\n");
    QProcess window;
    window.setProcessEnvironment(m_environment);
    window.start(QStringLiteral(TAVRIK_TEXT_WINDOW_PATH),
                 {QStringLiteral("--title"), QStringLiteral("Plans"), QStringLiteral("Quarterly budget review")});
    ASSERT_TRUE(waitUntil([&] { return window.readAllStandardOutput().contains("ready"); }, 20s));

    // With a display the script runs the program itself in this session.
    AppProcess app(m_environment);
    ASSERT_TRUE(app.startThroughScript());
    ASSERT_TRUE(app.waitForLog(QStringLiteral("Bootstrap complete; recordingActive=true"))) << app.log().toStdString();
    // A segment file appears once the first frame is stored.
    const QDir segments(StoragePaths(dataRoot()).segments());
    ASSERT_TRUE(waitUntil([&] { return !segments.entryList(QDir::Files).isEmpty(); }, 60s)) << app.log().toStdString();

    // Quitting writes what was buffered and finishes and seals the open segment.
    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(app.log().contains(QStringLiteral("Quit clean-up done")));
    window.closeWriteChannel();
    window.waitForFinished(5000);

    SecretStoreLibsecret keyring;
    const std::optional<SecureBytes> key = KeychainKey(keyring).read(QString(KeychainKey::kDatabaseKeyAccount));
    ASSERT_TRUE(key);
    Database database(StoragePaths(dataRoot()).database(), *key);
    const QStringList texts = database.read([](Connection& reader) {
        QStringList found;
        Statement rows = reader.prepare("SELECT text FROM capture");
        while (rows.step())
            found << rows.get<QString>(0);
        return found;
    });
    EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("Quarterly budget"), Qt::CaseInsensitive)) << texts.join(u'|').toStdString();

    const auto segmentRows = database.read([](Connection& reader) {
        QList<std::pair<std::int64_t, bool>> rows;
        Statement statement = reader.prepare("SELECT id, encrypted FROM segment WHERE endedAt IS NOT NULL");
        while (statement.step())
            rows.append({statement.get<std::int64_t>(0), statement.get<bool>(1)});
        return rows;
    });
    ASSERT_FALSE(segmentRows.isEmpty());
    for (const auto& [id, encrypted] : segmentRows) {
        EXPECT_TRUE(encrypted) << "segment " << id;
        EXPECT_TRUE(QFile::exists(segments.filePath(QStringLiteral("%1.mov.enc").arg(id))));
    }
    // No video in the clear is left behind.
    EXPECT_TRUE(segments.entryList({QStringLiteral("*.mov")}, QDir::Files).isEmpty()) << segments.entryList().join(u' ').toStdString();
}

// Browsers decide at their own start whether to expose their pages, so
// accessibility must be on before the first browser the user opens after
// Tavrik; the page is then read from its tree, with its address.
TEST_F(AppBinaryTest, ABrowserOpenedAfterTavrikIsReadThroughItsAccessibilityTreeWithItsAddress)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "needs Debian's chromium package";
    writeSettings("isRecordingEnabled=true\ndidCompleteOnboarding=true\n");
    m_environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    AppProcess app(m_environment);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForLog(QStringLiteral("Bootstrap complete; recordingActive=true"))) << app.log().toStdString();
    EXPECT_TRUE(app.log().contains(QStringLiteral("Enabled session accessibility"))) << app.log().toStdString();

    QFile page(m_folder.filePath(QStringLiteral("tide-pools.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The page grows a line every few seconds, as a page still loading or a
    // chat does: whatever frame the browser is first read in, later ones come.
    page.write("<!doctype html><title>Field notes</title><body style='font-size:36px'>"
               "<h1>Field notes from the tide pools</h1>"
               "<p>Sea anemones close when the water leaves; hermit crabs trade shells at dusk near the northern rocks.</p>"
               "<script>let n = 0; setInterval(() => {"
               "document.body.style.background = ++n % 2 ? '#e8eef8' : '#ffffff';"
               "document.body.insertAdjacentHTML('beforeend', '<p>Low tide reading ' + n + '</p>'); }, 3000);</script>");
    page.close();
    const QString address = QUrl::fromLocalFile(page.fileName()).toString();
    QProcess browser;
    browser.setProcessEnvironment(m_environment);
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start(chromium,
                  {QStringLiteral("--no-sandbox"), QStringLiteral("--force-renderer-accessibility"),
                   QStringLiteral("--user-data-dir=") + m_folder.filePath(QStringLiteral("browser")), QStringLiteral("--no-first-run"),
                   QStringLiteral("--no-default-browser-check"), QStringLiteral("--disable-background-networking"),
                   QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"), QStringLiteral("--disable-gpu"),
                   QStringLiteral("--password-store=basic"), QStringLiteral("--window-position=0,0"),
                   QStringLiteral("--window-size=1400,900"),
                   // An app window: without tabs and toolbars the page is reached well
                   // within the front window's reading budget, also on a slow machine.
                   QStringLiteral("--app=") + address});
    ASSERT_TRUE(browser.waitForStarted(10'000));

    SecretStoreLibsecret keyring;
    const std::optional<SecureBytes> key = KeychainKey(keyring).read(QString(KeychainKey::kDatabaseKeyAccount));
    ASSERT_TRUE(key);
    struct Row {
        QString text;
        QString source;
    };
    const auto rowsOfThePage = [&] {
        Database database(StoragePaths(dataRoot()).database(), *key);
        return database.read([&](Connection& reader) {
            QList<Row> rows;
            Statement statement = reader.prepare("SELECT text, source FROM capture WHERE url = ?");
            statement.bindAll(address);
            while (statement.step())
                rows.append({statement.get<QString>(0), statement.get<QString>(1)});
            return rows;
        });
    };
    // The writer stores what it gathered every ten seconds. (Without input
    // for 90 seconds capture pauses: the person is away.)
    QList<Row> rows;
    const bool found = waitUntil(
        [&] {
            rows = rowsOfThePage();
            return std::any_of(rows.begin(), rows.end(), [](const Row& r) {
                return r.source == rawValue(TextSource::accessibility)
                    && r.text.contains(QStringLiteral("hermit crabs trade shells at dusk"));
            });
        },
        80s);
    browser.kill();
    browser.waitForFinished(5000);
    ASSERT_TRUE(app.terminate());
    if (!found) {
        const QStringList all = Database(StoragePaths(dataRoot()).database(), *key).read([](Connection& reader) {
            QStringList found;
            Statement statement =
                reader.prepare("SELECT bundleID, source, ifnull(url, '-'), windowTitle, substr(text, 1, 80) FROM capture");
            while (statement.step()) {
                found << QStringList{statement.get<QString>(0), statement.get<QString>(1), statement.get<QString>(2),
                                     statement.get<QString>(3), statement.get<QString>(4)}
                             .join(u" | ");
            }
            return found;
        });
        FAIL() << "the page's text was never read through accessibility with its address " << address.toStdString() << "; stored:\n"
               << all.join(u'\n').toStdString() << "\n"
               << app.log().toStdString();
    }
}

// `make run` on a machine without a display, watched as a person would: the
// script brings its own display, bus and keyring, opens its demonstration
// windows, prints what the program remembers and a search answered through the
// local API, keeps pictures of the display, and after Ctrl-C prints a summary
// and removes everything.
TEST(RunScriptTest, HeadlessDemonstrationShowsWhatIsRememberedAndIsRemovedAfterCtrlC)
{
    for (const char* tool : {"Xvfb", "openbox", "dbus-daemon", "gnome-keyring-daemon", "xterm", "import", "jq"}) {
        if (QStandardPaths::findExecutable(QLatin1StringView(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup-deps installs it)";
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.insert(QStringLiteral("TMPDIR"), scratch.path());
    AppProcess run(environment);
    ASSERT_TRUE(run.startThroughScript());
    // A failed check still lets the script remove its session; a kill would
    // leave its display, bus and program running.
    const auto stop = qScopeGuard([&] {
        if (run.pid() > 0)
            run.terminate();
    });

    // A moment read from the first demonstration window, then the sample search
    // finding the same word: the line after its heading is a hit holding it.
    const QRegularExpression remembered(QStringLiteral("^Remembered \\d\\d:\\d\\d:\\d\\d  .*cardamom"),
                                        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression searched(QStringLiteral("^Search for \"cardamom\".*\\n    #\\d+ .*\\n.*cardamom"),
                                      QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    EXPECT_TRUE(waitUntil([&] { return run.log().contains(remembered) && run.log().contains(searched); }, 120s)) << run.log().toStdString();

    const QString log = run.log();
    const QRegularExpressionMatch memory = QRegularExpression(QStringLiteral("Its memory lives in (\\S+),")).match(log);
    ASSERT_TRUE(memory.hasMatch()) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Stop it with Ctrl-C")));
    // The commands to try name the companions of this build and the session's API file.
    const QString config = QStringLiteral("TAVRIK_API_CONFIG=") + memory.captured(1) + QStringLiteral("/api.json ");
    EXPECT_TRUE(log.contains(config + QStringLiteral(TAVRIK_BUILD_DIR "/src/app/tavrik-cli search cardamom"))) << log.toStdString();
    EXPECT_TRUE(log.contains(config + QStringLiteral(TAVRIK_BUILD_DIR "/src/app/tavrik-mcp"))) << log.toStdString();

    const QRegularExpressionMatch newest = QRegularExpression(QStringLiteral("the newest is always (\\S+\\.png)")).match(log);
    ASSERT_TRUE(newest.hasMatch()) << log.toStdString();
    QFile picture(newest.captured(1));
    ASSERT_TRUE(waitUntil([&] { return picture.exists(); }, 30s));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_EQ(picture.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    picture.close();

    run.signal(SIGINT);
    ASSERT_TRUE(run.waitForExit(60s)) << run.log().toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.log().toStdString();
    const QRegularExpressionMatch summary =
        QRegularExpression(QStringLiteral("Tavrik stopped: (\\d+) moments? remembered, (\\d+) segments? sealed\\.")).match(run.log());
    ASSERT_TRUE(summary.hasMatch()) << run.log().toStdString();
    EXPECT_GE(summary.captured(1).toInt(), 1);
    EXPECT_GE(summary.captured(2).toInt(), 1);
    // The session's folder, memory and pictures included, is gone.
    EXPECT_TRUE(QDir(scratch.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(u' ').toStdString();
}

} // namespace
} // namespace tavrik
