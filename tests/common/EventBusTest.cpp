#include "common/EventBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tavrik {
namespace {

using Kind = EventBus::Kind;

TEST(EventBusTest, FrameIsEventLineDataLineAndBlankLine)
{
    const nlohmann::json payload = {{"id", 7}, {"event", "started"}, {"at", "2024-05-01T12:34:56Z"}};
    EXPECT_EQ(EventBus::frame(Kind::meeting, payload),
              QByteArray("event: meeting\ndata: {\"at\":\"2024-05-01T12:34:56Z\",\"event\":\"started\",\"id\":7}\n\n"));
}

TEST(EventBusTest, FrameEscapesSlashesAndKeepsUnicodeRaw)
{
    const nlohmann::json payload = {{"url", "https://a.b/c"}, {"text", "çay ☕"}, {"none", nullptr}};
    EXPECT_EQ(EventBus::frame(Kind::screen, payload),
              QByteArray("event: screen\ndata: {\"none\":null,\"text\":\"çay ☕\",\"url\":\"https:\\/\\/a.b\\/c\"}\n\n"));
}

TEST(EventBusTest, UnwritablePayloadBecomesEmptyObject)
{
    // Not valid UTF-8: JSON cannot carry it.
    const nlohmann::json payload = {{"text", std::string("\xff\xfe", 2)}};
    EXPECT_EQ(EventBus::frame(Kind::agent, payload), QByteArray("event: agent\ndata: {}\n\n"));
}

TEST(EventBusTest, DeliversOnlyToSubscribersOfTheKind)
{
    EventBus bus;
    std::vector<QByteArray> meetingFrames;
    std::vector<QByteArray> allFrames;
    const auto meetingOnly = bus.subscribe({Kind::meeting}, [&](const QByteArray& f) { meetingFrames.push_back(f); });
    const auto all =
        bus.subscribe({Kind::screen, Kind::transcript, Kind::meeting, Kind::agent}, [&](const QByteArray& f) { allFrames.push_back(f); });
    ASSERT_TRUE(meetingOnly && all);

    EXPECT_TRUE(bus.hasSubscribers(Kind::meeting));
    bus.publish(Kind::screen, {{"id", 1}});
    bus.publish(Kind::transcript, {{"id", 2}});
    bus.publish(Kind::agent, {{"id", 3}});
    bus.publish(Kind::meeting, {{"id", 4}});

    ASSERT_EQ(meetingFrames.size(), 1u);
    EXPECT_TRUE(meetingFrames[0].startsWith("event: meeting\n"));
    EXPECT_EQ(allFrames.size(), 4u);
    // One frame per publication: both subscribers got the same bytes.
    EXPECT_EQ(meetingFrames[0], allFrames[3]);

    bus.unsubscribe(*meetingOnly);
    EXPECT_TRUE(bus.hasSubscribers(Kind::meeting));
    bus.unsubscribe(*all);
    EXPECT_FALSE(bus.hasSubscribers(Kind::meeting));
    bus.publish(Kind::meeting, {{"id", 5}});
    EXPECT_EQ(meetingFrames.size(), 1u);
    EXPECT_EQ(allFrames.size(), 4u);
}

TEST(EventBusTest, NinthSubscriberIsRefusedUntilOneLeaves)
{
    EventBus bus;
    std::vector<QUuid> ids;
    for (int i = 0; i < EventBus::kMaxSubscribers; ++i) {
        const auto id = bus.subscribe({Kind::screen}, [](const QByteArray&) {});
        ASSERT_TRUE(id) << i;
        ids.push_back(*id);
    }
    EXPECT_FALSE(bus.subscribe({Kind::screen}, [](const QByteArray&) {}));
    bus.unsubscribe(QUuid::createUuid()); // unknown: changes nothing
    EXPECT_FALSE(bus.subscribe({Kind::screen}, [](const QByteArray&) {}));
    bus.unsubscribe(ids.front());
    EXPECT_TRUE(bus.subscribe({Kind::screen}, [](const QByteArray&) {}));
}

TEST(EventBusTest, CallbackMayUnsubscribeItselfWithoutDeadlock)
{
    EventBus bus;
    int calls = 0;
    std::optional<QUuid> id;
    id = bus.subscribe({Kind::agent}, [&](const QByteArray&) {
        ++calls;
        bus.unsubscribe(*id);
        // The lock is free while callbacks run.
        EXPECT_FALSE(bus.hasSubscribers(Kind::agent));
    });
    bus.publish(Kind::agent, {{"runID", 1}});
    bus.publish(Kind::agent, {{"runID", 2}});
    EXPECT_EQ(calls, 1);
}

TEST(EventBusTest, DeliveryRunsOnThePublishingThread)
{
    EventBus bus;
    std::thread::id seen;
    bus.subscribe({Kind::transcript}, [&](const QByteArray&) { seen = std::this_thread::get_id(); });
    std::thread::id publisher;
    std::thread worker([&] {
        publisher = std::this_thread::get_id();
        bus.publish(Kind::transcript, {{"id", 1}});
    });
    worker.join();
    EXPECT_EQ(seen, publisher);
}

TEST(EventBusTest, ThrowingSubscriberDoesNotStopTheOthers)
{
    EventBus bus;
    int received = 0;
    bus.subscribe({Kind::meeting}, [](const QByteArray&) { throw std::runtime_error("gone"); });
    bus.subscribe({Kind::meeting}, [&](const QByteArray&) { ++received; });
    EXPECT_NO_THROW(bus.publish(Kind::meeting, {{"id", 1}}));
    EXPECT_EQ(received, 1);
}

EventBus::ScreenCapture screenCapture(std::int64_t id, QString text, std::optional<QString> url = std::nullopt)
{
    return {id,
            QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56, 789), Qt::UTC),
            QStringLiteral("Firefox"),
            QStringLiteral("firefox"),
            QStringLiteral("ax"),
            std::move(text),
            QStringLiteral("Docs"),
            std::move(url)};
}

