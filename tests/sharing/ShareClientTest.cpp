// The sharing client against a local HTTPS server standing in for the
// sharing site (https://127.0.0.1:<port>) and its upload storage (the same
// server reached as "localhost"); 127.0.0.2 is a host nobody allowed.
#include "common/Clock.h"
#include "common/Json.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "sharing/ShareClient.h"
#include "sharing/ShareError.h"
#include "sharing/ShareService.h"
#include "sharing/TavrikAccount.h"
#include "storage/KeychainKey.h"
#include "support/HttpsTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tavrik {
namespace {

using Server = test::HttpsTestServer;
using nlohmann::json;

Server::Response answerWith(int status, const QByteArray& body, QList<std::pair<QByteArray, QByteArray>> headers = {})
{
    headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    return {status, std::move(headers), body, {}};
}

json parsed(const QByteArray& body)
{
    return Json::parse(std::string_view(body.constData(), std::size_t(body.size()))).value_or(json("not JSON"));
}

// "" when `call` succeeds; else the failure as a line: the sentence and the
// flags of a ShareError, or "unreadable answer".
std::string failureOf(const std::function<void()>& call)
{
    try {
        call();
        return "";
    } catch (const ShareError& error) {
        std::string line = error.message().toStdString();
        if (error.limitReached())
            line += " +limit";
        if (error.notConnected())
            line += " +notConnected";
        if (error.forgetsAccount())
            line += " +forgets";
        return line;
    } catch (const ShareAnswerError&) {
        return "unreadable answer";
    }
}

const std::string kConnectFirst = ShareError::kConnectFirst.toStdString();

class ShareClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = Server::start([this](const Server::Request& request) {
            std::lock_guard lock(m_answerMutex);
            return m_answer ? m_answer(request) : answerWith(200, "{}");
        });
        if (!m_server)
            GTEST_SKIP() << Server::skipReason().toStdString();
        const QByteArray port = QByteArray::number(m_server->port());
        m_config.siteBase = QUrl("https://127.0.0.1:" + port);
        m_config.uploadHost = QStringLiteral("localhost");
        m_config.appVersion = QStringLiteral("3.1.0");
        m_config.caFile = QFile::encodeName(m_server->caFile());
        m_config.connectTo = {"localhost:" + port + ":127.0.0.1:" + port};
    }

    void answer(std::function<Server::Response(const Server::Request&)> handler)
    {
        std::lock_guard lock(m_answerMutex);
        m_answer = std::move(handler);
    }
    void answerAll(int status, const QByteArray& body)
    {
        answer([status, body](const Server::Request&) { return answerWith(status, body); });
    }

    ShareClient client() { return ShareClient(m_config, m_secrets, m_deviceName); }

    void storeToken(const QByteArray& bytes)
    {
        KeychainKey(m_secrets).store(SecureBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())),
                                     KeychainKey::kLibraryTokenAccount);
    }
    bool hasToken() { return KeychainKey(m_secrets).read(KeychainKey::kLibraryTokenAccount).has_value(); }

    QUrl site(const QString& path) const { return m_server->url(path); }
    QByteArray port() const { return QByteArray::number(m_server->port()); }
    QList<Server::Request> sent() const { return m_server->requests(); }

    // A file of `size` bytes whose every 4 KiB block differs, so a block sent
    // twice or out of place shows.
    QString recording(qint64 size, const QString& name = QStringLiteral("movie.mp4"))
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, '\0');
        for (qint64 at = 0; at < size; at += block.size()) {
            for (qsizetype i = 0; i < block.size(); i += 4096) {
                const qint64 index = (at + i) / 4096;
                std::memcpy(block.data() + i, &index, sizeof index);
            }
            file.write(block.constData(), std::min<qint64>(block.size(), size - at));
        }
        return path;
    }

    SecretStoreMemory m_secrets;
    ShareClient::Config m_config;
    std::function<QString()> m_deviceName = [] { return QStringLiteral("desk"); };
    QTemporaryDir m_files;
    std::unique_ptr<Server> m_server;
    std::mutex m_answerMutex;
    std::function<Server::Response(const Server::Request&)> m_answer;
};

