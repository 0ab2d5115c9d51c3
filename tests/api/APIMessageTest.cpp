#include "api/APIRequest.h"
#include "api/APIResponse.h"
#include "api/LiveStream.h"

#include <gtest/gtest.h>

using namespace tavrik;

TEST(APIRequestTest, CompletesOnlyWithWholeHeadAndBody)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool complete;
        QByteArray body;
    };
    const Case cases[] = {
        {"bare line feeds never end the head", "GET /v1/health HTTP/1.1\n\n", false, {}},
        {"body shorter than Content-Length", "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc", false, {}},
        {"bytes beyond Content-Length ignored", "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcdefg", true, "abcde"},
        {"capitalised name, no space", "POST /x HTTP/1.1\r\nCONTENT-LENGTH:3\r\n\r\nabc", true, "abc"},
        {"letters as length mean no body", "POST /x HTTP/1.1\r\nContent-Length: abc\r\n\r\nxyz", true, {}},
        {"negative length never completes", "POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\nxyz", false, {}},
        {"one-word request line", "GET\r\n\r\nmore bytes", false, {}},
        {"head not UTF-8", "GET /\xff HTTP/1.1\r\n\r\n", false, {}},
        {"chunked body is not decoded", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = APIRequest::parse(c.bytes);
        ASSERT_EQ(request.has_value(), c.complete);
        if (request) {
            EXPECT_EQ(request->body, c.body);
        }
    }
}

TEST(APIRequestTest, ReaderGivesWhatParseGivesAtEverySplit)
{
    const QByteArray bytes = "POST /v1/sql?x=1 HTTP/1.1\r\nContent-Length: 4\r\nA: b\r\n\r\nbody";
    const auto whole = APIRequest::parse(bytes);
    ASSERT_TRUE(whole);
    for (qsizetype first = 1; first < bytes.size(); ++first) {
        for (qsizetype second = first; second < bytes.size(); ++second) {
            SCOPED_TRACE(first * 1000 + second);
            APIRequestReader reader;
            EXPECT_FALSE(reader.feed(QByteArrayView(bytes).first(first)));
            EXPECT_FALSE(reader.feed(QByteArrayView(bytes).sliced(first, second - first)));
            const auto request = reader.feed(QByteArrayView(bytes).sliced(second));
            ASSERT_TRUE(request);
            EXPECT_EQ(request->path, whole->path);
            EXPECT_EQ(request->query, whole->query);
            EXPECT_EQ(request->headers, whole->headers);
            EXPECT_EQ(request->body, "body");
        }
    }
}

TEST(APIRequestTest, ReaderTakesADrippedBodyAfterAHugeHeadInLinearTime)
{
    // Half a mebibyte of head, then the body a byte at a time: decoding the
    // head again for every byte would be some ten gigabytes of work.
    QByteArray head = "POST /v1/sql HTTP/1.1\r\nContent-Length: 20000\r\n";
    while (head.size() < 512 * 1024)
        head += "X-Padding: " + QByteArray(100, 'p') + "\r\n";
    head += "\r\n";
    APIRequestReader reader;
    EXPECT_FALSE(reader.feed(head));
    std::optional<APIRequest> request;
    for (int i = 0; i < 20000 && !request; ++i)
        request = reader.feed("b");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body, QByteArray(20000, 'b'));
    EXPECT_EQ(request->headers.value(u"x-padding"_qs), QString(100, u'p'));
}

TEST(APIRequestTest, ReadsTargetMethodAndQuery)
{
    const auto request = APIRequest::parse("get   /v1/search?q=a%20b+c&q2&x=1&x=2&token=t   HTTP/1.1\r\nAuthorization:  Bearer z \r\n\r\n");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, u"get");
    EXPECT_EQ(request->path, u"/v1/search");
    EXPECT_EQ(request->query.value(u"q"_qs), u"a b+c"); // plus stays plus
    EXPECT_TRUE(request->query.contains(u"q2"_qs));
    EXPECT_EQ(request->query.value(u"q2"_qs), u"");
    EXPECT_EQ(request->query.value(u"x"_qs), u"2");
    EXPECT_EQ(request->headers.value(u"authorization"_qs), u"Bearer z");
}

TEST(APIRequestTest, EncodedSlashStaysInsideItsComponent)
{
    const auto request = APIRequest::parse("GET /v1/memories/1%2Fextra HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->pathComponents(), (QStringList{u"v1"_qs, u"memories"_qs, u"1/extra"_qs}));
    const auto doubled = APIRequest::parse("GET //v1//health/ HTTP/1.1\r\n\r\n");
    EXPECT_EQ(doubled->pathComponents(), (QStringList{u"v1"_qs, u"health"_qs}));
}

TEST(APIResponseTest, UnknownRouteIsByteExact)
{
    const QByteArray expected = "HTTP/1.1 404 Not Found\r\n"
                                "Content-Type: application/json; charset=utf-8\r\n"
                                "Content-Length: 26\r\n"
                                "Connection: close\r\n"
                                "Cache-Control: no-store\r\n"
                                "\r\n"
                                "{\"error\":\"Unknown route.\"}";
    const QByteArray bytes = APIResponse::error(u"Unknown route."_qs, 404).httpData();
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), 163);
}

TEST(APIResponseTest, JsonIsSortedCompactWithEscapedSlashes)
{
    EXPECT_EQ(APIResponse::json({{"b", "x/y"}, {"a", {{"d", 1}, {"c", nullptr}}}}).body,
              QByteArray(R"({"a":{"c":null,"d":1},"b":"x\/y"})"));
    APIResponse conflict = APIResponse::error(u"busy"_qs, 409);
    EXPECT_TRUE(conflict.httpData().startsWith("HTTP/1.1 409 OK\r\n"));
    conflict.body.clear();
    EXPECT_TRUE(conflict.httpData().contains("Content-Length: 0\r\n"));
}

TEST(LiveStreamTest, KindsAndOpeningLine)
{
    struct Case {
        std::optional<QString> types;
        const char* line;
    };
    const Case cases[] = {
        {std::nullopt, ": connected; events: agent,meeting,screen,transcript\n\n"},
        {u" screen,MEETING"_qs, ": connected; events: meeting,screen\n\n"},
        {u"nothing,known"_qs, ": connected; events: agent,meeting,screen,transcript\n\n"},
        {u"screen,,screen"_qs, ": connected; events: screen\n\n"},
    };
    for (const Case& c : cases) {
        const QByteArray opening = LiveStream::opening(LiveStream::parseKinds(c.types));
        EXPECT_EQ(opening.left(116),
                  QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
                             "Cache-Control: no-store\r\nConnection: keep-alive\r\n\r\n"));
        EXPECT_EQ(opening.mid(116), QByteArray(c.line));
    }
}
