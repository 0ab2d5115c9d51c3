#include "app/CrashReporter.h"

#include "app/AppSettings.h"
#include "common/Clock.h"
#include "platform/crash/CrashWriterLinux.h"
#include "platform/net/HttpPostCurl.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tavrik {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::HasSubstr;

const QString kHome = QStringLiteral("/home/ada");

QString header(const QString& bundleIDMember = QStringLiteral("\"bundleID\":\"com.tavrik.Tavrik\","))
{
    return QStringLiteral("{") + bundleIDMember
        + QStringLiteral(
               "\"app_version\":\"1.0\",\"build_version\":\"7\",\"os_version\":\"Debian 12\",\"timestamp\":\"2025-12-06 05:46:40 +0000\"}\n");
}

QByteArray report(const json& body, const QString& bundleIDMember = QStringLiteral("\"bundleID\":\"com.tavrik.Tavrik\","))
{
    return (header(bundleIDMember) + QString::fromStdString(body.dump())).toUtf8();
}

json bodyWithThreads(json threads, json faultingThread = 0)
{
    return {{"procName", "Tavrik"},
            {"exception", {{"type", "SEGV_MAPERR"}, {"signal", "SIGSEGV"}}},
            {"termination", {{"indicator", "Segmentation fault at 0x0"}}},
            {"usedImages", json::array({{{"name", "tavrik"}}, {{"name", "libc.so.6"}}})},
            {"faultingThread", faultingThread},
            {"threads", std::move(threads)}};
}

json threadOf(const std::string& symbol, int count = 1)
{
    json frames = json::array();
    for (int i = 0; i < count; ++i)
        frames.push_back({{"imageIndex", 0}, {"symbol", symbol}});
    return {{"frames", frames}};
}

// --- The writer, in a child that really crashes ---------------------------

struct CrashCase {
    const char* mode;
    int signal;
    const char* exception;
    const char* reason;
    const char* frame; // a frame line the report must hold
};

class CrashWriterTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashWriterTest, CrashingChildLeavesAPrivateReportTheReaderAccepts)
{
    const CrashCase& c = GetParam();
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("state/Tavrik/crashes"));
    const QByteArray folderArg = QFile::encodeName(folder);
    char* argv[] = {const_cast<char*>(TAVRIK_CRASH_CHILD_PATH), const_cast<char*>(folderArg.constData()), const_cast<char*>(c.mode),
                    nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, TAVRIK_CRASH_CHILD_PATH, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);

    struct stat folderInfo {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &folderInfo), 0);
    EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Tavrik-\\d{8}T\\d{6}Z-%1\\.crash$").arg(pid)).match(files[0].fileName()).hasMatch())
        << files[0].fileName().toStdString();
    struct stat fileInfo {};
    ASSERT_EQ(::stat(QFile::encodeName(files[0].filePath()).constData(), &fileInfo), 0);
    EXPECT_EQ(fileInfo.st_mode & 0777, 0600u);

    QFile file(files[0].filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const std::optional<CrashReporter::Summary> summary = CrashReporter::parse(text, QStringLiteral("com.tavrik.Tavrik"), kHome);
    ASSERT_TRUE(summary) << text.toStdString();
    EXPECT_EQ(summary->version, u"1.2.3");
    EXPECT_EQ(summary->build, u"45");
    EXPECT_EQ(summary->os, u"Test OS");
    EXPECT_EQ(summary->signal.toStdString(), std::string("SIG") + (c.signal == SIGSEGV ? "SEGV" : "ABRT"));
    EXPECT_EQ(summary->exception.toStdString(), c.exception);
    EXPECT_EQ(summary->reason.toStdString(), c.reason);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000$")).match(summary->crashedAt).hasMatch());
    ASSERT_FALSE(summary->frames.isEmpty());
    EXPECT_LE(summary->frames.size(), CrashReporter::kMaxFrames);
    const std::vector<std::string> frames = [&] {
        std::vector<std::string> lines;
        for (const QString& frame : summary->frames)
            lines.push_back(frame.toStdString());
        return lines;
    }();
    EXPECT_THAT(frames, Contains(c.frame)) << text.toStdString();
    // Images by file name only: the report carries no folder.
    EXPECT_THAT(text.toStdString(),
                ::testing::Not(HasSubstr(QFile::encodeName(QFileInfo(TAVRIK_CRASH_CHILD_PATH).absolutePath()).toStdString())));
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashWriterTest,
                         ::testing::Values(CrashCase{"segv", SIGSEGV, "SEGV_MAPERR", "Segmentation fault at 0x0",
                                                     "tavrik_crash_child  tavrikCrashHere"},
                                           // abort() is the last call: its return address is past the caller.
                                           CrashCase{"abort", SIGABRT, "SI_TKILL", "Aborted", "libc.so.6  abort"}));

