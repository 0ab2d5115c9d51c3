// "GET /v1/context/project" and "GET /v1/errors" asked with curl over the
// loopback interface of a running server, over a real store.
#include "api/ReportRoutes.h"

#include "api/LocalAPIServer.h"
#include "common/EventBus.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/ErrorStore.h"
#include "database/Records.h"
#include "insights/ErrorMemory.h"
#include "insights/ProjectContext.h"
#include "support/CurlJSON.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

class ReportRoutesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
        if (m_curl.isEmpty())
            GTEST_SKIP() << "curl is not installed";
        ASSERT_TRUE(m_dir.isValid());
        m_database = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), std::nullopt);
        APIRouter::Providers providers;
        providers.database = [db = m_database] { return db; };
        auto router = std::make_shared<APIRouter>(SecureBytes(reinterpret_cast<const std::uint8_t*>("t0k"), 3), providers, m_clock);
        router->addRoute(ReportRoutes::projectContextRoute());
        router->addRoute(ReportRoutes::errorsRoute());
        m_server = std::make_unique<LocalAPIServer>(router, m_dir.path(), m_bus, m_clock);
        // Away from the real port and from the other server tests' ports
        // (27370 and 27470 onwards), so tests running side by side do not meet.
        m_server->start(27570);
    }

    std::int64_t store(qint64 secondsAgo, const char* bundleID, const char* title, const char* url = nullptr)
    {
        CaptureRecord record;
        record.capturedAt = m_clock.now().addSecs(-secondsAgo);
        record.bundleID = QString::fromLatin1(bundleID);
        record.appName = record.bundleID == u"kitty" ? QStringLiteral("kitty") : QStringLiteral("Firefox");
        record.windowTitle = QString::fromLatin1(title);
        if (url)
            record.url = QString::fromLatin1(url);
        record.text = QStringLiteral("text");
        return m_database->captures().insertCapture({record}).first();
    }

    void seeError(const QString& line, qint64 secondsAgo, std::int64_t captureID)
    {
        m_database->errors().recordError(ErrorMemory::signature(line), line, QStringLiteral("kitty"), QStringLiteral("kitty"),
                                         m_clock.now().addSecs(-secondsAgo), captureID);
    }

    // Status and parsed body; the query items' values are percent-encoded.
    std::pair<int, nlohmann::json> get(const QString& path, const QStringList& items = {})
    {
        QStringList encoded;
        for (const QString& item : items) {
            const qsizetype equals = item.indexOf(u'=');
            encoded << item.left(equals + 1) + QString::fromLatin1(QUrl::toPercentEncoding(item.mid(equals + 1)));
        }
        const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->port()).arg(path)
            + (encoded.isEmpty() ? QString() : QLatin1Char('?') + encoded.join(u'&'));
        return test::curlJSON(m_curl, QStringLiteral("GET"), url, QStringLiteral("t0k"));
    }

    QString m_curl;
    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime(QDate(2025, 12, 12), QTime(18, 0), Qt::UTC)};
    EventBus m_bus;
    std::shared_ptr<Database> m_database;
    std::unique_ptr<LocalAPIServer> m_server;
};

TEST_F(ReportRoutesTest, ProjectContextNeedsAPathAndAnswersTheProjectObject)
{
    for (const QStringList& items : {QStringList{}, QStringList{QStringLiteral("path=")}}) {
        const auto [status, body] = get(QStringLiteral("/v1/context/project"), items);
        EXPECT_EQ(status, 400);
        EXPECT_EQ(body, nlohmann::json({{"error", "path is required."}}));
    }

    store(600, "kitty", "~/src/tavrik: make");
    store(540, "firefox", "QTimer Class", "https://doc.qt.io/qt-6/qtimer.html");
    store(500, "kitty", "~/src/tavrik: make");
    const auto [status, body] =
        get(QStringLiteral("/v1/context/project"), {QStringLiteral("path=/home/a/src/tavrik"), QStringLiteral("days=abc")});
    ASSERT_EQ(status, 200);
    const ProjectContext expected = ProjectContext::build(QStringLiteral("/home/a/src/tavrik"), 7, m_clock.now(), *m_database);
    EXPECT_EQ(body, ReportRoutes::projectJSON(expected));
    EXPECT_EQ(body["project"], "tavrik");
    EXPECT_EQ(body["minutes"], 2); // 60 s and 30 s; the page 40 s
    EXPECT_EQ(body["windows"], nlohmann::json::parse(R"([{"app":"kitty","minutes":2,"title":"~/src/tavrik: make"}])"));
    EXPECT_EQ(body["pages"], nlohmann::json::parse(R"([{"minutes":1,"site":"doc.qt.io","title":"QTimer Class"}])"));
    EXPECT_FALSE(body.contains("since"));
    EXPECT_FALSE(body.contains("lastWorked"));
}

TEST_F(ReportRoutesTest, ErrorsAreFoundBySignatureElseByText)
{
    const std::int64_t first = store(4000, "kitty", "~/src/app");
    store(3950, "firefox", "Cannot read properties - Stack Overflow", "https://stackoverflow.com/q/1");
    const std::int64_t fix = store(3900, "kitty", "~/src/app");
    seeError(QStringLiteral("TypeError: x is undefined at 0x1f3a"), 4000, first);
    m_database->errors().markErrorsFixed(m_clock.now().addSecs(-3900), fix, QStringLiteral("kitty"));
    seeError(QStringLiteral("Error: cannot open /srv/y.txt (code 13)"), 100, first);

    // An error line inside a longer text finds the stored error of the same signature.
    auto [status, body] =
        get(QStringLiteral("/v1/errors"),
            {QStringLiteral("q=my page broke:\nTypeError: x is undefined at 0xdead\nwhat now?"), QStringLiteral("limit=50")});
    ASSERT_EQ(status, 200);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0]["message"], "TypeError: x is undefined at 0x1f3a");
    EXPECT_EQ(body[0]["open"], false);
    EXPECT_EQ(body[0]["fixed"], "2025-12-12T16:55:00Z");
    ASSERT_EQ(body[0]["stepsBeforeFix"].size(), 2u);
    EXPECT_EQ(body[0]["stepsBeforeFix"][1]["url"], "https://stackoverflow.com/q/1");

    // No signature matches: a text search over the query's first six words.
    std::tie(status, body) = get(QStringLiteral("/v1/errors"), {QStringLiteral("q=cannot open")});
    ASSERT_EQ(status, 200);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0]["message"], "Error: cannot open /srv/y.txt (code 13)");
    EXPECT_EQ(body[0]["open"], true);
    EXPECT_FALSE(body[0].contains("fixed"));
    EXPECT_FALSE(body[0].contains("stepsBeforeFix"));

    // An empty query lists the latest errors, at most ten whatever the limit.
    for (int i = 0; i < 12; ++i)
        seeError(QStringLiteral("Error: case %1 broke").arg(QChar(u'a' + i)), 50, first);
    std::tie(status, body) = get(QStringLiteral("/v1/errors"), {QStringLiteral("limit=50")});
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body.size(), 10u);
}

} // namespace
} // namespace tavrik