TEST_F(ShareClientTest, StatusDecidesTheAnswerOrTheFailure)
{
    storeToken("tok");
    const struct {
        int status;
        QByteArray body;
        bool authorised;
        std::string failure;
    } cases[] = {
        {200, R"({"a":1})", true, ""},
        {202, R"({"a":1})", true, ""},
        {204, "", true, "unreadable answer"},
        {200, "not json", false, "unreadable answer"},
        {402, R"({"error":"Your library is full."})", true, "Your library is full. +limit"},
        {402, "", true, "The library did not answer (402). +limit"},
        {500, R"({"error":5})", true, "The library did not answer (500)."},
        {500, R"({"error":{"text":"x"}})", true, "The library did not answer (500)."},
        {404, R"(["error"])", true, "The library did not answer (404)."},
        {401, R"({"error":"Signed out."})", true, "Signed out. +notConnected +forgets"},
        {401, "", false, "The library did not answer (401). +notConnected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        answerAll(c.status, c.body);
        json answer;
        EXPECT_EQ(failureOf([&] { answer = client().request(site("/api/app/me"), "GET", std::nullopt, c.authorised); }), c.failure);
        if (c.failure.empty()) {
            EXPECT_EQ(answer, parsed(c.body));
        }
    }
}

TEST_F(ShareClientTest, RequestsCarryTokenAgentAndJsonOnlyWhereDue)
{
    storeToken("tok-1");
    client().request(site("/a"), "GET", std::nullopt, true);
    client().request(site("/b"), "POST", json::object(), false);
    client().request(site("/c"), "PATCH", json{{"k", "v"}}, true);

    const QList<Server::Request> requests = sent();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers.value("authorization"), "Bearer tok-1");
    EXPECT_EQ(requests[0].headers.value("user-agent"), "Tavrik/3.1.0");
    EXPECT_FALSE(requests[0].headers.contains("content-type"));
    EXPECT_TRUE(requests[0].body.isEmpty());
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_FALSE(requests[1].headers.contains("authorization"));
    EXPECT_EQ(requests[1].headers.value("content-type"), "application/json");
    EXPECT_EQ(requests[1].body, "{}");
    EXPECT_EQ(requests[2].method, "PATCH");
    EXPECT_EQ(requests[2].body, R"({"k":"v"})");
}

