#include "api/LocalAPIConfig.h"
#include "api/LocalAPIServer.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "database/SqlConsole.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace tavrik;

namespace {

// Each reading of monotonic time is a second later, so a statement's time
// limit passes within a few steps of the progress handler.
class RacingClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    MonotonicTime monotonicNow() const override { return MonotonicTime(std::chrono::seconds(++m_ticks)); }
    TimerHandle schedule(Duration, Callback, Duration) override { return {}; }
    TimerHandle scheduleRepeating(Duration, Callback, Duration) override { return {}; }

private:
    mutable std::atomic<long long> m_ticks{0};
};

// Monotonic time that stands still until released, then jumps an hour; counts
// its readings, so a test sees when a statement has started.
class GateClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    MonotonicTime monotonicNow() const override
    {
        ++m_reads;
        return MonotonicTime(m_released ? std::chrono::hours(2) : std::chrono::hours(1));
    }
    TimerHandle schedule(Duration, Callback, Duration) override { return {}; }
    TimerHandle scheduleRepeating(Duration, Callback, Duration) override { return {}; }

    int reads() const { return m_reads; }
    void release() { m_released = true; }

private:
    mutable std::atomic<int> m_reads{0};
    std::atomic<bool> m_released{false};
};

// A blocking loopback client on a plain descriptor, for what QTcpSocket cannot
// do: shut down only its sending side, or hold a connection without a word.
class RawClient {
public:
    explicit RawClient(int port)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const timeval timeout{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void send(const QByteArray& bytes) { EXPECT_EQ(::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size()); }
    void finishSending() { ::shutdown(m_fd, SHUT_WR); }
    // Everything until the server closes (or ten seconds of silence).
    QByteArray readToEnd()
    {
        QByteArray got;
        char buffer[65536];
        for (ssize_t n; (n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0;)
            got.append(buffer, n);
        return got;
    }
    QByteArray readUntil(const QByteArray& marker)
    {
        QByteArray got;
        char buffer[4096];
        for (ssize_t n; !got.contains(marker) && (n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0;)
            got.append(buffer, n);
        return got;
    }
    // Whether anything (bytes or the end) arrives within `ms`.
    bool stirs(int ms)
    {
        pollfd item{m_fd, POLLIN, 0};
        return ::poll(&item, 1, ms) > 0;
    }

private:
    int m_fd;
};

class LocalAPIServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_database = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_qs), std::nullopt);
        m_token = LocalAPIConfig::makeToken();
        m_tokenText = QByteArray(reinterpret_cast<const char*>(m_token.data()), qsizetype(m_token.size()));
    }

    std::unique_ptr<LocalAPIServer> startServer(bool storageOpen = true, const Clock* routerClock = nullptr,
                                                LocalAPIServer::Limits limits = {}, const std::function<void(APIRouter&)>& addRoutes = {})
    {
        APIRouter::Providers providers;
        std::shared_ptr<Database> database = storageOpen ? m_database : nullptr;
        providers.database = [database] { return database; };
        auto router = std::make_shared<APIRouter>(m_token, providers, routerClock ? *routerClock : m_clock);
        if (addRoutes)
            addRoutes(*router);
        auto server = std::make_unique<LocalAPIServer>(router, m_dir.path(), m_bus, m_clock, limits);
        server->start(m_basePort);
        return server;
    }

    // Sends the pieces one write at a time and reads until the server closes.
    QByteArray exchange(const QList<QByteArray>& pieces, int port)
    {
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_qs, quint16(port));
        EXPECT_TRUE(socket.waitForConnected(5000));
        for (const QByteArray& piece : pieces) {
            socket.write(piece);
            socket.waitForBytesWritten(5000);
        }
        QByteArray reply;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            reply += socket.readAll();
        reply += socket.readAll();
        return reply;
    }

    QByteArray get(const QByteArray& target, int port, bool withToken = true)
    {
        QByteArray head = "GET " + target + " HTTP/1.1\r\n";
        if (withToken)
            head += "Authorization: Bearer " + m_tokenText + "\r\n";
        return exchange({head + "\r\n"}, port);
    }

    QByteArray post(const QByteArray& target, const QByteArray& body, int port)
    {
        return exchange({"POST " + target + " HTTP/1.1\r\nAuthorization: Bearer " + m_tokenText
                         + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body},
                        port);
    }

    static QByteArray bodyOf(const QByteArray& reply) { return reply.mid(reply.indexOf("\r\n\r\n") + 4); }

    QByteArray sqlRequest(const QByteArray& body) const
    {
        return "POST /v1/sql HTTP/1.1\r\nAuthorization: Bearer " + m_tokenText + "\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body;
    }
    QByteArray healthRequest() const { return "GET /v1/health HTTP/1.1\r\nAuthorization: Bearer " + m_tokenText + "\r\n\r\n"; }

    // Until the server has taken a connection: the first one starts its
    // deadline sweeps.
    void awaitSweeps()
    {
        for (int i = 0; i < 5000 && m_clock.pendingTimerCount() == 0; ++i)
            QThread::msleep(1);
        ASSERT_EQ(m_clock.pendingTimerCount(), 1u);
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_database;
    SecureBytes m_token;
    QByteArray m_tokenText;
    EventBus m_bus;
    ManualClock m_clock;
    // Away from the real 17370 so a running application does not interfere.
    int m_basePort = 27370;
};

} // namespace