TEST(CrashWriterFolderTest, StateHomeWhenAbsoluteElseTheHomeFallback)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const QString fallback = QDir::homePath() + QStringLiteral("/.local/state/Tavrik/crashes");
    const struct {
        const char* value;
        QString expected;
    } cases[] = {{"/srv/state", QStringLiteral("/srv/state/Tavrik/crashes")}, {"", fallback}, {"relative/state", fallback}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        qputenv("XDG_STATE_HOME", c.value);
        EXPECT_EQ(CrashWriterLinux::standardFolder(), c.expected);
    }
    qputenv("XDG_STATE_HOME", saved);
}

// --- Reading a report -----------------------------------------------------

TEST(CrashReportParseTest, OnlyThisApplicationsReportsAreAccepted)
{
    const json body = bodyWithThreads(json::array({threadOf("main")}));
    json otherProc = body;
    otherProc["procName"] = "Other";
    const struct {
        const char* name;
        QByteArray text;
        bool accepted;
    } cases[] = {
        {"same bundle id", report(body), true},
        {"other bundle id, our process name", report(body, QStringLiteral("\"bundleID\":\"org.other.App\",")), false},
        {"no bundle id, our process name", report(body, QString()), true},
        {"no bundle id, other process name", report(otherProc, QString()), false},
        {"bundle id not a text", report(body, QStringLiteral("\"bundleID\":null,")), false},
        {"one line only", header().trimmed().toUtf8(), false},
        {"body not an object", (header() + QStringLiteral("[1,2]")).toUtf8(), false},
        {"body not JSON", (header() + QStringLiteral("{\"procName\":")).toUtf8(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CrashReporter::parse(c.text, QStringLiteral("com.tavrik.Tavrik"), kHome).has_value(), c.accepted);
    }
}

TEST(CrashReportParseTest, FaultingThreadOutOfRangeUsesTheFirst)
{
    const json threads = json::array({threadOf("first"), threadOf("second")});
    const struct {
        json faulting;
        const char* expected;
    } cases[] = {{1, "tavrik  second"}, {0, "tavrik  first"}, {-1, "tavrik  first"}, {2, "tavrik  first"}, {"1", "tavrik  first"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faulting.dump());
        const auto summary = CrashReporter::parse(report(bodyWithThreads(threads, c.faulting)), QStringLiteral("com.tavrik.Tavrik"), kHome);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->frames, QStringList{QString::fromUtf8(c.expected)});
    }
}

TEST(CrashReportParseTest, FieldsAreFilledAndCut)
{
    json body = bodyWithThreads(json::array({threadOf("main", 55)}));
    body["termination"]["indicator"] = std::string(500, 'r');
    const auto summary = CrashReporter::parse(report(body), QStringLiteral("com.tavrik.Tavrik"), kHome);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->frames.size(), 40);
    EXPECT_EQ(summary->reason, QString(200, u'r'));
    EXPECT_EQ(summary->version, u"1.0");
    EXPECT_EQ(summary->build, u"7");
    EXPECT_EQ(summary->os, u"Debian 12");
    EXPECT_EQ(summary->exception, u"SEGV_MAPERR");
    EXPECT_EQ(summary->signal, u"SIGSEGV");
    EXPECT_EQ(summary->crashedAt, u"2025-12-06 05:46:40 +0000");

    const auto bare = CrashReporter::parse(report(json{{"procName", "Tavrik"}}), QStringLiteral("com.tavrik.Tavrik"), kHome);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->frames.isEmpty());
    EXPECT_TRUE(bare->exception.isEmpty());
    EXPECT_TRUE(bare->reason.isEmpty());
}

