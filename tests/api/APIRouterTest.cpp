#include "api/APIRouter.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "insights/Commitments.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrik;

namespace {

class APIRouterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_database = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_qs), std::nullopt);
        m_token = SecureBytes(reinterpret_cast<const std::uint8_t*>("t0k"), 3);
        APIRouter::Providers providers;
        providers.database = [db = m_database] { return db; };
        m_router = std::make_unique<APIRouter>(m_token, providers, m_clock);
    }

    APIResponse call(const QByteArray& method, const QByteArray& target, const QByteArray& body = {})
    {
        const auto request = APIRequest::parse(method + ' ' + target + " HTTP/1.1\r\nAuthorization: Bearer t0k\r\n"
                                               + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return m_router->route(*request);
    }
    nlohmann::json json(const APIResponse& reply) { return nlohmann::json::parse(reply.body.toStdString()); }

    std::int64_t addCapture(const QString& text, qint64 seconds)
    {
        CaptureRecord record;
        record.capturedAt = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        record.bundleID = u"org.example.editor"_qs;
        record.appName = u"Editor"_qs;
        record.windowTitle = u"Draft"_qs;
        record.source = TextSource::accessibility;
        record.text = text;
        return m_database->captures().insertCapture({record}).front();
    }

    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)};
    std::shared_ptr<Database> m_database;
    SecureBytes m_token;
    std::unique_ptr<APIRouter> m_router;
};

} // namespace

TEST_F(APIRouterTest, MethodsAndShapesThatMatchNoRowAreUnknown)
{
    for (const auto& [method, target] : std::vector<std::pair<QByteArray, QByteArray>>{{"POST", "/v1/health"},
                                                                                       {"DELETE", "/v1/meetings"},
                                                                                       {"get", "/v1/health"},
                                                                                       {"GET", "/V1/health"},
                                                                                       {"GET", "/v1/memories/12/extra"},
                                                                                       {"POST", "/v1/stream"},
                                                                                       {"GET", "/v1/stream/"}}) {
        SCOPED_TRACE((method + ' ' + target).constData());
        const APIResponse reply = call(method, target);
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.body, R"({"error":"Unknown route."})");
    }
    for (const QByteArray id : {"abc", "99999999999999999999", "424242"}) {
        EXPECT_EQ(call("GET", "/v1/memories/" + id).body, R"({"error":"No such memory."})");
        EXPECT_EQ(call("GET", "/v1/frames/" + id).body, R"({"error":"No picture for this memory."})");
    }
}