TEST_F(LocalAPIServerTest, FallsBackToTheNextPortAndWritesPrivateConfig)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, quint16(m_basePort)));
    auto server = startServer();
    EXPECT_EQ(server->port(), m_basePort + 1);

    const QString path = LocalAPIConfig::path(m_dir.path());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const auto config = LocalAPIConfig::readTrusted(m_dir.path());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->port, m_basePort + 1);
    EXPECT_TRUE(config->token == m_token);

    server->stop();
    EXPECT_FALSE(QFile::exists(path));
    server->stop(); // twice is harmless
}

TEST_F(LocalAPIServerTest, LeftoverConfigIsTrustedOnlyWhenPrivate)
{
    LocalAPIConfig::write(m_dir.path(), 17370, m_token);
    EXPECT_TRUE(LocalAPIConfig::readTrusted(m_dir.path()));
    const QByteArray path = QFile::encodeName(LocalAPIConfig::path(m_dir.path()));
    ASSERT_EQ(::chmod(path.constData(), 0640), 0);
    EXPECT_FALSE(LocalAPIConfig::readTrusted(m_dir.path()));

    // A link planted in its place is not followed.
    QFile::remove(QString::fromUtf8(path));
    QFile target(m_dir.filePath(u"elsewhere.json"_qs));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("{\"port\":1,\"token\":\"" + m_tokenText + "\"}");
    target.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    target.close();
    ASSERT_EQ(::symlink(QFile::encodeName(target.fileName()).constData(), path.constData()), 0);
    EXPECT_FALSE(LocalAPIConfig::readTrusted(m_dir.path()));
}

TEST_F(LocalAPIServerTest, StopLeavesANewerServersConfigAlone)
{
    auto server = startServer();
    const SecureBytes newer = LocalAPIConfig::makeToken();
    LocalAPIConfig::write(m_dir.path(), server->port() + 5, newer);
    server->stop();
    const auto config = LocalAPIConfig::readTrusted(m_dir.path());
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->token == newer);
}