TEST(CrashReportParseTest, FrameLines)
{
    const json images = json::array({{{"name", "tavrik"}}, {{"name", "/home/ada/lib/libx.so"}}, {{"other", 1}}});
    const struct {
        const char* name;
        json frame;
        std::string expected;
    } cases[] = {
        {"symbol", {{"imageIndex", 0}, {"symbol", "main"}}, "tavrik  main"},
        {"line breaks become spaces", {{"imageIndex", 0}, {"symbol", "a\nb"}}, "tavrik  a b"},
        {"home path withheld", {{"imageIndex", 0}, {"symbol", "f(/home/ada/notes.txt)"}}, "tavrik  (symbol withheld)"},
        {"another user's folder kept", {{"imageIndex", 0}, {"symbol", "/home/adam/x"}}, "tavrik  /home/adam/x"},
        {"long symbol cut", {{"imageIndex", 0}, {"symbol", std::string(400, 's')}}, "tavrik  " + std::string(300, 's')},
        {"no symbol", {{"imageIndex", 0}, {"imageOffset", 4660}}, "tavrik  +4660"},
        {"no symbol, no offset", {{"imageIndex", 0}}, "tavrik  +0"},
        {"image in home", {{"imageIndex", 1}, {"symbol", "g"}}, "~/lib/libx.so  g"},
        {"image without name", {{"imageIndex", 2}, {"symbol", "g"}}, "?  g"},
        {"index past the list", {{"imageIndex", 3}, {"symbol", "g"}}, "?  g"},
        {"negative index", {{"imageIndex", -1}, {"symbol", "g"}}, "?  g"},
        {"index not a number", {{"imageIndex", "0"}, {"symbol", "g"}}, "?  g"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CrashReporter::frameLine(c.frame, images, kHome).toStdString(), c.expected);
    }
}

TEST(CrashReportSummaryTest, JsonForms)
{
    const CrashReporter::Summary summary{"1.0", "7", "Debian 12", "SEGV_MAPERR", "SIGSEGV", "bad/ptr", {"tavrik  main", "?  +0"}, "now"};
    EXPECT_EQ(summary.toJson().toStdString(),
              R"({"version":"1.0","build":"7","os":"Debian 12","exception":"SEGV_MAPERR","signal":"SIGSEGV","reason":"bad\/ptr",)"
              R"("frames":["tavrik  main","?  +0"],"crashedAt":"now"})");
    const std::string display = summary.toDisplayJson().toStdString();
    EXPECT_THAT(display, HasSubstr("\"reason\": \"bad/ptr\""));
    EXPECT_LT(display.find("\"build\""), display.find("\"crashedAt\""));
    EXPECT_LT(display.find("\"crashedAt\""), display.find("\"exception\""));
    EXPECT_EQ(CrashReporter::Summary::fromJson(summary.toJson()), summary);
    EXPECT_EQ(CrashReporter::Summary::fromJson(summary.toDisplayJson()), summary);
    EXPECT_FALSE(CrashReporter::Summary::fromJson(R"({"version":"1.0"})"));
}

// --- The offer at the next launch -----------------------------------------

class CrashOfferTest : public ::testing::Test {
protected:
    CrashOfferTest()
        : m_settings(std::make_unique<QSettings>(m_temp.filePath(QStringLiteral("Tavrik.ini")), QSettings::IniFormat))
        , m_folder(m_temp.filePath(QStringLiteral("crashes")))
    {
        QDir().mkpath(m_folder);
        m_settings.setCrashReportEndpoint(QStringLiteral("https://crash.example/api/crash"));
    }