TEST_F(ShareClientTest, AddressesOffTheAllowedHostsAreNeverContacted)
{
    storeToken("tok");
    const QString portText = QString::number(m_server->port());
    for (const QString& address : {"http://127.0.0.1:" + portText + "/api/app/me", "https://127.0.0.2:" + portText + "/api/app/me",
                                   QStringLiteral("https://www.localhost/x"), QStringLiteral("https:///x")}) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(failureOf([&] { client().request(QUrl(address), "GET", std::nullopt, true); }), ShareError::kBlockedHost.toStdString());
    }
    m_config.siteBase = QUrl("https://127.0.0.1:" + port() + "/path");
    EXPECT_EQ(failureOf([&] { client().request(site("/api/app/me"), "GET", std::nullopt, false); }),
              ShareError::kBlockedHost.toStdString());
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(ShareClientTest, OnlyAReadableCleanTokenIsSent)
{
    const struct {
        std::optional<QByteArray> token;
        bool readFails;
        std::string failure;
    } cases[] = {
        {std::nullopt, false, kConnectFirst + " +notConnected +forgets"},
        {QByteArray("abc\r\nX-Other: 1"), false, kConnectFirst + " +notConnected +forgets"},
        {QByteArray("\xff\xfe"), false, kConnectFirst + " +notConnected +forgets"},
        // A locked keyring says nothing about the account: it is kept.
        {QByteArray("tok"), true, kConnectFirst + " +notConnected"},
    };
    for (const auto& c : cases) {
        KeychainKey(m_secrets).remove(KeychainKey::kLibraryTokenAccount);
        if (c.token)
            storeToken(*c.token);
        if (c.readFails)
            m_secrets.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(1));
        EXPECT_EQ(failureOf([&] { client().item("a1"); }), c.failure);
    }
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(ShareClientTest, RedirectsAreFollowedOnlyToAllowedHttpsHosts)
{
    storeToken("tok");
    const QByteArray foreign = "https://127.0.0.2:" + port() + "/x";
    const QByteArray plain = "http://127.0.0.1:" + port() + "/x";
    const QByteArray uploadHost = "https://localhost:" + port() + "/landed";
    answer([&](const Server::Request& request) {
        const QByteArray path = request.path;
        if (path == "/landed")
            return answerWith(200, R"({"landed":true})");
        const int status = path.startsWith("/303") ? 303 : path.startsWith("/307") ? 307 : 302;
        const QByteArray target = path.endsWith("foreign") ? foreign
            : path.endsWith("plain")                       ? plain
            : path.endsWith("upload")                      ? uploadHost
            : path.endsWith("loop")                        ? QByteArray("/302-loop")
                                                           : QByteArray("/landed");
        return answerWith(status, "", {{"Location", target}});
    });

    const auto outcome = [&](const char* path, const QByteArray& method) {
        return failureOf([&] {
            client().request(site(path), method, method == "GET" ? std::nullopt : std::optional(json{{"k", 1}}), true);
        });
    };
    EXPECT_EQ(outcome("/302-foreign", "GET"), "The library did not answer (302).");
    EXPECT_EQ(outcome("/302-plain", "GET"), "The library did not answer (302).");
    EXPECT_EQ(sent().size(), 2);

    // To the upload host: followed, but the token stays with the site.
    EXPECT_EQ(outcome("/302-upload", "GET"), "");
    QList<Server::Request> requests = sent();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[3].headers.value("host"), "localhost:" + port());
    EXPECT_FALSE(requests[3].headers.contains("authorization"));

    EXPECT_EQ(outcome("/307-same", "POST"), "");
    EXPECT_EQ(outcome("/303-same", "POST"), "");
    EXPECT_EQ(outcome("/302-same", "POST"), "");
    requests = sent();
    ASSERT_EQ(requests.size(), 10);
    EXPECT_EQ(requests[5].method, "POST");
    EXPECT_EQ(requests[5].body, R"({"k":1})");
    EXPECT_EQ(requests[5].headers.value("authorization"), "Bearer tok");
    for (const int hop : {7, 9}) {
        EXPECT_EQ(requests[hop].method, "GET");
        EXPECT_TRUE(requests[hop].body.isEmpty());
        EXPECT_FALSE(requests[hop].headers.contains("content-type"));
    }

    // At most ten hops; then the redirect is the answer.
    EXPECT_EQ(outcome("/302-loop", "GET"), "The library did not answer (302).");
    EXPECT_EQ(sent().size(), 10 + 11);
}