TEST_F(LocalAPIServerTest, ChecksTokenThenStorageThenPath)
{
    {
        auto closed = startServer(false);
        EXPECT_TRUE(get("/nowhere", closed->port(), false).startsWith("HTTP/1.1 401 Unauthorized\r\n"));
        EXPECT_EQ(bodyOf(get("/nowhere", closed->port())), R"({"error":"Storage is not open."})");
        EXPECT_EQ(bodyOf(get("/v1/health", closed->port())), R"({"error":"Storage is not open."})");
    }
    auto server = startServer();
    const int port = server->port();
    EXPECT_EQ(get("/api/v1/health", port), APIResponse::error(u"Unknown route."_qs, 404).httpData());
    EXPECT_EQ(bodyOf(get("/v1/health/", port)), R"({"api":1,"ok":true,"onDeviceModel":false,"recording":false})");
    EXPECT_TRUE(get("/v1/health?token=" + m_tokenText, port, false).startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(
        exchange({"GET /v1/health HTTP/1.1\r\nAuthorization: bearer " + m_tokenText + "\r\n\r\n"}, port).startsWith("HTTP/1.1 401"));
    // An encoded slash does not reach another route.
    EXPECT_EQ(bodyOf(get("/v1/memories/1%2Fextra", port)), R"({"error":"No such memory."})");
}

TEST_F(LocalAPIServerTest, ReadsRequestsInPiecesUpToOneMebibyte)
{
    auto server = startServer();
    const int port = server->port();
    QList<QByteArray> pieces;
    const QByteArray request = "GET /v1/health HTTP/1.1\r\nAuthorization: Bearer " + m_tokenText + "\r\n\r\n";
    for (qsizetype i = 0; i < request.size(); i += 3)
        pieces.append(request.mid(i, 3));
    EXPECT_TRUE(exchange(pieces, port).startsWith("HTTP/1.1 200 OK\r\n"));

    const QByteArray head = "POST /v1/nothing HTTP/1.1\r\nAuthorization: Bearer " + m_tokenText + "\r\nContent-Length: ";
    auto sized = [&](qsizetype total) {
        const qsizetype bodySize = total - head.size() - 4 - 7; // 7 digits of length
        return head + QByteArray::number(bodySize).rightJustified(7, '0') + "\r\n\r\n" + QByteArray(bodySize, 'x');
    };
    EXPECT_EQ(sized(LocalAPIServer::kMaxRequestBytes).size(), LocalAPIServer::kMaxRequestBytes);
    EXPECT_EQ(bodyOf(exchange({sized(LocalAPIServer::kMaxRequestBytes)}, port)), R"({"error":"Unknown route."})");
    EXPECT_EQ(bodyOf(exchange({sized(LocalAPIServer::kMaxRequestBytes + 1)}, port)), R"({"error":"Request too large."})");
}

TEST_F(LocalAPIServerTest, LimitsBelowOneTakeTheDefault)
{
    QList<CaptureRecord> records;
    for (int i = 0; i < 60; ++i) {
        CaptureRecord record;
        record.capturedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i, Qt::UTC);
        record.bundleID = u"org.example.editor"_qs;
        record.appName = u"Editor"_qs;
        record.windowTitle = u"notes/today"_qs;
        record.text = u"line %1"_qs.arg(i);
        records.append(record);
    }
    m_database->captures().insertCapture(records);
    auto server = startServer();
    for (const QByteArray limit : {"-1", "0", "abc", ""}) {
        SCOPED_TRACE(limit.constData());
        const auto json = nlohmann::json::parse(bodyOf(get("/v1/recent?limit=" + limit, server->port())).toStdString());
        EXPECT_EQ(json.size(), 50u);
    }
    const auto first = nlohmann::json::parse(bodyOf(get("/v1/recent?limit=1", server->port())).toStdString());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["title"], "notes/today");
    EXPECT_EQ(first[0]["kind"], "screen");
    EXPECT_EQ(first[0]["at"], "2023-11-14T22:14:19Z");
}