TEST(EventBusTest, ScreenPayloadHasEveryKeyAndNullForNoAddress)
{
    EXPECT_EQ(EventBus::frame(Kind::screen, EventBus::screenPayload(screenCapture(9, QStringLiteral("hello")))),
              QByteArray("event: screen\ndata: {\"app\":\"Firefox\",\"at\":\"2024-05-01T12:34:56Z\",\"bundleID\":\"firefox\","
                         "\"id\":9,\"source\":\"ax\",\"text\":\"hello\",\"title\":\"Docs\",\"url\":null}\n\n"));
    const nlohmann::json withAddress = EventBus::screenPayload(screenCapture(9, {}, QStringLiteral("https://a.b/c")));
    EXPECT_EQ(withAddress["url"], "https://a.b/c");
}

TEST(EventBusTest, ScreenTextIsCutAtTwoThousandCharactersNeverInsideOne)
{
    // A family emoji: seven code points, eleven UTF-16 units, one character.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QString(5000, u'a'), QString(2000, u'a')},
        {QString(1999, u'a') + family + QStringLiteral("tail"), QString(1999, u'a') + family},
        {QString(1999, u'a') + family, QString(1999, u'a') + family},
        {QStringLiteral("short"), QStringLiteral("short")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(EventBus::screenPayload(screenCapture(1, c.text))["text"], c.expected.toStdString());
    }
}

TEST(EventBusTest, PublishCapturesReadsNothingWithoutScreenSubscribers)
{
    EventBus bus;
    int reads = 0;
    const auto read = [&](std::int64_t id) -> std::optional<EventBus::ScreenCapture> {
        ++reads;
        if (id == 2)
            return std::nullopt; // deleted meanwhile
        if (id == 3)
            throw std::runtime_error("database busy");
        return screenCapture(id, QStringLiteral("text %1").arg(id));
    };
    bus.subscribe({Kind::meeting}, [](const QByteArray&) {});
    bus.publishCaptures({1, 2, 3, 4}, read);
    EXPECT_EQ(reads, 0);

    QList<QByteArray> frames;
    bus.subscribe({Kind::screen}, [&](const QByteArray& frame) { frames << frame; });
    bus.publishCaptures({1, 2, 3, 4}, read);
    EXPECT_EQ(reads, 4);
    ASSERT_EQ(frames.size(), 2);
    EXPECT_TRUE(frames[0].contains("\"id\":1,"));
    EXPECT_TRUE(frames[1].contains("\"id\":4,"));
}

TEST(EventBusTest, KindNamesFollowTheKindsOrder)
{
    EXPECT_EQ(EventBus::kindNames({Kind::agent, Kind::screen}), (QStringList{QStringLiteral("screen"), QStringLiteral("agent")}));
    EXPECT_TRUE(EventBus::kindNames({}).isEmpty());
}

} // namespace
} // namespace tavrik