TEST_F(ShareClientTest, EachEndpointSendsItsRequestAndReadsItsAnswer)
{
    storeToken("tok");
    share::MeetingContent content;
    content.startedAt = "2026-03-04T09:15:00Z";
    content.durationMinutes = 30;
    const struct {
        const char* name;
        std::function<QString(const ShareClient&)> call;
        QByteArray answer;
        const char* method;
        const char* path;
        const char* body; // nullptr: none
        bool authorised;
        QString result;
    } cases[] = {
        {"item",
         [](const ShareClient& c) {
             const share::Item item = c.item("a1");
             return item.title + ' ' + QString::number(item.views);
         },
         R"({"slug":"a1","title":"Demo","visibility":"people","url":"u","views":7,"invites":[]})", "GET", "/api/share/a1", nullptr, true,
         "Demo 7"},
        {"account", [](const ShareClient& c) { return c.account().email; }, R"({"email":"me@x.y"})", "GET", "/api/app/me", nullptr, true,
         "me@x.y"},
        {"setVisibility", [](const ShareClient& c) { return c.setVisibility(share::Visibility::link, "a1"), QString(); }, R"({"ok":true})",
         "PATCH", "/api/share/a1", R"({"visibility":"link"})", true, ""},
        {"invite",
         [](const ShareClient& c) {
             return c.invite({"a@b.c", "d@e.f"}, "Look", "a1").value(0).email;
         },
         R"({"invites":[{"email":"a@b.c","viewed":false}]})", "POST", "/api/share/a1/invites",
         R"({"emails":["a@b.c","d@e.f"],"message":"Look"})", true, "a@b.c"},
        {"removeInvite", [](const ShareClient& c) { return QString::number(c.removeInvite("a@b.c", "a1").size()); }, R"({"invites":[]})",
         "DELETE", "/api/share/a1/invites", R"({"email":"a@b.c"})", true, "0"},
        {"deleteItem", [](const ShareClient& c) { return c.deleteItem("a-1_B"), QString(); }, "{}", "DELETE", "/api/share/a-1_B", nullptr,
         true, ""},
        {"createMeetingPage", [&content](const ShareClient& c) { return c.createMeetingPage("Standup", content).slug; },
         R"({"slug":"m1","url":"u"})", "POST", "/api/share",
         R"({"kind":"meeting","title":"Standup","content":{"startedAt":"2026-03-04T09:15:00Z","durationMinutes":30,"decisions":[],"actionItems":[]}})",
         true, "m1"},
        {"rename", [](const ShareClient& c) { return c.rename("a1", "New"), QString(); }, "{}", "PATCH", "/api/share/a1",
         R"({"title":"New"})", true, ""},
        {"startLink", [](const ShareClient& c) { return c.startLink().code; }, R"({"code":"ABCDEFGH","pollToken":"p1","url":"u"})", "POST",
         "/api/app/link/start", R"({"deviceName":"desk"})", false, "ABCDEFGH"},
        {"pollLink",
         [](const ShareClient& c) {
             const auto r = c.pollLink("p1");
             return r ? r->token + ' ' + r->email : QString("none");
         },
         R"({"token":"t9","email":"me@x.y"})", "POST", "/api/app/link/poll", R"({"pollToken":"p1"})", false, "t9 me@x.y"},
        {"unlink", [](const ShareClient& c) { return c.unlink(), QString(); }, "null", "POST", "/api/app/unlink", "{}", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerAll(200, c.answer);
        const qsizetype before = sent().size();
        EXPECT_EQ(c.call(client()), c.result);
        const QList<Server::Request> requests = sent();
        ASSERT_EQ(requests.size(), before + 1);
        const Server::Request& request = requests.last();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.headers.contains("authorization"), c.authorised);
        if (c.body) {
            EXPECT_EQ(parsed(request.body), json::parse(c.body));
        } else {
            EXPECT_TRUE(request.body.isEmpty());
        }
    }
}

TEST_F(ShareClientTest, EndpointEdgeCases)
{
    storeToken("tok");
    // Only the exact "Not found." means already deleted.
    for (const auto& [error, failure] :
         std::vector<std::pair<QByteArray, std::string>>{{"Not found.", ""}, {"not found.", "not found."}, {"Not found", "Not found"}}) {
        answerAll(404, R"({"error":")" + error + R"("})");
        EXPECT_EQ(failureOf([&] { client().deleteItem("a1"); }), failure);
    }

    // A slug that is not one never becomes part of a path.
    const qsizetype before = sent().size();
    for (const QString& slug :
         {QStringLiteral("../api/app/unlink"), QString(), QStringLiteral("a/b"), QStringLiteral("a%2F"), QStringLiteral("caf\u00e9")}) {
        EXPECT_EQ(failureOf([&] { client().deleteItem(slug); }), ShareError::kInvalidSlug.toStdString());
        EXPECT_EQ(failureOf([&] { client().item(slug); }), ShareError::kInvalidSlug.toStdString());
    }
    EXPECT_EQ(sent().size(), before);

    // A computer without a name is "Computer".
    for (const auto& name : std::vector<std::function<QString()>>{{}, [] { return QString(); }}) {
        m_deviceName = name;
        answerAll(200, R"({"code":"c","pollToken":"p","url":"u"})");
        client().startLink();
        EXPECT_EQ(parsed(sent().last().body), json::parse(R"({"deviceName":"Computer"})"));
    }
    answerAll(200, R"({"pending":true})");
    EXPECT_FALSE(client().pollLink("p"));

    // Unlink never fails: not with an error answer, and without a token it sends nothing.
    answerAll(500, "");
    EXPECT_NO_THROW(client().unlink());
    const qsizetype sentBefore = sent().size();
    KeychainKey(m_secrets).remove(KeychainKey::kLibraryTokenAccount);
    EXPECT_NO_THROW(client().unlink());
    EXPECT_EQ(sent().size(), sentBefore);
}

