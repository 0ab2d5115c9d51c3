// The screen recorder as a person uses it, inside the running application
// state on a private X display with openbox and two monitors and a private
// sound server: the global shortcut shows the bar, Record counts down on the
// application's clock, the shortcut stops, and the stored movie holds the
// pointer's monitor with both sounds; the meetings window's button follows
// and starts one itself; the result window uploads to a local HTTPS sharing
// site and renames the item on Return; quitting during a recording or its
// saving loses nothing.
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/HomeServices.h"
#include "app/Notifier.h"
#include "app/RecorderServices.h"
#include "app/WindowManager.h"
#include "database/Database.h"
#include "database/RecordingStore.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "platform/notify/NotificationCenterFake.h"
#include "platform/x11/GlobalHotkeysX11.h"
#include "recorder/ScreenRecorder.h"
#include "storage/KeychainKey.h"
#include "storage/StoragePaths.h"
#include "support/HttpsTestServer.h"
#include "support/PulseSession.h"
#include "support/QuickClick.h"
#include "support/RecordingMedia.h"
#include "support/XvfbSession.h"
#include "ui/design/ControlStyle.h"
#include "ui/home/HomeView.h"
#include "ui/recorder/RecorderPanels.h"
#include "ui/recorder/RecordingResultModel.h"
#include "ui/recorder/RecordingsModel.h"
#include "AppStateFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace tavrik {
namespace {

using test::HttpsTestServer;
using test::pause;
using test::PulseSession;
using test::waitUntil;
using Kind = WindowManager::Kind;
using Phase = ScreenRecorder::Phase;
using json = nlohmann::json;
using namespace std::chrono_literals;

test::XvfbSession* display = nullptr;

// The primary monitor, and a smaller one to its right where the recording
// happens, so the movie's size tells which monitor was recorded.
const QRect kLeft(0, 0, 1280, 800);
const QRect kRight(1280, 0, 1024, 768);

// The sharing site: one video item, uploaded to the storage host (the same
// server under the name "localhost"), completed, read and renamed.
struct Site {
    std::mutex mutex;
    QString origin; // set once the server runs
    QString storage;

    HttpsTestServer::Response answer(const HttpsTestServer::Request& request)
    {
        std::lock_guard lock(mutex);
        const auto reply = [](int status, const json& body) {
            return HttpsTestServer::Response{status, {{"Content-Type", "application/json"}}, QByteArray::fromStdString(body.dump()), {}};
        };
        const QByteArray path = request.path;
        if (path == "/store/rec1" && request.method == "PUT")
            return request.body.isEmpty() ? reply(400, {{"error", "Empty."}}) : reply(200, json::object());
        if (request.headers.value("authorization") != "Bearer library-token-1")
            return reply(401, {{"error", "Sign in again."}});
        if (path == "/api/share" && request.method == "POST")
            return reply(
                200,
                {{"slug", "rec1"}, {"url", (origin + "/r/rec1").toStdString()}, {"uploadUrl", (storage + "/store/rec1").toStdString()}});
        if (path == "/api/share/rec1" && request.method == "PATCH")
            return reply(200, {{"ok", true}});
        if (path == "/api/share/rec1" && request.method == "GET")
            return reply(200,
                         {{"slug", "rec1"},
                          {"title", "Demo"},
                          {"visibility", "private"},
                          {"url", (origin + "/r/rec1").toStdString()},
                          {"views", 0},
                          {"invites", json::array()}});
        return reply(404, {{"error", "Not found."}});
    }
};

// pacat playing a tone into a sink for `seconds`.
std::unique_ptr<QProcess> playTone(const char* sink, double frequency, double seconds)
{
    auto player = std::make_unique<QProcess>();
    player->start(QStringLiteral("pacat"),
                  {QStringLiteral("--playback"), QStringLiteral("--device=") + QLatin1String(sink), QStringLiteral("--format=float32le"),
                   QStringLiteral("--rate=48000"), QStringLiteral("--channels=1")});
    if (!player->waitForStarted())
        return nullptr;
    const PcmBuffer tone = test::sine({SampleFormat::Float32, 48'000, 1}, frequency, 0, int(seconds * 48'000), 0.5f);
    player->write(reinterpret_cast<const char*>(tone.data.data()), qint64(tone.data.size()));
    player->closeWriteChannel();
    return player;
}

// The loudest quarter second of `frequency` in the samples.
double loudest(const std::vector<float>& samples, double frequency)
{
    double best = 0;
    for (std::size_t at = 0; at + 12'000 <= samples.size(); at += 2'400)
        best = std::max(best, test::toneLevel(std::span<const float>(samples.data() + at, 12'000), 48'000, frequency));
    return best;
}

// ffprobe's streams of the movie; nothing when ffprobe is not installed.
std::optional<QJsonArray> probeStreams(const QString& path)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(ffprobe,
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_type,codec_name,width,height,sample_rate,channels"), QStringLiteral("-of"),
                   QStringLiteral("json"), path});
    process.waitForFinished(20'000);
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object().value(QStringLiteral("streams")).toArray();
}

class RecorderX11Test : public test::AppStateFixture {
protected:
    RecorderX11Test()
        : AppStateFixture(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime).toUTC())
    {
    }