    CrashReporter reporter()
    {
        return CrashReporter(
            m_settings, m_clock, m_folder, kHome,
            [this](const CrashReporter::Offer& offer) {
                m_offers.push_back(offer);
                return m_answer;
            },
            [this](const CrashReporter::Summary& summary, const QUrl& endpoint) {
                m_uploads.push_back({summary, endpoint});
            });
    }

    // A report whose one frame names `symbol`, modified `secondsAgo` before the clock.
    void writeReport(const QString& name, const std::string& symbol, int secondsAgo,
                     const QString& bundleIDMember = QStringLiteral("\"bundleID\":\"com.tavrik.Tavrik\","))
    {
        QFile file(QDir(m_folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(report(bodyWithThreads(json::array({threadOf(symbol)})), bundleIDMember));
        ASSERT_TRUE(file.flush()); // a later flush would move the time again
        ASSERT_TRUE(file.setFileTime(m_clock.now().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    }

    QTemporaryDir m_temp;
    AppSettings m_settings;
    QString m_folder;
    ManualClock m_clock;
    bool m_answer = true;
    std::vector<CrashReporter::Offer> m_offers;
    std::vector<std::pair<CrashReporter::Summary, QUrl>> m_uploads;
};

TEST_F(CrashOfferTest, FirstLaunchOffersNothingAndStartsTheMarker)
{
    writeReport(QStringLiteral("Tavrik-old.crash"), "old", 60);
    reporter().checkForCrash();
    EXPECT_TRUE(m_offers.empty());
    EXPECT_EQ(m_settings.crashReportsCheckedAt(), m_clock.now());
}

TEST_F(CrashOfferTest, OnlyTheNewestOfThisAppsNewReportsIsOfferedAndOnlyOnce)
{
    m_settings.setCrashReportsCheckedAt(m_clock.now().addSecs(-100));
    writeReport(QStringLiteral("Tavrik-before.crash"), "before", 200);
    writeReport(QStringLiteral("Tavrik-older.crash"), "older", 50);
    writeReport(QStringLiteral("Tavrik-newer.crash"), "newer", 20);
    writeReport(QStringLiteral("Tavrik-other.crash"), "other", 5, QStringLiteral("\"bundleID\":\"org.other.App\","));
    writeReport(QStringLiteral("Tavrik-wrong.ips"), "wrong extension", 5);
    writeReport(QStringLiteral("Other-app.crash"), "wrong name", 5);
    QFile(QDir(m_folder).filePath(QStringLiteral("Tavrik-torn.crash"))).open(QIODevice::WriteOnly);

    const std::vector<CrashReporter::Report> found = reporter().newReports(QStringLiteral("com.tavrik.Tavrik"), m_clock.now());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].summary.frames, QStringList{QStringLiteral("tavrik  newer")});
    EXPECT_EQ(found[1].summary.frames, QStringList{QStringLiteral("tavrik  older")});

    reporter().checkForCrash();
    ASSERT_EQ(m_offers.size(), 1u);
    EXPECT_EQ(m_offers[0].summary.frames, QStringList{QStringLiteral("tavrik  newer")});
    EXPECT_EQ(m_offers[0].details, QString::fromUtf8(m_offers[0].summary.toDisplayJson()));
    EXPECT_EQ(m_settings.crashReportsCheckedAt(), m_clock.now().addSecs(-20));
    ASSERT_EQ(m_uploads.size(), 1u);
    EXPECT_EQ(m_uploads[0].first, m_offers[0].summary);
    EXPECT_EQ(m_uploads[0].second, QUrl(QStringLiteral("https://crash.example/api/crash")));

    m_clock.advance(std::chrono::hours(1));
    reporter().checkForCrash();
    EXPECT_EQ(m_offers.size(), 1u);
}

TEST_F(CrashOfferTest, DontSendUploadsNothingAndDoesNotAskAgain)
{
    m_settings.setCrashReportsCheckedAt(m_clock.now().addSecs(-100));
    writeReport(QStringLiteral("Tavrik-a.crash"), "a", 10);
    m_answer = false;
    reporter().checkForCrash();
    reporter().checkForCrash();
    EXPECT_EQ(m_offers.size(), 1u);
    EXPECT_TRUE(m_uploads.empty());
}

TEST_F(CrashOfferTest, WithoutAUsableEndpointNothingIsOfferedButTheReportIsPassed)
{
    m_settings.setCrashReportsCheckedAt(m_clock.now().addSecs(-100));
    writeReport(QStringLiteral("Tavrik-a.crash"), "a", 10);
    m_settings.setCrashReportEndpoint(QStringLiteral("http://crash.example/api/crash"));
    reporter().checkForCrash();
    EXPECT_TRUE(m_offers.empty());
    EXPECT_EQ(m_settings.crashReportsCheckedAt(), m_clock.now().addSecs(-10));
}

TEST(CrashEndpointTest, HttpsOrLoopbackHttpOnly)
{
    const struct {
        const char* setting;
        bool usable;
    } cases[] = {
        {"https://crash.example/api/crash", true},
        {"http://127.0.0.1:8080/api/crash", true},
        {"http://[::1]/api/crash", true},
        {"http://crash.example/api/crash", false},
        {"ftp://crash.example/api/crash", false},
        {"", false},
        {"https:///api/crash", false},
        {"https://user:pw@crash.example/api/crash", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(CrashReporter::endpoint(QString::fromUtf8(c.setting)).has_value(), c.usable);
    }
}

// --- The upload, against a loopback server ----------------------------------

// Answers every request with one canned status line and head, on its own
// thread, and keeps what it was sent.
class CannedServer {
public:
    explicit CannedServer(std::string answer)
        : m_answer(std::move(answer))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 4) != 0)
            return;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~CannedServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }

    QUrl url(const char* path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromUtf8(path))); }
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd ready{m_listener, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::string request;
            char buffer[4096];
            std::size_t headEnd = std::string::npos;
            std::size_t contentLength = 0;
            while (headEnd == std::string::npos || request.size() < headEnd + 4 + contentLength) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, std::size_t(n));
                if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
                    const std::size_t at = request.find("Content-Length: ");
                    if (at != std::string::npos && at < headEnd)
                        contentLength = std::stoul(request.substr(at + 16));
                }
            }
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            const std::string reply = m_answer + "Content-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::string m_answer;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

const CrashReporter::Summary kSummary{"1.0", "7", "Debian 12", "SEGV_MAPERR", "SIGSEGV", "at/0", {"tavrik  main"}, "now"};

TEST(CrashUploadTest, SentOnlyOn200)
{
    const struct {
        const char* answer;
        bool sent;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", true},
        {"HTTP/1.1 201 Created\r\n", false},
        {"HTTP/1.1 500 Internal Server Error\r\n", false},
        {"HTTP/1.1 302 Found\r\nLocation: /api/crash\r\n", false},
        {"HTTP/1.1 307 Temporary Redirect\r\nLocation: /elsewhere\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        CannedServer server(c.answer);
        HttpPostCurl http;
        EXPECT_EQ(CrashReporter::send(kSummary, server.url("/api/crash"), http), c.sent);
        // A redirect is the answer, not a second request.
        const std::vector<std::string> requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const std::string& request = requests[0];
        EXPECT_EQ(request.rfind("POST /api/crash HTTP/1.1\r\n", 0), 0u);
        EXPECT_THAT(request, HasSubstr("\r\nContent-Type: application/json\r\n"));
        EXPECT_THAT(request, ::testing::Not(HasSubstr("Cookie")));
        EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), kSummary.toJson().toStdString());
    }
}

TEST(CrashUploadTest, NoServerIsNotSent)
{
    quint16 port = 0;
    {
        CannedServer closed("HTTP/1.1 200 OK\r\n");
        port = quint16(closed.url("/").port());
    }
    HttpPostCurl http;
    EXPECT_FALSE(CrashReporter::send(kSummary, QUrl(QStringLiteral("http://127.0.0.1:%1/api/crash").arg(port)), http));
}

} // namespace
} // namespace tavrik
