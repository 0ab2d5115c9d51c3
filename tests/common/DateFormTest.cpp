#include "common/DateForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace tavrik;
using namespace std::chrono;

namespace {

struct Moment {
    qint64 ms;
    const char* stored;
    const char* api;
};

// Independently derived: each line checked against a calendar.
const Moment kMoments[] = {
    {0, "1970-01-01 00:00:00.000", "1970-01-01T00:00:00Z"},
    {-1, "1969-12-31 23:59:59.999", "1969-12-31T23:59:59Z"},
    {1'797'239'103'999, "2026-12-14 09:05:03.999", "2026-12-14T09:05:03Z"},
    {1'709'210'096'789, "2024-02-29 12:34:56.789", "2024-02-29T12:34:56Z"},
    {-2'203'891'200'000, "1900-03-01 00:00:00.000", "1900-03-01T00:00:00Z"},
    {951'782'400'000, "2000-02-29 00:00:00.000", "2000-02-29T00:00:00Z"},
    {-62'135'596'800'000, "0001-01-01 00:00:00.000", "0001-01-01T00:00:00Z"},
    {64'092'211'200'000, "4001-01-01 00:00:00.000", "4001-01-01T00:00:00Z"},
    {253'402'300'799'999, "9999-12-31 23:59:59.999", "9999-12-31T23:59:59Z"},
};

QDateTime utc(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace

TEST(DateForm, StoredAndApiTextOfKnownMoments)
{
    for (const auto& m : kMoments) {
        SCOPED_TRACE(m.stored);
        EXPECT_EQ(DateForm::toStoredText(utc(m.ms)), QString::fromLatin1(m.stored));
        EXPECT_EQ(DateForm::toStoredUtf8(utc(m.ms)), m.stored);
        EXPECT_EQ(DateForm::toApiText(utc(m.ms)), QString::fromLatin1(m.api));

        const auto fromQt = DateForm::fromStoredText(QString::fromLatin1(m.stored));
        const auto fromUtf8 = DateForm::fromStoredText(std::string_view(m.stored));
        ASSERT_TRUE(fromQt && fromUtf8);
        EXPECT_EQ(fromQt->toMSecsSinceEpoch(), m.ms);
        EXPECT_EQ(fromUtf8->toMSecsSinceEpoch(), m.ms);
        EXPECT_EQ(fromQt->timeSpec(), Qt::UTC);

        const auto api = DateForm::fromApiText(QString::fromLatin1(m.api));
        ASSERT_TRUE(api);
        EXPECT_EQ(api->toMSecsSinceEpoch(), m.ms - (((m.ms % 1000) + 1000) % 1000));
    }
}

TEST(DateForm, NonUtcInputIsWrittenInUtc)
{
    const QDateTime plusThree = QDateTime(QDate(2026, 1, 1), QTime(1, 30, 0, 250), Qt::OffsetFromUTC, 3 * 3600);
    EXPECT_EQ(DateForm::toStoredText(plusThree), "2025-12-31 22:30:00.250");
    EXPECT_EQ(DateForm::toApiText(plusThree), "2025-12-31T22:30:00Z");
}

TEST(DateForm, TruncatesTowardsThePast)
{
    const auto epoch = system_clock::time_point();
    EXPECT_EQ(DateForm::toStoredText(epoch + microseconds(1'999'900)), "1970-01-01 00:00:01.999");
    EXPECT_EQ(DateForm::toStoredText(epoch + nanoseconds(999'999)), "1970-01-01 00:00:00.000");
    EXPECT_EQ(DateForm::toStoredText(epoch - microseconds(500)), "1969-12-31 23:59:59.999");
    EXPECT_EQ(DateForm::toStoredUtf8(epoch - microseconds(1'000'500)), "1969-12-31 23:59:58.999");
    EXPECT_EQ(DateForm::toApiText(epoch + microseconds(59'999'999)), "1970-01-01T00:00:59Z");
    EXPECT_EQ(DateForm::toApiText(epoch - microseconds(1)), "1969-12-31T23:59:59Z");
}

TEST(DateForm, OutOfRangeYearsClampAndInvalidGivesEmpty)
{
    EXPECT_EQ(DateForm::toStoredText(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)), "9999-12-31 23:59:59.999");
    EXPECT_EQ(DateForm::toStoredText(QDateTime(QDate(-5, 6, 1), QTime(0, 0), Qt::UTC)), "0000-01-01 00:00:00.000");
    EXPECT_EQ(DateForm::toStoredText(QDateTime()), QString());
    EXPECT_EQ(DateForm::toApiText(QDateTime()), QString());
}

TEST(DateForm, MatchesQtCalendarAndTextOrderIsTimeOrder)
{
    std::mt19937_64 random(20261214);
    // Years 1600..2400, either side of the epoch.
    std::uniform_int_distribution<qint64> range(-11'676'096'000'000, 13'569'465'600'000);
    std::vector<std::pair<qint64, std::string>> samples;
    for (int i = 0; i < 5000; ++i) {
        const qint64 ms = range(random);
        const QString text = DateForm::toStoredText(utc(ms));
        ASSERT_EQ(text, utc(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))) << ms;
        ASSERT_EQ(DateForm::storedTextToMsecs(text.toStdString()), ms);
        samples.emplace_back(ms, text.toStdString());
    }
    auto byText = samples;
    std::sort(samples.begin(), samples.end());
    std::sort(byText.begin(), byText.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(samples, byText);
}

TEST(DateForm, StoredReaderIsStrict)
{
    EXPECT_EQ(DateForm::fromStoredText(std::string_view("2026-12-14 09:05:03"))->toMSecsSinceEpoch(), 1'797'239'103'000);

    const char16_t* rejected[] = {
        u"",
        u"2023-02-29 00:00:00.000", // not a leap year
        u"2024-04-31 00:00:00.000",
        u"2024-13-01 00:00:00.000",
        u"2024-00-10 00:00:00.000",
        u"2024-01-01 24:00:00.000",
        u"2024-01-01 23:60:00.000",
        u"2024-01-01 23:59:60.000",
        u"2024-01-01T00:00:00.000",
        u"2024-01-01 00:00:00.00",
        u"2024-01-01 00:00:00.0000",
        u"2024-01-01 00:00:00.",
        u"2024-1-01 00:00:00.000",
        u" 2024-01-01 00:00:00.000",
        u"2024-01-01 00:00:00.000Z",
        u"2024-01-01 00:00:00,000",
        u"２０２４-01-01 00:00:00.000", // fullwidth digits
        u"+024-01-01 00:00:00.000",
    };
    for (const char16_t* text : rejected) {
        const QString s = QString::fromUtf16(text);
        SCOPED_TRACE(s.toStdString());
        EXPECT_FALSE(DateForm::fromStoredText(s).has_value());
        EXPECT_FALSE(DateForm::fromStoredText(std::string_view(s.toStdString())).has_value());
    }
}

TEST(DateForm, ApiReaderAcceptsOffsetsAndFractions)
{
    const qint64 base = 1'797'239'103'000; // 2026-12-14T09:05:03Z
    const struct {
        const char* text;
        qint64 ms;
    } accepted[] = {
        {"2026-12-14T09:05:03Z", base},
        {"2026-12-14t09:05:03z", base},
        {"2026-12-14T09:05:03.5Z", base + 500},
        {"2026-12-14T09:05:03.123456789Z", base + 123},
        {"2026-12-14T09:05:03.9999Z", base + 999},
        {"2026-12-14T12:05:03+03:00", base},
        {"2026-12-14T12:05:03+0300", base},
        {"2026-12-14T12:05:03+03", base},
        {"2026-12-14T03:35:03.250-05:30", base + 250},
        {"2026-12-15T08:05:03+23:00", base},
        // The first and the last moment a writer can write, reached through an offset.
        {"0000-01-01T01:00:00+01:00", -62'167'219'200'000},
        {"9999-12-31T22:59:59.999-01:00", 253'402'300'799'999},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.text);
        const auto parsed = DateForm::fromApiText(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.ms);
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC);
        EXPECT_EQ(DateForm::fromApiText(std::string_view(c.text))->toMSecsSinceEpoch(), c.ms);
    }

    const char* rejected[] = {
        "2026-12-14T09:05:03",   "2026-12-14 09:05:03Z",     "2026-12-14T09:05Z",         "2026-12-14",
        "2026-12-14T09:05:03.Z", "2026-12-14T09:05:03+3:00", "2026-12-14T09:05:03+24:00", "2026-12-14T09:05:03+03:60",
        "2026-12-14T09:05:03Z ", "2026-12-14T09:05:03+03:0", "2026-02-30T09:05:03Z",      "2026-12-14T09:05:03+03:00:00",
        // An offset that carries the moment before year 0000 or past 9999.
        "0000-01-01T00:59:59+01:00", "9999-12-31T23:00:00-01:00",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(DateForm::fromApiText(QString::fromLatin1(text)).has_value());
    }
}