TEST_F(ShareClientTest, AnUploadStreamsTheFileThenCompletesTheItem)
{
    storeToken("tok");
    const qint64 size = 50 * 1024 * 1024;
    const QString file = recording(size);
    const QByteArray uploadUrl = "https://localhost:" + port() + "/store/v1?sig=abc";
    answer([&](const Server::Request& request) {
        if (request.method == "POST")
            return answerWith(200, R"({"slug":"v1","url":"https://127.0.0.1/r/v1","uploadUrl":")" + uploadUrl + R"("})");
        return answerWith(200, request.method == "PUT" ? "" : R"({"ok":true})");
    });
    std::vector<double> fractions;
    const share::Created created = client().uploadRecording(file, "Demo", 12.5, [&](double f) { fractions.push_back(f); });
    EXPECT_EQ(created, (share::Created{"v1", "https://127.0.0.1/r/v1", QString(uploadUrl)}));

    const QList<Server::Request> requests = sent();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/share");
    EXPECT_EQ(parsed(requests[0].body), (json{{"kind", "video"}, {"title", "Demo"}, {"sizeBytes", size}, {"durationSeconds", 12.5}}));
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].path, "/store/v1?sig=abc");
    EXPECT_EQ(requests[1].headers.value("host"), "localhost:" + port());
    EXPECT_EQ(requests[1].headers.value("content-type"), "video/mp4");
    EXPECT_EQ(requests[1].headers.value("user-agent"), "Tavrik/3.1.0");
    EXPECT_FALSE(requests[1].headers.contains("authorization"));
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_TRUE(requests[1].body == original.readAll()) << "the stored bytes differ from the file";
    EXPECT_EQ(requests[2].method, "PATCH");
    EXPECT_EQ(requests[2].path, "/api/share/v1");
    EXPECT_EQ(parsed(requests[2].body), json::parse(R"({"complete":true})"));

    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GT(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST_F(ShareClientTest, AFailedUploadSaysWhyAndCleansUpOnlyAfterTheTransfer)
{
    storeToken("tok");
    const QString file = recording(1000);
    const QByteArray goodUpload = R"(,"uploadUrl":"https://localhost:)" + port() + R"(/store/v1")";
    const struct {
        const char* name;
        int createStatus;
        QByteArray created; // the creation answer's extra keys
        int storeStatus;
        int completeStatus;
        std::string failure;
        QList<QByteArray> requests; // "METHOD path"
    } cases[] = {
        {"storage answers 201",
         200,
         goodUpload,
         201,
         200,
         ShareError::kUploadUnfinished.toStdString(),
         {"POST /api/share", "PUT /store/v1", "DELETE /api/share/v1"}},
        {"storage and deletion fail",
         200,
         goodUpload,
         500,
         500,
         ShareError::kUploadUnfinished.toStdString(),
         {"POST /api/share", "PUT /store/v1", "DELETE /api/share/v1"}},
        {"no upload address", 200, "", 200, 200, ShareError::kNoUploadAddress.toStdString(), {"POST /api/share"}},
        {"a foreign upload address",
         200,
         R"(,"uploadUrl":"https://127.0.0.2:)" + port() + R"(/store/v1")",
         200,
         200,
         ShareError::kNoUploadAddress.toStdString(),
         {"POST /api/share"}},
        {"a plain upload address",
         200,
         R"(,"uploadUrl":"http://localhost:)" + port() + R"(/store/v1")",
         200,
         200,
         ShareError::kNoUploadAddress.toStdString(),
         {"POST /api/share"}},
        {"a full library", 402, R"(,"error":"The library is full.")", 200, 200, "The library is full. +limit", {"POST /api/share"}},
        {"completion fails",
         200,
         goodUpload,
         200,
         500,
         "The library did not answer (500).",
         {"POST /api/share", "PUT /store/v1", "PATCH /api/share/v1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer([&](const Server::Request& request) {
            if (request.method == "POST")
                return answerWith(c.createStatus, R"({"slug":"v1","url":"u")" + c.created + "}");
            if (request.method == "PUT")
                return answerWith(c.storeStatus, "");
            return answerWith(c.completeStatus, c.completeStatus == 200 ? "{}" : "");
        });
        const qsizetype before = sent().size();
        EXPECT_EQ(failureOf([&] { client().uploadRecording(file, "Demo", 1, {}); }), c.failure);
        QList<QByteArray> seen;
        for (const Server::Request& request : sent().mid(before))
            seen.append(request.method + ' ' + request.path);
        EXPECT_EQ(seen, c.requests);
    }

    // Nothing to send: not a byte goes out.
    const qsizetype before = sent().size();
    const QString empty = recording(0, QStringLiteral("empty.mp4"));
    for (const QString& path : {empty, m_files.filePath("missing.mp4"), m_files.path()})
        EXPECT_EQ(failureOf([&] { client().uploadRecording(path, "Demo", 1, {}); }), ShareError::kRecordingEmpty.toStdString());
    EXPECT_EQ(sent().size(), before);
}

// Runs the event loop until `done` holds; the work runs on the pool.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST_F(ShareClientTest, TheServiceForgetsTheAccountBeforeReportingA401)
{
    QSettings store(m_files.filePath("settings.ini"), QSettings::IniFormat);
    store.setValue("libraryAccountEmail", "me@x.y");
    storeToken("tok");
    ManualClock clock;
    ShareService service(m_config, {&m_secrets, &store, &clock, nullptr, m_deviceName, {}});
    ASSERT_TRUE(service.account().linked());

    // A link endpoint's 401 is about the attempt, not the account.
    answerAll(401, "");
    std::optional<ShareResult<share::LinkStart>> started;
    service.perform<share::LinkStart>([](const ShareClient& c, const Cancellation& cancel) { return c.startLink(cancel); },
                                      [&](ShareResult<share::LinkStart> result) { started = std::move(result); });
    ASSERT_TRUE(waitFor([&] { return started.has_value(); }));
    EXPECT_TRUE(started->failure.notConnected);
    EXPECT_TRUE(service.account().linked());
    EXPECT_TRUE(hasToken());

    answerAll(401, R"({"error":"Signed out."})");
    std::optional<ShareResult<share::Item>> read;
    bool linkedWhenReported = true;
    service.item("a1", [&](ShareResult<share::Item> result) {
        linkedWhenReported = service.account().linked();
        read = std::move(result);
    });
    ASSERT_TRUE(waitFor([&] { return read.has_value(); }));
    EXPECT_EQ(read->failure.message, "Signed out.");
    EXPECT_TRUE(read->failure.notConnected);
    EXPECT_FALSE(linkedWhenReported);
    EXPECT_FALSE(hasToken());
    EXPECT_FALSE(store.contains("libraryAccountEmail"));

    const qsizetype before = sent().size();
    std::optional<ShareResult<ShareDone>> renamed;
    service.rename("a1", "x", [&](ShareResult<ShareDone> result) { renamed = std::move(result); });
    ASSERT_TRUE(waitFor([&] { return renamed.has_value(); }));
    EXPECT_EQ(renamed->failure.message, ShareError::kConnectFirst);
    EXPECT_EQ(sent().size(), before);
}

} // namespace
} // namespace tavrik