TEST_F(LocalAPIServerTest, SqlRefusesWritesAndAttachAndStopsRunaways)
{
    RacingClock racing;
    auto server = startServer(true, &racing);
    const int port = server->port();
    const QByteArray select = post("/v1/sql", R"({"sql":"SELECT 1 AS one, 3.0 AS r, NULL AS n","limit":5.0})", port);
    EXPECT_EQ(bodyOf(select), R"({"columns":["one","r","n"],"rows":[["1","3.0","NULL"]],"truncated":false})");

    EXPECT_TRUE(post("/v1/sql", R"J({"sql":"INSERT INTO profileNote(text, source, createdAt) VALUES ('x','y','z')"})J", port)
                    .startsWith("HTTP/1.1 500"));
    EXPECT_EQ(m_database->history().profileNotes().size(), 0);
    const QString attached = m_dir.filePath(u"stolen.db"_qs);
    EXPECT_TRUE(post("/v1/sql", "{\"sql\":\"ATTACH DATABASE '" + attached.toUtf8() + "' AS x\"}", port).startsWith("HTTP/1.1 500"));
    EXPECT_FALSE(QFile::exists(attached));
    EXPECT_TRUE(post("/v1/sql", R"({"sql":"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c"})", port)
                    .startsWith("HTTP/1.1 500"));
    EXPECT_EQ(bodyOf(post("/v1/sql", R"({"query":"SELECT 1"})", port)), QByteArray(R"({"error":"Body must be {\"sql\": \"SELECT …\"}."})"));
}

TEST_F(LocalAPIServerTest, StreamsFramesKeepAliveAndRefusesTheNinth)
{
    auto server = startServer();
    const int port = server->port();
    auto openStream = [&](QTcpSocket& socket, const QByteArray& target) {
        socket.connectToHost(u"127.0.0.1"_qs, quint16(port));
        EXPECT_TRUE(socket.waitForConnected(5000));
        socket.write("GET " + target + " HTTP/1.1\r\n\r\n");
        QByteArray got;
        while (!got.contains("\n\n") && !got.contains("}") && socket.waitForReadyRead(5000))
            got += socket.readAll();
        return got;
    };
    auto readUntil = [](QTcpSocket& socket, const QByteArray& marker) {
        QByteArray got;
        while (!got.contains(marker) && socket.waitForReadyRead(5000))
            got += socket.readAll();
        return got;
    };

    std::vector<std::unique_ptr<QTcpSocket>> streams;
    for (int i = 0; i < EventBus::kMaxSubscribers; ++i) {
        streams.push_back(std::make_unique<QTcpSocket>());
        const QByteArray opening = openStream(*streams.back(), "/v1/stream?types=screen&token=" + m_tokenText);
        EXPECT_TRUE(opening.endsWith(": connected; events: screen\n\n")) << opening.constData();
    }
    QTcpSocket ninth;
    const QByteArray refused = openStream(ninth, "/v1/stream?token=" + m_tokenText);
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_TRUE(refused.endsWith(R"({"error":"Too many live streams are open (at most 8)."})"));

    EventBus::ScreenCapture capture;
    capture.id = 7;
    capture.capturedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    capture.appName = u"Editor"_qs;
    capture.bundleID = u"org.example.editor"_qs;
    capture.source = u"ax"_qs;
    capture.text = u"a/b\nc"_qs;
    capture.title = u"T"_qs;
    m_bus.publish(EventBus::Kind::screen, EventBus::screenPayload(capture));
    const QByteArray frame = "event: screen\ndata: "
                             R"({"app":"Editor","at":"2023-11-14T22:13:20Z","bundleID":"org.example.editor","id":7,)"
                             R"("source":"ax","text":"a\/b\nc","title":"T","url":null})"
                             "\n\n";
    EXPECT_EQ(readUntil(*streams.front(), "\n\n"), frame);

    m_clock.advance(std::chrono::milliseconds(14'999));
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(readUntil(*streams.front(), "\n\n"), ": keep-alive\n\n");

    // A closed stream frees its place.
    streams.front()->disconnectFromHost();
    streams.front().reset();
    QByteArray reopened;
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpSocket socket;
        reopened = openStream(socket, "/v1/stream?types=agent&token=" + m_tokenText);
        if (reopened.startsWith("HTTP/1.1 200")) {
            socket.abort();
            break;
        }
        QThread::msleep(20);
    }
    EXPECT_TRUE(reopened.startsWith("HTTP/1.1 200 OK\r\n"));

    server->stop();
    EXPECT_FALSE(m_bus.hasSubscribers(EventBus::Kind::screen));
}

TEST_F(LocalAPIServerTest, AnswersCurl)
{
    const QString curl = QStandardPaths::findExecutable(u"curl"_qs);
    if (curl.isEmpty())
        GTEST_SKIP() << "curl is not installed";
    auto server = startServer();
    QProcess process;
    process.start(curl,
                  {u"-s"_qs, u"-i"_qs, u"-H"_qs, u"Authorization: Bearer "_qs + QString::fromLatin1(m_tokenText),
                   u"http://127.0.0.1:%1/v1/stats"_qs.arg(server->port())});
    ASSERT_TRUE(process.waitForFinished(10'000));
    const QByteArray out = process.readAllStandardOutput();
    EXPECT_TRUE(out.startsWith("HTTP/1.1 200 OK\r\n")) << out.constData();
    EXPECT_TRUE(out.endsWith(R"({"databaseBytes":)") || out.contains(R"("memories":0,"oldest":null,"segmentBytes":0})"));
}

TEST_F(LocalAPIServerTest, HalfClosedClientsGetTheirWholeReply)
{
    m_basePort = 27670;
    auto server = startServer();
    struct Case {
        const char* name;
        QByteArray request;
        QByteArray reply;
    };
    const Case cases[] = {
        {"health", healthRequest(), R"({"api":1,"ok":true,"onDeviceModel":false,"recording":false})"},
        {"no token", "GET /v1/stats HTTP/1.1\r\n\r\n", APIResponse::error(APIRouter::kUnauthorized, 401).body},
        {"console", sqlRequest(R"({"sql":"SELECT 7 AS seven"})"), R"({"columns":["seven"],"rows":[["7"]],"truncated":false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rounds: whether the end of the request or the reply comes first varies.
        for (int round = 0; round < 10; ++round) {
            RawClient client(server->port());
            client.send(c.request);
            client.finishSending();
            EXPECT_EQ(bodyOf(client.readToEnd()), c.reply);
        }
    }
}

TEST_F(LocalAPIServerTest, SecondStatementIsRefusedAtOnceWhileOneRuns)
{
    m_basePort = 27680;
    GateClock gate;
    auto server = startServer(true, &gate);
    const int port = server->port();
    RawClient endless(port);
    endless.send(sqlRequest(R"({"sql":"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c"})"));
    // Its deadline is read once, then every progress check reads the clock.
    for (int i = 0; i < 5000 && gate.reads() < 2; ++i)
        QThread::msleep(1);
    ASSERT_GE(gate.reads(), 2);

    const QByteArray refused = post("/v1/sql", R"({"sql":"SELECT 1"})", port);
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 503 Service Unavailable\r\n")) << refused.constData();
    EXPECT_EQ(bodyOf(refused), R"({"error":"Another SQL statement is running; try again when it finishes."})");
    EXPECT_TRUE(get("/v1/health", port).startsWith("HTTP/1.1 200 OK\r\n"));

    gate.release();
    EXPECT_EQ(bodyOf(endless.readToEnd()), R"({"error":"The statement ran longer than 10 seconds and was stopped."})");
    EXPECT_TRUE(post("/v1/sql", R"({"sql":"SELECT 1"})", port).startsWith("HTTP/1.1 200 OK\r\n"));
}

TEST_F(LocalAPIServerTest, HeavyRoutesNeverHoldUpTheQuickOnes)
{
    m_basePort = 27690;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int waiting = 0;
    auto server = startServer(true, nullptr, {}, [&](APIRouter& router) {
        router.addRoute([&](const APIRouter::RouteContext& context) -> std::optional<APIResponse> {
            if (context.components.size() != 3 || context.components[1] != u"screen")
                return std::nullopt;
            std::unique_lock lock(mutex);
            ++waiting;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
            return APIResponse::json({{"waited", true}});
        });
    });
    // More screen waits than there are threads for them, and then some.
    std::vector<std::unique_ptr<RawClient>> waits;
    for (int i = 0; i < 20; ++i) {
        waits.push_back(std::make_unique<RawClient>(server->port()));
        waits.back()->send("GET /v1/screen/wait HTTP/1.1\r\nAuthorization: Bearer " + m_tokenText + "\r\n\r\n");
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return waiting >= LocalAPIServer::Limits().heavyThreads; }));
    }
    EXPECT_TRUE(get("/v1/health", server->port()).startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(get("/v1/recent", server->port()).startsWith("HTTP/1.1 200 OK\r\n"));
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    for (const auto& wait : waits)
        EXPECT_EQ(bodyOf(wait->readToEnd()), R"({"waited":true})");
}

TEST_F(LocalAPIServerTest, IdleConnectionsGiveWayAndPastTheCapOfBusyOnesIsRefused)
{
    m_basePort = 27700;
    LocalAPIServer::Limits limits;
    limits.maxConnections = 4;
    auto server = startServer(true, nullptr, limits);
    const int port = server->port();

    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < limits.maxConnections; ++i)
        idle.push_back(std::make_unique<RawClient>(port));
    // The cap is held by connections that never said a word (taken before the
    // next, in order): the oldest of them makes way, and health answers.
    EXPECT_TRUE(get("/v1/health", port).startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(idle.front()->readToEnd(), QByteArray());

    // Streams keep their places; with every place busy a newcomer is refused.
    std::vector<std::unique_ptr<RawClient>> streams;
    for (int i = 0; i < limits.maxConnections; ++i) {
        streams.push_back(std::make_unique<RawClient>(port));
        streams.back()->send("GET /v1/stream?token=" + m_tokenText + " HTTP/1.1\r\n\r\n");
        EXPECT_TRUE(streams.back()->readUntil("\n\n").endsWith("\n\n"));
    }
    // Refused before a word is read: the reply comes unasked.
    RawClient refused(port);
    const QByteArray reply = refused.readToEnd();
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 503 Service Unavailable\r\n")) << reply.constData();
    EXPECT_EQ(bodyOf(reply), R"({"error":"Too many connections are open; try again shortly."})");
}

TEST_F(LocalAPIServerTest, UnfinishedRequestIsClosedAtItsDeadline)
{
    m_basePort = 27710;
    auto server = startServer();
    RawClient client(server->port());
    client.send("GET /v1/health HTTP/1.1\r\nAuthoriz");
    awaitSweeps();
    m_clock.advance(LocalAPIServer::Limits().requestDeadline - std::chrono::milliseconds(1));
    EXPECT_FALSE(client.stirs(50));
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(client.readToEnd(), QByteArray());
}

TEST_F(LocalAPIServerTest, ConsoleReplyStopsAtItsByteCapAndSaysSo)
{
    m_basePort = 27720;
    auto server = startServer();
    // Twenty rows of a mebibyte each.
    const QByteArray reply = post(
        "/v1/sql",
        R"({"sql":"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 20) SELECT hex(zeroblob(524288)) FROM c","limit":2000})",
        server->port());
    ASSERT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n"));
    const auto json = nlohmann::json::parse(bodyOf(reply).toStdString());
    EXPECT_EQ(json["truncated"], true);
    EXPECT_GE(json["rows"].size(), 1u);
    EXPECT_LT(json["rows"].size(), 20u);
    EXPECT_LE(bodyOf(reply).size(), SqlConsole::kMaxResultBytes);
}