    void SetUp() override
    {
        if (!display->isRunning())
            GTEST_SKIP() << display->skipReason().toStdString();
        if (!display->run(QStringLiteral("xdotool"), {QStringLiteral("version")}))
            GTEST_SKIP() << "xdotool is not installed";
        m_pulse = PulseSession::start();
        if (!m_pulse->isRunning())
            GTEST_SKIP() << m_pulse->skipReason().toStdString();
        AppStateFixture::SetUp();
    }

    // The state over the real desktop's recorder parts (recording source,
    // sound inputs, floating windows: AppEnvironment's own) and real hotkeys,
    // started as the program starts it.
    void startState(AppEnvironment environment, bool openHome = true)
    {
        environment.hotkeys = std::make_shared<GlobalHotkeysX11>();
        m_state = makeState(std::move(environment));
        ASSERT_TRUE(m_state->bootstrap());
        ASSERT_TRUE(m_state->database());
        QObject::connect(&recorder(), &ScreenRecorder::phaseChanged, [this] {
            if (m_phases.value(m_phases.size() - 1) != recorder().phaseName())
                m_phases.append(recorder().phaseName());
        });
        if (openHome)
            m_windows.open(Kind::home);
    }

    void TearDown() override
    {
        m_windows.discard(Kind::home);
        pause(100);
        m_state.reset();
        m_server.reset();
        // _Exit runs no destructor: the sound server ends here.
        m_pulse.reset();
        // As in the other in-process window tests: Qt 6.4's engine crashes
        // sweeping popups when the state goes before it, so the process
        // ends here with the test's verdict (one test per process).
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }

    ScreenRecorder& recorder() const { return m_state->screenRecorder().recorder(); }
    RecorderPanels& panels() const { return m_state->screenRecorder().panels(); }
    bool phaseIs(Phase phase, std::chrono::milliseconds wait = 10s) const
    {
        return waitUntil([&] { return recorder().phase() == phase; }, wait);
    }

    // A visible, enabled item of that name in the window, once there is one.
    static QQuickItem* shown(const std::function<QQuickWindow*()>& window, const QString& name, std::chrono::milliseconds wait = 10s)
    {
        QQuickItem* found = nullptr;
        waitUntil(
            [&] {
                QQuickWindow* w = window();
                found = w && w->isExposed() ? test::findNamed(w->contentItem(), name) : nullptr;
                return found && found->isVisible() && found->isEnabled();
            },
            wait);
        return found && found->isVisible() ? found : nullptr;
    }
    QQuickItem* inHome(const QString& name) const
    {
        return shown([this] { return m_windows.window(Kind::home); }, name);
    }
    QQuickItem* inResult(const QString& name) const
    {
        return shown([this] { return panels().result(); }, name);
    }
    static bool click(QQuickItem* item)
    {
        if (!item)
            return false;
        // The view lays itself out over a few frames.
        pause(300);
        return display->movePointer(test::screenCentre(*item))
            && display->run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    }
    static bool key(const QString& keys)
    {
        return display->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    }

