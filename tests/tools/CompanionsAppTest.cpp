// The two companions against the real `tavrik` program: a private X display,
// a temporary data folder seeded with memories, and a private D-Bus session
// with an unlocked keyring (the KEYRING wrapper).
#include "api/LocalAPIConfig.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "insights/Commitments.h"
#include "models/OllamaClient.h"
#include "platform/autostart/AutostartEntry.h"
#include "support/AppProcess.h"
#include "support/HttpsTestServer.h"
#include "support/ScriptedOllama.h"
#include "support/XvfbSession.h"
#include "tools/AppCompanions.h"
#include "tools/ChildProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

namespace tavrik {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using test::rpc;
using test::toolCall;
using test::waitUntil;

class CompanionsAppTest : public test::RealAppTest {
protected:
    void SetUp() override
    {
        test::RealAppTest::SetUp();
        m_environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    }

    std::string configPath() const { return LocalAPIConfig::path(dataRoot()).toStdString(); }

    // Keys in the keyring and a store holding three memories, as an earlier
    // run would have left them.
    void seedStore()
    {
        const std::unique_ptr<Database> database = test::openAppStore(dataRoot());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<CaptureRecord> records;
        const std::pair<const char*, const char*> texts[] = {
            {"Budget 2027.ods", "quarterly budget review: travel line over by 12%"},
            {"Roadmap", "launch plan for the offline search"},
            {"Inbox", "lunch on Thursday with Ana"},
        };
        int minutes = 30;
        for (const auto& [title, text] : texts) {
            CaptureRecord record;
            record.capturedAt = now.addSecs(-60 * minutes);
            minutes -= 10;
            record.bundleID = QStringLiteral("org.gnome.TextEditor");
            record.appName = QStringLiteral("Text Editor");
            record.windowTitle = QString::fromUtf8(title);
            record.text = QString::fromUtf8(text);
            record.source = TextSource::accessibility;
            records << record;
        }
        database->captures().insertCapture(records);
    }

    // A summarised meeting, saved the way the program saves one: its
    // decisions, action items and requests become commitments.
    void seedMeeting()
    {
        const std::unique_ptr<Database> database = test::openAppStore(dataRoot());
        database->meetings().setCommitmentsRecorder(
            [](Connection& writer, std::int64_t meetingID, const QString& title, const QDateTime& madeAt, const QStringList& decisions,
               const QStringList& promises,
               const QStringList& requests) { Commitments::record(writer, meetingID, title, madeAt, decisions, promises, requests); });
        const std::int64_t meeting =
            database->meetings().insertMeeting(QDateTime::currentDateTimeUtc().addSecs(-7200), QStringLiteral("en"));
        database->meetings().saveMeetingSummary(
            meeting, QStringLiteral("Budget sync"), QStringLiteral("The travel line is over."), QStringLiteral("Freeze travel bookings"),
            QStringLiteral("Ana — send the revised budget — 2030-01-15"), QStringLiteral("Export the report to CSV"));
    }

    test::RunResult cli(const std::vector<std::string>& args, const std::string& config = {})
    {
        return test::runProgram(TAVRIK_CLI_PATH, args, {"TAVRIK_API_CONFIG=" + (config.empty() ? configPath() : config)},
                                m_folder.path().toStdString());
    }

    std::vector<json> mcp(const std::vector<json>& messages)
    {
        return test::mcpReplies(TAVRIK_MCP_PATH, configPath(), m_folder.path().toStdString(), messages);
    }

