// The real `tavrik` program on the private Wayland desktop (headless sway,
// PipeWire, the portals; the WAYLAND wrapper): the screen comes through the
// ScreenCast portal, the window's text and its app and title through the
// accessibility bus, and the local API finds it.
#include "capture/FrameReader.h"
#include "database/Database.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "storage/KeychainKey.h"
#include "storage/StoragePaths.h"
#include "support/AppProcess.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

class AppWaylandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TAVRIK_WAYLAND_SESSION"))
            GTEST_SKIP() << "needs the private Wayland desktop of tests/support/with-wayland";
        ASSERT_TRUE(m_folder.isValid());
        QDir(m_folder.path()).mkpath(QStringLiteral("config/Tavrik"));
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        m_environment.insert(QString::fromLatin1(StoragePaths::kDataDirVariable), dataRoot());
    }

    QString dataRoot() const { return m_folder.filePath(QStringLiteral("data")); }

    void writeSettings(const QByteArray& lines)
    {
        QFile file(m_folder.filePath(QStringLiteral("config/Tavrik/Tavrik.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + lines);
    }

    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
};

TEST_F(AppWaylandTest, RemembersAWindowsTextWithItsAppAndTitleAndFindsItThroughTheLocalAPI)
{
    writeSettings("isRecordingEnabled=true\ndidCompleteOnboarding=true\nlocalAPIEnabled=true\n");
    QProcess window;
    QProcessEnvironment windowEnvironment = m_environment;
    windowEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    window.setProcessEnvironment(windowEnvironment);
    window.start(QStringLiteral(TAVRIK_TEXT_WINDOW_PATH),
                 {QStringLiteral("--title"), QStringLiteral("Plans"), QStringLiteral("Quarterly budget review")});
    QByteArray windowSays;
    ASSERT_TRUE(waitUntil([&] { return (windowSays += window.readAllStandardOutput()).contains("ready"); }, 20s));

    // Recording is on and no screen choice is saved yet: the desktop is
    // asked at start (the test portal shares its first output unasked). A
    // login start opens no window of Tavrik's own, which would take the focus
    // from the text window and hide its own pixels.
    test::AppProcess app(m_environment);
    ASSERT_TRUE(app.start(QStringLiteral(TAVRIK_APP_PATH), {QStringLiteral("--autostart")}));
    ASSERT_TRUE(app.waitForLog(QStringLiteral("Wayland layers"))) << app.log().toStdString();
    ASSERT_TRUE(app.waitForLog(QStringLiteral("Capture started: 1280x720"), 60s)) << app.log().toStdString();
    const QDir segments(StoragePaths(dataRoot()).segments());
    ASSERT_TRUE(waitUntil([&] { return !segments.entryList(QDir::Files).isEmpty(); }, 60s)) << app.log().toStdString();

    // The companion finds the moment by its words, with the window's app and title.
    QString answer;
    const auto found = [&](const QString& word, const QString& text) {
        QProcess cli;
        QProcessEnvironment cliEnvironment = m_environment;
        cliEnvironment.insert(QStringLiteral("TAVRIK_API_CONFIG"), QDir(dataRoot()).filePath(QStringLiteral("api.json")));
        cli.setProcessEnvironment(cliEnvironment);
        cli.start(QStringLiteral(TAVRIK_CLI_PATH), {QStringLiteral("search"), word});
        cli.waitForFinished(20'000);
        answer = QString::fromUtf8(cli.readAllStandardOutput());
        return answer.contains(text);
    };
    ASSERT_TRUE(waitUntil([&] { return found(QStringLiteral("Quarterly"), QStringLiteral("Quarterly budget")); }, 60s))
        << answer.toStdString() << app.log().toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("tavrik_text_window · Plans")))
        << answer.toStdString() << "the window said: " << windowSays.toStdString() << app.log().toStdString();

    // A terminal without accessibility in front: nobody can say whose window
    // it is, and its words are still read from the picture.
    if (!QStandardPaths::findExecutable(QStringLiteral("foot")).isEmpty()) {
        QProcess terminal;
        terminal.start(QStringLiteral("foot"),
                       {QStringLiteral("-f"), QStringLiteral("monospace:size=20"), QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("echo pelican marmalade harbour; sleep 60")});
        ASSERT_TRUE(terminal.waitForStarted(5000));
        EXPECT_TRUE(waitUntil([&] { return found(QStringLiteral("marmalade"), QStringLiteral("unknown")); }, 60s))
            << answer.toStdString() << app.log().toStdString();
        terminal.kill();
        terminal.waitForFinished(3000);
    }

    ASSERT_TRUE(app.terminate());
    EXPECT_EQ(app.exitCode(), 0);
    window.closeWriteChannel();
    window.waitForFinished(5000);

    // The screen choice the desktop handed out is kept for the next start.
    SecretStoreLibsecret keyring;
    EXPECT_TRUE(keyring.read(QStringLiteral("screencast-restore-token")).bytes.has_value());
    const std::optional<SecureBytes> key = KeychainKey(keyring).read(QString(KeychainKey::kDatabaseKeyAccount));
    ASSERT_TRUE(key);
    auto database = std::make_shared<Database>(StoragePaths(dataRoot()).database(), *key);
    const auto sealed = database->read([](Connection& reader) {
        Statement rows = reader.prepare("SELECT count(*) FROM segment WHERE endedAt IS NOT NULL AND width = 1280 AND height = 720");
        rows.step();
        return rows.get<std::int64_t>(0);
    });
    EXPECT_GE(sealed, 1);

    // Rewind's picture of the first remembered moment: the output's size,
    // and the white window with its black line rather than a blank frame
    // (a stream that delivered empty buffers would still fill a segment).
    const FrameRef first = database->read([](Connection& reader) {
        Statement rows = reader.prepare("SELECT segmentID, frameTime FROM capture WHERE segmentID IS NOT NULL ORDER BY id LIMIT 1");
        return rows.step() ? FrameRef{rows.get<std::int64_t>(0), rows.get<double>(1)} : FrameRef{};
    });
    ASSERT_NE(first.segmentID, 0);
    const std::optional<SecureBytes> segmentKey = KeychainKey(keyring).read(QString(KeychainKey::kSegmentKeyAccount));
    ASSERT_TRUE(segmentKey);
    FrameReader frames(database, SegmentCipher(*segmentKey), StoragePaths(dataRoot()).segments());
    const std::optional<QImage> picture = frames.image(first);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(1280, 720));
    int light = 0;
    int dark = 0;
    for (int y = 0; y < picture->height(); y += 8) {
        for (int x = 0; x < picture->width(); x += 8) {
            const int grey = qGray(picture->pixel(x, y));
            light += grey > 200;
            dark += grey < 60;
        }
    }
    const int samples = (1280 / 8) * (720 / 8);
    EXPECT_GT(light, samples / 2) << "the white window fills most of the output";
    EXPECT_GT(dark, 20) << "its text shows";
}

} // namespace
} // namespace tavrik