TEST_F(APIRouterTest, MemoryDetailAndFrameOfACaptureWithoutPicture)
{
    const std::int64_t id = addCapture(u"see https://example.org/a"_qs, 1'700'000'000);
    const auto detail = json(call("GET", "/v1/memories/+" + QByteArray::number(id)));
    EXPECT_EQ(detail["id"], id);
    EXPECT_EQ(detail["source"], "ax");
    EXPECT_EQ(detail["hasFrame"], false);
    EXPECT_TRUE(detail["url"].is_null());
    EXPECT_TRUE(call("GET", "/v1/memories/" + QByteArray::number(id)).body.contains(R"(https:\/\/example.org\/a)"));
    EXPECT_EQ(call("GET", "/v1/frames/" + QByteArray::number(id)).status, 404);
}

TEST_F(APIRouterTest, SearchMergesKindsNewestFirstWithOwnIds)
{
    addCapture(u"quarterly budget draft"_qs, 1'700'000'000);
    const std::int64_t meeting = m_database->meetings().insertMeeting(QDateTime::fromSecsSinceEpoch(1'700'000'100, Qt::UTC), u"en"_qs);
    TranscriptSegment line;
    line.meetingID = meeting;
    line.at = QDateTime::fromSecsSinceEpoch(1'700'000'200, Qt::UTC);
    line.endAt = line.at.addSecs(3);
    line.speaker = u"others-2"_qs;
    line.text = u"the budget is approved"_qs;
    m_database->meetings().insertTranscriptSegment(line);

    EXPECT_EQ(call("GET", "/v1/search").body, R"({"error":"q is required."})");
    const auto hits = json(call("GET", "/v1/search?q=budget"));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]["kind"], "transcript");
    EXPECT_GT(hits[0]["id"].get<std::int64_t>(), 0);
    EXPECT_EQ(hits[1]["kind"], "screen");
    EXPECT_NE(hits[1]["snippet"].get<std::string>().find("**budget**"), std::string::npos);

    m_database->meetings().renameSpeaker(meeting, u"you"_qs, u"Ada"_qs);
    const auto page = json(call("GET", "/v1/meetings/" + QByteArray::number(meeting)));
    EXPECT_TRUE(page["endedAt"].is_null());
    EXPECT_EQ(page["hasAudio"], false);
    ASSERT_EQ(page["transcript"].size(), 1u);
    EXPECT_EQ(page["transcript"][0]["speakerName"], "Speaker 2");
}

TEST_F(APIRouterTest, SearchTextControlsSeparateAndTermsPastTheCapAreDropped)
{
    addCapture(u"alpha beta"_qs, 1'700'000'000);
    for (const QByteArray& q : {QByteArray("alpha%00beta"), QByteArray("%22alpha%01beta%22"), QByteArray("alpha%1Fbeta%7F")}) {
        SCOPED_TRACE(q.constData());
        const APIResponse reply = call("GET", "/v1/search?q=" + q);
        ASSERT_EQ(reply.status, 200) << reply.body.constData();
        EXPECT_EQ(json(reply).size(), 1u);
    }
    // Every term must match, but only the first 32 are asked for.
    QByteArray many;
    for (int i = 0; i < 32; ++i)
        many += "alpha%20";
    EXPECT_EQ(json(call("GET", "/v1/search?q=" + many + "missing")).size(), 1u);
    EXPECT_EQ(json(call("GET", "/v1/search?q=alpha%20missing")).size(), 0u);
}

TEST_F(APIRouterTest, DateWindowReadsBothFormsAndIgnoresReversedBounds)
{
    const auto window = m_router->dateWindow(u"1700000000.5"_qs, u"2023-11-15T00:00:00.250+01:00"_qs);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->lower.toMSecsSinceEpoch(), 1'700'000'000'500);
    EXPECT_EQ(window->upper, QDateTime::fromString(u"2023-11-14T23:00:00.250Z"_qs, Qt::ISODateWithMs));
    EXPECT_FALSE(m_router->dateWindow(u"2024-01-02T00:00:00Z"_qs, u"2024-01-01T00:00:00Z"_qs));
    EXPECT_FALSE(m_router->dateWindow(u"yesterday"_qs, std::nullopt));
    EXPECT_FALSE(m_router->dateWindow(u" 1700000000"_qs, std::nullopt));
    EXPECT_EQ(m_router->dateWindow(std::nullopt, u"0"_qs)->upper.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(m_router->dateWindow(u"0"_qs, std::nullopt)->upper, m_clock.now());
}

TEST_F(APIRouterTest, LimitAndDaysRules)
{
    auto q = [](const QString& value) { return QMap<QString, QString>{{u"limit"_qs, value}, {u"days"_qs, value}}; };
    EXPECT_EQ(APIRouter::limit(q(u"100000"_qs), 50, 500), 500);
    EXPECT_EQ(APIRouter::limit(q(u"-1"_qs), 50, 500), 50);
    EXPECT_EQ(APIRouter::limit(q(u"0"_qs), 50, 500), 50);
    EXPECT_EQ(APIRouter::limit(q(u"7"_qs), 50, 500), 7);
    EXPECT_EQ(APIRouter::projectDays(q(u"-3"_qs)), 1);
    EXPECT_EQ(APIRouter::projectDays(q(u"100000"_qs)), 365);
    EXPECT_EQ(APIRouter::projectDays(q(u"abc"_qs)), 7);
}

namespace {

// Two meetings' commitments, the later meeting's first; one of its decisions
// is done.
class CommitmentsRouteTest : public APIRouterTest {
protected:
    std::int64_t addMeeting(const QString& title, qint64 seconds, const QStringList& decisions, const QStringList& promises,
                            const QStringList& requests)
    {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        const std::int64_t id = m_database->meetings().insertMeeting(start, u"en"_qs);
        m_database->write(
            [&](Connection& writer) { Commitments::record(writer, id, title, start, decisions, promises, requests, QTimeZone::utc()); });
        return id;
    }

    QStringList texts(const QByteArray& target)
    {
        const APIResponse reply = call("GET", target);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        QStringList out;
        for (const auto& commitment : json(reply))
            out.append(QString::fromStdString(commitment["text"].get<std::string>()));
        return out;
    }
};

} // namespace

TEST_F(CommitmentsRouteTest, KindOpenWordsAndLimitFilterTheList)
{
    const std::int64_t planning =
        addMeeting(u"Planning"_qs, 1'700'000'000, {u"Ship the beta"_qs}, {u"Ada — send the deck — 2023-11-20"_qs}, {u"Export to CSV"_qs});
    const std::int64_t retro = addMeeting(u"Retro"_qs, 1'700'100'000, {u"Keep the weekly sync"_qs}, {u"write notes"_qs}, {});
    m_database->write([](Connection& writer) { writer.execute("UPDATE commitment SET isDone = 1 WHERE text = 'Keep the weekly sync'"); });

    const QStringList all{u"Keep the weekly sync"_qs, u"write notes"_qs, u"Ship the beta"_qs, u"send the deck"_qs, u"Export to CSV"_qs};
    const struct {
        const char* target;
        QStringList expected;
    } cases[] = {
        {"/v1/commitments", all},
        {"/v1/commitments?kind=decision", {u"Keep the weekly sync"_qs, u"Ship the beta"_qs}},
        {"/v1/commitments?kind=request", {u"Export to CSV"_qs}},
        {"/v1/commitments?kind=Decision", all},
        {"/v1/commitments?kind=all", all},
        {"/v1/commitments?open=1", all.mid(1)},
        {"/v1/commitments?open=true", all},
        {"/v1/commitments?open=0", all},
        {"/v1/commitments?q=ADA", {u"send the deck"_qs}},
        {"/v1/commitments?q=retro%20notes", {u"write notes"_qs}},
        {"/v1/commitments?kind=promise&open=1&q=deck", {u"send the deck"_qs}},
        {"/v1/commitments?limit=2", all.mid(0, 2)},
        {"/v1/commitments?limit=abc", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(texts(c.target), c.expected);
    }

    const auto promises = json(call("GET", "/v1/commitments?kind=promise"));
    ASSERT_EQ(promises.size(), 2u);
    // Every member, nulls written out; no id and no done date.
    EXPECT_EQ(promises[0],
              (nlohmann::json{{"kind", "promise"},
                              {"text", "write notes"},
                              {"owner", nullptr},
                              {"due", nullptr},
                              {"done", false},
                              {"meeting", "Retro"},
                              {"meetingID", retro},
                              {"madeAt", "2023-11-16T02:00:00Z"}}));
    EXPECT_EQ(promises[1],
              (nlohmann::json{{"kind", "promise"},
                              {"text", "send the deck"},
                              {"owner", "Ada"},
                              {"due", "2023-11-20T18:00:00Z"},
                              {"done", false},
                              {"meeting", "Planning"},
                              {"meetingID", planning},
                              {"madeAt", "2023-11-14T22:13:20Z"}}));
    EXPECT_EQ(json(call("GET", "/v1/commitments?kind=decision"))[0]["done"], true);

    m_database->write([](Connection& writer) { writer.execute("DROP TABLE commitment"); });
    const APIResponse failed = call("GET", "/v1/commitments");
    EXPECT_EQ(failed.status, 500);
    EXPECT_TRUE(failed.body.contains("commitment")) << failed.body.toStdString();
}

TEST_F(CommitmentsRouteTest, LimitDefaultsToFiftyAndStopsAtThreeHundred)
{
    QStringList decisions;
    for (int i = 0; i < 301; ++i)
        decisions.append(u"decision %1"_qs.arg(i));
    addMeeting(u"Long"_qs, 1'700'000'000, decisions, {}, {});
    EXPECT_EQ(json(call("GET", "/v1/commitments")).size(), 50u);
    EXPECT_EQ(json(call("GET", "/v1/commitments?limit=500")).size(), 300u);
}
