// The one HTTP transport's methods and its streamed PUT, against the local
// HTTPS test server.
#include "common/Cancellation.h"
#include "platform/net/HttpExchange.h"
#include "support/HttpsTestServer.h"

#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrik {
namespace {

using test::HttpsTestServer;

class HttpExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = HttpsTestServer::start([](const HttpsTestServer::Request&) { return HttpsTestServer::Response{200, {}, "done", {}}; });
        if (!m_server)
            GTEST_SKIP() << HttpsTestServer::skipReason().toStdString();
    }

    HttpExchange::Request request(const QByteArray& method, const QByteArray& body = {}) const
    {
        HttpExchange::Request request;
        request.method = method;
        request.url = m_server->url(QStringLiteral("/thing"));
        request.body = body;
        request.caFile = QFile::encodeName(m_server->caFile());
        return request;
    }

    std::unique_ptr<HttpsTestServer> m_server;
};

TEST_F(HttpExchangeTest, EachMethodGoesOutWithItsBody)
{
    const struct {
        QByteArray method;
        QByteArray body;
    } cases[] = {{"GET", {}},   {"POST", "{}"}, {"POST", {}}, {"PATCH", R"({"a":1})"}, {"PUT", "bytes"}, {"DELETE", R"({"e":"x"})"},
                 {"DELETE", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method.constData());
        const HttpExchange::Response response = HttpExchange::perform(request(c.method, c.body));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, "done");
        const HttpsTestServer::Request seen = m_server->requests().last();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.body, c.body);
        if (c.method != "GET" && !c.body.isEmpty()) {
            EXPECT_EQ(seen.headers.value("content-length"), QByteArray::number(c.body.size()));
        }
    }
}

TEST_F(HttpExchangeTest, AStreamedPutSendsTheFileFromItsStartEveryTime)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    QByteArray content;
    for (int i = 0; i < 300'000; ++i)
        content.append(char('a' + i % 26));
    file.write(content);
    file.flush(); // the descriptor now sits at the end: the exchange must not care

    HttpExchange::Request put = request("PUT");
    put.headers.append("Content-Type: video/mp4");
    put.bodyDescriptor = file.handle();
    put.bodySize = content.size();
    std::vector<std::pair<qint64, qint64>> progress;
    put.uploadProgress = [&](qint64 sent, qint64 total) { progress.emplace_back(sent, total); };

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        progress.clear();
        EXPECT_EQ(HttpExchange::perform(put).status, 200);
        const HttpsTestServer::Request seen = m_server->requests().last();
        EXPECT_EQ(seen.method, "PUT");
        EXPECT_EQ(seen.headers.value("content-type"), "video/mp4");
        EXPECT_TRUE(seen.body == content);
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), std::make_pair(qint64(content.size()), qint64(content.size())));
    }

    // A file shorter than announced ends the exchange instead of sending less.
    put.bodySize = content.size() + 10;
    EXPECT_THROW(HttpExchange::perform(put), HttpExchange::TransportError);
    // Cancelled from the progress callback: the transfer stops.
    put.bodySize = content.size();
    Cancellation cancel;
    put.cancel = cancel;
    put.uploadProgress = [&](qint64, qint64) { cancel.cancel(); };
    EXPECT_THROW(HttpExchange::perform(put), CancelledError);
}

} // namespace
} // namespace tavrik