    // The result window's current model.
    RecordingResultModel* resultModel() const
    {
        QQuickWindow* window = panels().result();
        if (!window)
            return nullptr;
        for (QQuickItem* child : window->contentItem()->childItems())
            if (auto* model = qobject_cast<RecordingResultModel*>(child->property("model").value<QObject*>()))
                return model;
        return nullptr;
    }

    // From Record to the stored recording: the countdown's three seconds on
    // the application's clock, `seconds` of recording on it, `during` run
    // meanwhile in real time, then the shortcut or the state's toggle.
    void countDownAndRecord(std::chrono::seconds seconds, const std::function<void()>& during, bool byShortcut)
    {
        ASSERT_TRUE(phaseIs(Phase::countdown));
        for (int left = ScreenRecorder::kCountdownSeconds; left > 0; --left) {
            EXPECT_EQ(recorder().secondsLeft(), left);
            m_clock.advance(1s);
        }
        ASSERT_TRUE(phaseIs(Phase::recording)) << recorder().failure().toStdString();
        m_clock.advance(seconds);
        during();
        if (byShortcut)
            ASSERT_TRUE(key(QStringLiteral("alt+shift+5")));
        else
            m_state->toggleScreenRecording();
        ASSERT_TRUE(phaseIs(Phase::done, 60s)) << recorder().failure().toStdString();
        const QStringList expected{QStringLiteral("countdown"), QStringLiteral("recording"), QStringLiteral("finishing"),
                                   QStringLiteral("done")};
        EXPECT_EQ(m_phases.mid(m_phases.size() - 4), expected);
    }

    std::unique_ptr<PulseSession> m_pulse;
    std::unique_ptr<HttpsTestServer> m_server;
    std::unique_ptr<AppState> m_state;
    QStringList m_phases; // each phase the recorder passed through, in order
};

