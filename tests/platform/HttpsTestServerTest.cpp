// The shared HTTPS test server, as a libcurl client sees it: it is trusted
// only through its own certificate, answers from its handler, records what
// it was asked, and can hold a body back until the test lets it go.
#include "support/HttpsTestServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <thread>

namespace tavrik {
namespace {

using test::HttpsTestServer;

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    QByteArray body;
};

Fetched fetch(const QUrl& url, const QString& caFile, const QByteArray& postBody = {})
{
    Fetched result;
    CURL* curl = curl_easy_init();
    const QByteArray address = url.toEncoded();
    const QByteArray ca = caFile.toLocal8Bit();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    if (!postBody.isNull())
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody.constData());
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* target) {
            static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
            return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    result.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);
    return result;
}

TEST(HttpsTestServerTest, AnswersTrustedClientsAndRecordsTheirRequests)
{
    auto server = HttpsTestServer::start([](const HttpsTestServer::Request& request) {
        return HttpsTestServer::Response{request.path == "/hello" ? 200 : 404, {{"X-Test", "yes"}}, "body of " + request.path, {}};
    });
    if (!server)
        GTEST_SKIP() << HttpsTestServer::skipReason().toStdString();

    const Fetched hello = fetch(server->url(QStringLiteral("/hello")), server->caFile(), "ping");
    EXPECT_EQ(hello.code, CURLE_OK);
    EXPECT_EQ(hello.status, 200);
    EXPECT_EQ(hello.body, "body of /hello");
    EXPECT_EQ(fetch(server->url(QStringLiteral("/missing")), server->caFile()).status, 404);
    // Without its certificate the server is not trusted.
    EXPECT_EQ(fetch(server->url(QStringLiteral("/hello")), QString()).code, CURLE_PEER_FAILED_VERIFICATION);

    const QList<HttpsTestServer::Request> requests = server->requests();
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "ping");
    EXPECT_EQ(requests[0].headers.value("content-length"), "4");
}

TEST(HttpsTestServerTest, PlainHttpAndAHeldBackBody)
{
    auto server = HttpsTestServer::start(
        [](const HttpsTestServer::Request&) {
            return HttpsTestServer::Response{200, {}, "first|second", 6};
        },
        {.tls = false});
    ASSERT_TRUE(server) << HttpsTestServer::skipReason().toStdString();
    EXPECT_EQ(server->url(QStringLiteral("/x")).scheme(), QStringLiteral("http"));

    Fetched held;
    std::thread client([&] { held = fetch(server->url(QStringLiteral("/x")), QString()); });
    // The client has the first part once the request is recorded; the rest
    // comes only after resume().
    while (server->requests().isEmpty())
        std::this_thread::yield();
    server->resume();
    client.join();
    EXPECT_EQ(held.body, "first|second");
}

} // namespace
} // namespace tavrik