    std::unique_ptr<QProcess> openTextWindow(const QString& title, const QString& text)
    {
        auto window = std::make_unique<QProcess>();
        window->setProcessEnvironment(m_environment);
        window->start(QStringLiteral(TAVRIK_TEXT_WINDOW_PATH), {QStringLiteral("--title"), title, text});
        EXPECT_TRUE(waitUntil([&] { return window->readAllStandardOutput().contains("ready"); }, 20s));
        return window;
    }
};

TEST_F(CompanionsAppTest, CommandLineAndMcpServerReadTheRunningApplication)
{
    seedStore();
    writeSettings("isRecordingEnabled=true\ndidCompleteOnboarding=true\nlocalAPIEnabled=true\naiScreenAccess=true\n");
    test::AppProcess app(m_environment);
    // Started as at login, so no home window covers the screen the test reads.
    ASSERT_TRUE(app.start(QStringLiteral(TAVRIK_APP_PATH), {QString::fromLatin1(AutostartEntry::kAutostartArgument)}));
    ASSERT_TRUE(waitUntil([&] { return LocalAPIConfig::readTrusted(dataRoot()).has_value(); }, 60s)) << app.log().toStdString();

    // The command line.
    test::RunResult r = cli({"search", "budget"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Budget 2027.ods"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("travel line"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Roadmap"), std::string::npos) << r.out;

    r = cli({"search", "launch plan", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json found = json::parse(r.out);
    ASSERT_TRUE(found.is_array()) << r.out;
    ASSERT_EQ(found.size(), 1u) << r.out;
    EXPECT_EQ(found[0].at("title"), "Roadmap");
    const std::int64_t roadmapID = found[0].at("id").get<std::int64_t>();

    r = cli({"recent"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Inbox"), std::string::npos) << r.out;
    r = cli({"apps"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Text Editor"), std::string::npos) << r.out;
    r = cli({"stats"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(r.out.empty());
    r = cli({"health", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json::parse(r.out).at("ok"), true) << r.out;

    // `watch` prints the moments the running program stores.
    QProcess watch;
    QProcessEnvironment watchEnvironment;
    watchEnvironment.insert(QStringLiteral("TAVRIK_API_CONFIG"), QString::fromStdString(configPath()));
    watchEnvironment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    watch.setProcessEnvironment(watchEnvironment);
    watch.start(QStringLiteral(TAVRIK_CLI_PATH), {QStringLiteral("watch"), QStringLiteral("--types"), QStringLiteral("screen")});
    ASSERT_TRUE(waitUntil([&] { return watch.readAllStandardError().contains("Watching Tavrik"); }, 20s));
    const auto window = openTextWindow(QStringLiteral("Launch checklist"), QStringLiteral("Ship the offline search on Monday"));
    // The banner comes before the stream is open, so a moment stored right
    // after it may be missed: the window's text changes every few seconds,
    // each change a new moment, until one is printed.
    QByteArray watched;
    QElapsedTimer sinceChange;
    sinceChange.start();
    int changes = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            watched += watch.readAllStandardOutput();
            if (sinceChange.elapsed() > 4000) {
                window->write(QStringLiteral("text Ship the offline search on Monday, take %1\n").arg(++changes).toUtf8());
                sinceChange.restart();
            }
            return watched.contains("Launch checklist");
        },
        90s))
        << watched.constData() << app.log().toStdString();

    // The MCP server.
    const std::vector<json> replies =
        mcp({rpc(1, "initialize", {{"protocolVersion", "2025-06-18"}}), rpc(2, "tools/list"),
             toolCall(3, "search_memory", {{"query", "budget"}}), toolCall(4, "get_memory", {{"id", "1; DROP TABLE capture"}}),
             toolCall(5, "get_memory", {{"id", roadmapID}})});
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(replies[0].at("result").at("protocolVersion"), "2025-06-18");
    EXPECT_EQ(replies[1].at("result").at("tools").size(), 26u);
    const std::string searched = replies[2].at("result").at("content").at(0).at("text");
    EXPECT_NE(searched.find("Budget 2027.ods"), std::string::npos) << searched;
    EXPECT_TRUE(replies[3].at("result").at("isError").get<bool>());
    const std::string memory = replies[4].at("result").at("content").at(0).at("text");
    EXPECT_NE(memory.find("launch plan for the offline search"), std::string::npos) << memory;

    // The screen tools read the fixture window's text off the live screen.
    const json listed = mcp({toolCall(1, "list_windows", json::object())}).at(0);
    const json windows = json::parse(listed.at("result").at("content").at(0).at("text").get<std::string>());
    std::string appName;
    for (const json& shown : windows.at("windows")) {
        if (shown.at("title") == "Launch checklist")
            appName = shown.at("app");
    }
    ASSERT_FALSE(appName.empty()) << windows.dump();
    const json read = mcp({toolCall(1, "read_screen", {{"app", appName}, {"title", "Launch checklist"}})}).at(0);
    EXPECT_FALSE(read.at("result").at("isError").get<bool>()) << read.dump();
    EXPECT_NE(read.dump().find("offline search"), std::string::npos) << read.dump();

    // A moment of the live screen comes back as a picture while its segment
    // is still being written.
    r = cli({"search", "offline search Monday", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::int64_t liveID = 0;
    for (const json& hit : json::parse(r.out)) {
        if (hit.at("title") == "Launch checklist")
            liveID = hit.at("id").get<std::int64_t>();
    }
    ASSERT_NE(liveID, 0) << r.out;
    const json liveFrame = mcp({toolCall(1, "get_frame", {{"id", liveID}})}).at(0);
    EXPECT_EQ(liveFrame.at("result").at("content").at(0).at("type"), "image") << liveFrame.dump();

    // Quitting closes the stream and takes api.json along.
    ASSERT_TRUE(app.terminate());
    // waitForFinished() answers false for a process that already ended.
    EXPECT_TRUE(waitUntil([&] { return watch.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(watch.exitCode(), 1);
    EXPECT_TRUE(watch.readAllStandardError().contains("Tavrik closed the stream."));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(configPath())));
    r = cli({"health"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("local API is off"), std::string::npos) << r.err;

    // After quit the segment is finished and sealed; the next run reads the
    // same moment from the sealed file.
    test::AppProcess again(m_environment);
    ASSERT_TRUE(again.start(QStringLiteral(TAVRIK_APP_PATH)));
    ASSERT_TRUE(waitUntil([&] { return LocalAPIConfig::readTrusted(dataRoot()).has_value(); }, 60s)) << again.log().toStdString();
    const json frame = mcp({toolCall(1, "get_frame", {{"id", liveID}})}).at(0);
    EXPECT_EQ(frame.at("result").at("content").at(0).at("type"), "image") << frame.dump();
    EXPECT_TRUE(again.terminate());
}

// The program answers with the user's Ollama server, here a scripted one on
// the port the program's client always uses.
TEST_F(CompanionsAppTest, AskAndOpenLoopsAnswerThroughTheRunningApplication)
{
    const std::string answer = "The travel line is over by 12% [1].";
    const auto ollama = test::startScriptedOllama(answer, OllamaClient::kPort);
    if (!ollama)
        GTEST_SKIP() << test::HttpsTestServer::skipReason().toStdString();

    seedStore();
    seedMeeting();
    writeSettings(
        "isRecordingEnabled=false\ndidCompleteOnboarding=true\nlocalAPIEnabled=true\nmodelBackend=ollama\nollamaModel=scripted\n");
    test::AppProcess app(m_environment);
    ASSERT_TRUE(app.start(QStringLiteral(TAVRIK_APP_PATH)));
    ASSERT_TRUE(waitUntil([&] { return LocalAPIConfig::readTrusted(dataRoot()).has_value(); }, 60s)) << app.log().toStdString();
    // The program asks the server for its models once the choice is read.
    ASSERT_TRUE(waitUntil(
        [&] {
            const test::RunResult health = cli({"health", "--json"});
            const json reply = json::parse(health.out, nullptr, false);
            return reply.is_object() && reply.value("onDeviceModel", false);
        },
        30s))
        << app.log().toStdString();

    const std::string question = "How far over budget is the travel line?";
    test::RunResult r = cli({"ask", question});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind(answer + "\n\nSources:\n  1. ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Budget 2027.ods"), std::string::npos) << r.out;

    // The chosen model, with the stored moment in the prompt.
    bool prompted = false;
    for (const test::HttpsTestServer::Request& request : ollama->requests()) {
        if (request.path != "/api/chat" || !request.body.contains("How far over budget"))
            continue;
        const json body = json::parse(request.body.toStdString());
        EXPECT_EQ(body.at("model"), "scripted");
        EXPECT_NE(body.at("messages").at(1).at("content").get<std::string>().find("travel line over by 12%"), std::string::npos);
        prompted = true;
    }
    EXPECT_TRUE(prompted);

    const std::vector<json> replies = mcp({rpc(1, "initialize", {{"protocolVersion", "2025-06-18"}}),
                                           toolCall(2, "ask_tavrik", {{"question", question}}), toolCall(3, "open_loops", json::object()),
                                           toolCall(4, "open_loops", {{"kind", "promise"}, {"open", true}, {"query", "ana"}})});
    ASSERT_EQ(replies.size(), 4u);
    const json asked = test::toolContent(replies[1]);
    EXPECT_EQ(asked.at("answer"), answer);
    ASSERT_FALSE(asked.at("memories").empty()) << asked.dump();
    EXPECT_EQ(asked.at("memories").at(0).at("title"), "Budget 2027.ods");

    std::vector<std::string> texts;
    for (const json& commitment : test::toolContent(replies[2]))
        texts.push_back(commitment.at("text"));
    EXPECT_EQ(texts, (std::vector<std::string>{"Freeze travel bookings", "send the revised budget", "Export the report to CSV"}));
    const json promises = test::toolContent(replies[3]);
    ASSERT_EQ(promises.size(), 1u) << promises.dump();
    EXPECT_EQ(promises[0].at("owner"), "Ana");
    EXPECT_EQ(promises[0].at("meeting"), "Budget sync");
    EXPECT_EQ(promises[0].at("due").get<std::string>().rfind("2030-01-1", 0), 0u) << promises[0].dump();
    EXPECT_TRUE(app.terminate());
}

} // namespace
} // namespace tavrik