TEST_F(RecorderX11Test, TheShortcutRecordsThePointersMonitorWithBothSounds)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pacat")).isEmpty())
        GTEST_SKIP() << "pacat is not installed (Debian package pulseaudio-utils)";
    startState(quietEnvironment());
    ASSERT_EQ(recorder().mode(), ScreenRecorder::Mode::screen);

    // The meetings window's button, before, during and after.
    m_state->home().view().select(QStringLiteral("meetings"));
    QQuickItem* screenButton = inHome(QStringLiteral("screenButton"));
    ASSERT_TRUE(screenButton);
    EXPECT_EQ(screenButton->property("text").toString(), QStringLiteral("Record screen\u2026"));

    auto window = test::TestWindow::open({.title = QStringLiteral("Changing"), .color = Qt::white, .geometry = {1400, 100, 600, 400}});
    ASSERT_TRUE(window);
    ASSERT_TRUE(display->movePointer(kRight.center()));
    ASSERT_TRUE(key(QStringLiteral("alt+shift+5")));
    ASSERT_TRUE(phaseIs(Phase::choosing)) << "the global shortcut";
    ASSERT_TRUE(waitUntil([&] { return panels().bar() && panels().bar()->isExposed(); })) << "the bar comes up";
    EXPECT_TRUE(kRight.contains(panels().bar()->geometry())) << "on the pointer's monitor";

    // The sounds play from before Record to after Stop, so both inputs hear
    // them from the moment they connect.
    auto speakers = playTone(PulseSession::kSpeakers, 1000, 8);
    auto voice = playTone(PulseSession::kMicrophoneSink, 440, 8);
    ASSERT_TRUE(speakers && voice);
    ASSERT_TRUE(click(shown([this] { return panels().bar(); }, QStringLiteral("recordButton"))));
    ASSERT_NO_FATAL_FAILURE(countDownAndRecord(
        2s,
        [&] {
            EXPECT_FALSE(panels().bar()->isVisible());
            EXPECT_EQ(screenButton->property("text").toString(), QStringLiteral("Stop screen recording"));
            const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
            for (int i = 0; i < 16; ++i) {
                window->fill(colours[i % 4]);
                pause(150);
            }
        },
        true));
    test::stopProcess(speakers);
    test::stopProcess(voice);

    // The result window, on the recording just stored.
    ASSERT_TRUE(waitUntil([&] { return panels().result() && panels().result()->isExposed(); }));
    ASSERT_TRUE(waitUntil([&] { return resultModel() && resultModel()->state() == RecordingResultModel::State::Done; }));
    EXPECT_FALSE(panels().hud()->isVisible());
    EXPECT_EQ(screenButton->property("text").toString(), QStringLiteral("Record screen\u2026"));
    ASSERT_TRUE(recorder().record());
    const RecordingRecord record = *recorder().record();
    EXPECT_DOUBLE_EQ(record.duration, 2.0) << "measured on the application's clock";
    EXPECT_EQ(resultModel()->record(), record);

    const QString folder = m_state->storagePaths()->recordings();
    const QString movie = QDir(folder).filePath(QFileInfo(record.path).fileName());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{8}-([0-9A-Fa-f]{4}-){3}[0-9A-Fa-f]{12}\\.mp4$"))
                    .match(QFileInfo(movie).fileName())
                    .hasMatch())
        << record.path.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(movie).constData(), &info), 0) << movie.toStdString();
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(record.bytes, std::int64_t(info.st_size));
    EXPECT_TRUE(QDir(folder + QStringLiteral("/.work")).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no work file is left";

    const std::vector<std::string> boxes = test::topLevelBoxes(movie);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    ASSERT_NE(moov, boxes.end());
    EXPECT_LT(moov, std::find(boxes.begin(), boxes.end(), "mdat")) << "playable while it streams";
    if (const std::optional<QJsonArray> streams = probeStreams(movie)) {
        ASSERT_EQ(streams->size(), 2) << QJsonDocument(*streams).toJson().toStdString();
        const QJsonObject video = streams->at(0).toObject();
        const QJsonObject sound = streams->at(1).toObject();
        EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
        EXPECT_EQ(QSize(video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt()), kRight.size());
        EXPECT_EQ(sound.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
        EXPECT_EQ(sound.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("48000"));
        EXPECT_EQ(sound.value(QStringLiteral("channels")).toInt(), 2);
    } else {
        std::printf("ffprobe is not installed; the tracks are read with libavformat only\n");
    }
    const std::vector<test::MovieStream> tracks = test::readStreams(movie);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_GE(tracks[0].packets, 5) << "the changing window gave frames";
    for (const int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        const std::vector<float> samples = test::decodeSound(movie, 0, channel);
        EXPECT_GT(loudest(samples, 1000), 0.05) << "the system's sound";
        EXPECT_GT(loudest(samples, 440), 0.05) << "the microphone";
    }

    // The home window's recordings page lists it.
    EXPECT_EQ(m_state->screenRecorder().recordings().rowCount(), 1);
    m_state->home().view().select(QStringLiteral("recordings"));
    QQuickItem* card = inHome(QStringLiteral("recordingCard"));
    ASSERT_TRUE(card);
    QQuickItem* badge = test::findNamed(card, QStringLiteral("durationBadge"));
    ASSERT_TRUE(badge && !badge->childItems().isEmpty());
    EXPECT_EQ(badge->childItems().first()->property("text").toString(), QStringLiteral("0:02"));
    EXPECT_EQ(test::findNamed(card, QStringLiteral("cardPlace"))->property("text").toString(), QStringLiteral("On this computer"));
    EXPECT_TRUE(waitUntil([&] {
        QQuickItem* thumbnail = test::findNamed(card, QStringLiteral("thumbnail"));
        return thumbnail && thumbnail->property("status").toInt() == 1; // Image.Ready
    })) << "a thumbnail from the movie";

    // Closing the result window ends it; the meetings window's button then
    // starts the next one.
    panels().result()->close();
    ASSERT_TRUE(phaseIs(Phase::idle));
    m_state->home().view().select(QStringLiteral("meetings"));
    ASSERT_TRUE(click(inHome(QStringLiteral("screenButton"))));
    ASSERT_TRUE(phaseIs(Phase::choosing)) << "the meetings window's Record screen…";
    ASSERT_TRUE(waitUntil([&] { return panels().bar()->isExposed(); }));
    ASSERT_TRUE(click(shown([this] { return panels().bar(); }, QStringLiteral("closeButton"))));
    EXPECT_TRUE(phaseIs(Phase::idle));
    EXPECT_TRUE(waitUntil([&] { return !panels().bar()->isVisible(); }));
}

// A recording under way and one being saved are stored by the quit, with no
// window; one whose saving outlasts the quit's wait is stored by the next
// start, which says so once. Each is listed after the start and plays.
TEST_F(RecorderX11Test, QuittingDuringARecordingOrItsSavingLosesNothing)
{
    NotificationCenterFake center;
    Notifier notifier(*m_settings, center);
    auto window = test::TestWindow::open({.title = QStringLiteral("Changing"), .color = Qt::white, .geometry = {100, 100, 600, 400}});
    ASSERT_TRUE(window);
    ASSERT_TRUE(display->movePointer(kLeft.center()));
    enum class At { recording, saving, waitRunsOut };
    int expectedNotices = 0;
    int listed = 0;
    for (const At at : {At::recording, At::saving, At::waitRunsOut}) {
        SCOPED_TRACE(int(at));
        ASSERT_NO_FATAL_FAILURE(startState(quietEnvironment(), false));
        m_state->toggleScreenRecording();
        ASSERT_TRUE(phaseIs(Phase::choosing));
        recorder().start();
        ASSERT_TRUE(phaseIs(Phase::countdown));
        m_clock.advance(3s);
        ASSERT_TRUE(phaseIs(Phase::recording)) << recorder().failure().toStdString();
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        for (int i = 0; i < 8; ++i) {
            window->fill(colours[i % 4]);
            pause(120);
        }
        m_clock.advance(2s);

        if (at != At::recording) {
            m_state->toggleScreenRecording();
            ASSERT_EQ(recorder().phase(), Phase::finishing);
        }
        if (at == At::waitRunsOut)
            QTimer::singleShot(0, [this] { m_clock.advance(MeetingRecorder::kFinishTimeout + 1s); });
        m_state->stopRecordingsForQuit();
        if (at == At::waitRunsOut) {
            // Almost always the wait ends first; a mixdown faster than one
            // turn of the event loop is stored by the quit instead.
            if (recorder().phase() == Phase::finishing)
                ++expectedNotices;
        } else {
            EXPECT_EQ(recorder().phase(), Phase::done) << recorder().failure().toStdString();
        }
        EXPECT_TRUE(!panels().result() || !panels().result()->isVisible()) << "no window while quitting";
        m_state->shutdown();
        m_state.reset();

        // The next start lists it.
        ASSERT_NO_FATAL_FAILURE(startState(quietEnvironment(), false));
        ++listed;
        RecordingsModel& recordings = m_state->screenRecorder().recordings();
        ASSERT_TRUE(waitUntil(
            [&] {
                recordings.reload(); // as the recordings page does when shown
                return recordings.rowCount() == listed;
            },
            60s))
            << recordings.rowCount();
        EXPECT_TRUE(waitUntil([&] { return int(center.requests.size()) == expectedNotices; }));
        pause(200);
        EXPECT_EQ(int(center.requests.size()), expectedNotices) << "told once";
        m_state->shutdown();
        m_state.reset();
    }
    if (expectedNotices > 0) {
        EXPECT_EQ(center.requests.back().title, QStringLiteral("Screen recording saved"));
        EXPECT_EQ(center.requests.back().body,
                  QStringLiteral("A screen recording that was not saved when Tavrik last ran is now in Recordings."));
    }

    // Each plays: a whole movie with its video in the recordings folder, and
    // nothing is left in the work folder.
    ASSERT_NO_FATAL_FAILURE(startState(quietEnvironment(), false));
    const QList<RecordingRecord> rows = m_state->database()->recordings().recordings();
    ASSERT_EQ(rows.size(), 3);
    for (const RecordingRecord& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_EQ(QFileInfo(row.path).absolutePath(), m_state->storagePaths()->recordings());
        const std::vector<test::MovieStream> tracks = test::readStreams(row.path);
        ASSERT_FALSE(tracks.empty());
        EXPECT_EQ(tracks[0].type, AVMEDIA_TYPE_VIDEO);
        EXPECT_GE(tracks[0].packets, 3) << "the changing window gave frames";
    }
    EXPECT_TRUE(QDir(m_state->storagePaths()->recordings() + QStringLiteral("/.work")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(RecorderX11Test, TheResultWindowUploadsAndReturnRenamesTheItem)
{
    Site site;
    m_server = HttpsTestServer::start([&site](const HttpsTestServer::Request& request) { return site.answer(request); });
    if (!m_server)
        GTEST_SKIP() << HttpsTestServer::skipReason().toStdString();
    site.origin = QStringLiteral("https://127.0.0.1:%1").arg(m_server->port());
    site.storage = QStringLiteral("https://localhost:%1").arg(m_server->port());
    m_settings->setShareSiteBase(site.origin);
    m_settings->setShareUploadHost(QStringLiteral("localhost"));
    // Linked to the library already.
    m_settings->store().setValue(QStringLiteral("libraryAccountEmail"), QStringLiteral("ana@example.org"));
    ASSERT_TRUE(KeychainKey(m_secrets).store(SecureBytes::fromByteArray("library-token-1"), KeychainKey::kLibraryTokenAccount).isOk());
    AppEnvironment environment = quietEnvironment();
    environment.caFile = m_server->caFile().toLocal8Bit();
    startState(std::move(environment));
    const auto sent = [this](const QByteArray& line, const QByteArray& body = {}) {
        return waitUntil([&] {
            const QList<HttpsTestServer::Request> requests = m_server->requests();
            return std::any_of(requests.begin(), requests.end(), [&](const HttpsTestServer::Request& r) {
                return r.method + ' ' + r.path == line && (body.isEmpty() || r.body.contains(body));
            });
        });
    };

    ASSERT_TRUE(display->movePointer(kRight.center()));
    m_state->toggleScreenRecording();
    ASSERT_TRUE(phaseIs(Phase::choosing));
    recorder().start();
    countDownAndRecord(
        3s, [] { pause(300); }, false);
    const std::int64_t id = recorder().record()->id.value();

    // The share panel sits below the player: the window grows to hold it.
    QQuickItem* upload = inResult(QStringLiteral("uploadButton"));
    ASSERT_TRUE(upload);
    ASSERT_TRUE(waitUntil([&] { return upload->mapToScene(QPointF(0, upload->height())).y() <= panels().result()->height(); }))
        << "Upload is cut off at the window's bottom";
    ASSERT_TRUE(click(upload));
    ASSERT_TRUE(sent("POST /api/share", "\"kind\":\"video\""));
    ASSERT_TRUE(sent("PUT /store/rec1"));
    ASSERT_TRUE(sent("PATCH /api/share/rec1", "\"complete\":true"));
    std::shared_ptr<Database> db = m_state->database();
    ASSERT_TRUE(waitUntil([&] { return db->recordings().recording(id)->slug == QStringLiteral("rec1"); }));
    ASSERT_TRUE(sent("GET /api/share/rec1")) << "the panel reads the new item";

    m_state->home().view().select(QStringLiteral("recordings"));
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem* place = inHome(QStringLiteral("cardPlace"));
        return place && place->property("text").toString() == QStringLiteral("In your library");
    }));

    // A new title, then Return.
    ASSERT_TRUE(click(inResult(QStringLiteral("titleField"))));
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(display->run(QStringLiteral("xdotool"),
                             {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Quarterly demo")}));
    ASSERT_TRUE(waitUntil([&] { return db->recordings().recording(id)->title == QStringLiteral("Quarterly demo"); })) << "written as typed";
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(sent("PATCH /api/share/rec1", "\"title\":\"Quarterly demo\"")) << "Return renames the item";
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    auto session = tavrik::test::XvfbSession::start({tavrik::kLeft.width() + tavrik::kRight.width(), tavrik::kLeft.height(), true});
    tavrik::display = session.get();
    // The monitors exist before Qt connects, so it starts with both.
    if (session->isRunning()
        && !session->setMonitors({{QStringLiteral("left"), tavrik::kLeft, true}, {QStringLiteral("right"), tavrik::kRight, false}}))
        return 1;
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    tavrik::ds::useControlStyle();
    return tavrik::test::runGuiTests(argc, argv, *session);
}
