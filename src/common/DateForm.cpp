#include "common/DateForm.h"

#include <algorithm>
#include <cstdint>

namespace tavrik {

namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerDay = 86'400'000;

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm,
// exact for every year without tables).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    int year;
    unsigned month;
    unsigned day;
};

constexpr Civil civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2)), m, d};
}

constexpr std::int64_t kMinMs = daysFromCivil(0, 1, 1) * kMsPerDay;
constexpr std::int64_t kMaxMs = daysFromCivil(9999, 12, 31) * kMsPerDay + kMsPerDay - 1;

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(civilFromDays(-1).year == 1969 && civilFromDays(-1).day == 31);

constexpr bool isLeapYear(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr unsigned daysInMonth(std::int64_t y, unsigned m)
{
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

inline void put2(char* p, unsigned v)
{
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

// Writes "yyyy-MM-dd HH:mm:ss" (19 chars) with `separator` between date and
// time, and returns the millisecond part of the (clamped) moment.
unsigned writeDateTime(char* p, std::int64_t ms, char separator)
{
    ms = std::clamp(ms, kMinMs, kMaxMs);
    const std::int64_t days = floorDiv(ms, kMsPerDay);
    auto msOfDay = static_cast<unsigned>(ms - days * kMsPerDay);
    const Civil c = civilFromDays(days);
    const auto year = static_cast<unsigned>(c.year);
    put2(p, year / 100);
    put2(p + 2, year % 100);
    p[4] = '-';
    put2(p + 5, c.month);
    p[7] = '-';
    put2(p + 8, c.day);
    p[10] = separator;
    const unsigned secOfDay = msOfDay / 1000;
    put2(p + 11, secOfDay / 3600);
    p[13] = ':';
    put2(p + 14, secOfDay / 60 % 60);
    p[16] = ':';
    put2(p + 17, secOfDay % 60);
    return msOfDay % 1000;
}

constexpr std::size_t kStoredLength = 23;
constexpr std::size_t kApiLength = 20;

void writeApi(char* p, std::int64_t ms)
{
    writeDateTime(p, ms, 'T');
    p[19] = 'Z';
}

void writeStored(char* p, std::int64_t ms)
{
    const unsigned frac = writeDateTime(p, ms, ' ');
    p[19] = '.';
    p[20] = char('0' + frac / 100);
    put2(p + 21, frac % 100);
}

std::int64_t floorMs(std::chrono::system_clock::time_point moment)
{
    return std::chrono::floor<std::chrono::milliseconds>(moment.time_since_epoch()).count();
}

QDateTime utcFromMs(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Parsing works on code units of either width; only ASCII is ever accepted.
template <typename Ch>
struct Cursor {
    const Ch* p;
    std::size_t n;
    std::size_t i = 0;

    bool atEnd() const { return i == n; }
    bool take(char c)
    {
        if (i < n && p[i] == Ch(c)) {
            ++i;
            return true;
        }
        return false;
    }
    bool isDigit() const { return i < n && p[i] >= Ch('0') && p[i] <= Ch('9'); }
    // Exactly `count` digits.
    bool digits(int count, unsigned& out)
    {
        if (n - i < std::size_t(count))
            return false;
        unsigned v = 0;
        for (int k = 0; k < count; ++k) {
            const Ch c = p[i + k];
            if (c < Ch('0') || c > Ch('9'))
                return false;
            v = v * 10 + unsigned(c - Ch('0'));
        }
        i += count;
        out = v;
        return true;
    }
};

// "yyyy-MM-dd" then `sep` then "HH:mm:ss"; ms since the epoch on success.
template <typename Ch>
bool parseDateTime(Cursor<Ch>& in, std::initializer_list<char> separators, std::int64_t& ms)
{
    unsigned y, mo, d, h, mi, s;
    if (!in.digits(4, y) || !in.take('-') || !in.digits(2, mo) || !in.take('-') || !in.digits(2, d))
        return false;
    bool separated = false;
    for (const char sep : separators)
        separated = separated || in.take(sep);
    if (!separated)
        return false;
    if (!in.digits(2, h) || !in.take(':') || !in.digits(2, mi) || !in.take(':') || !in.digits(2, s))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
        return false;
    ms = daysFromCivil(y, mo, d) * kMsPerDay + (std::int64_t(h) * 3600 + mi * 60 + s) * kMsPerSecond;
    return true;
}

template <typename Ch>
std::optional<std::int64_t> parseStored(const Ch* p, std::size_t n)
{
    if (n != kStoredLength && n != kStoredLength - 4)
        return std::nullopt;
    Cursor<Ch> in{p, n};
    std::int64_t ms = 0;
    if (!parseDateTime(in, {' '}, ms))
        return std::nullopt;
    if (in.atEnd())
        return ms;
    unsigned frac = 0;
    if (!in.take('.') || !in.digits(3, frac) || !in.atEnd())
        return std::nullopt;
    return ms + frac;
}

template <typename Ch>
std::optional<std::int64_t> parseApi(const Ch* p, std::size_t n)
{
    Cursor<Ch> in{p, n};
    std::int64_t ms = 0;
    if (!parseDateTime(in, {'T', 't'}, ms))
        return std::nullopt;
    if (in.take('.')) {
        if (!in.isDigit())
            return std::nullopt;
        unsigned frac = 0;
        int kept = 0;
        while (in.isDigit()) {
            if (kept < 3) {
                frac = frac * 10 + unsigned(in.p[in.i] - Ch('0'));
                ++kept;
            }
            ++in.i;
        }
        for (; kept < 3; ++kept)
            frac *= 10;
        ms += frac;
    }
    if (in.take('Z') || in.take('z'))
        return in.atEnd() ? std::optional(ms) : std::nullopt;
    int sign = 0;
    if (in.take('+'))
        sign = 1;
    else if (in.take('-'))
        sign = -1;
    else
        return std::nullopt;
    unsigned oh = 0, om = 0;
    if (!in.digits(2, oh))
        return std::nullopt;
    if (!in.atEnd()) {
        in.take(':');
        if (!in.digits(2, om) || !in.atEnd())
            return std::nullopt;
    }
    if (oh > 23 || om > 59)
        return std::nullopt;
    ms -= sign * (std::int64_t(oh) * 3600 + om * 60) * kMsPerSecond;
    // An offset can carry the moment outside the years 0000 to 9999 that
    // every writer clamps to; read, it would be stored as another time.
    if (ms < kMinMs || ms > kMaxMs)
        return std::nullopt;
    return ms;
}

std::optional<QDateTime> toDateTime(std::optional<std::int64_t> ms)
{
    if (!ms)
        return std::nullopt;
    return utcFromMs(*ms);
}

const char16_t* utf16(QStringView text)
{
    return text.utf16();
}

} // namespace

std::string DateForm::msecsToStoredUtf8(qint64 msecsSinceEpoch)
{
    std::string out(kStoredLength, '\0');
    writeStored(out.data(), msecsSinceEpoch);
    return out;
}

QString DateForm::toStoredText(const QDateTime& moment)
{
    if (!moment.isValid())
        return {};
    char buf[kStoredLength];
    writeStored(buf, moment.toMSecsSinceEpoch());
    return QString::fromLatin1(buf, kStoredLength);
}

QString DateForm::toStoredText(std::chrono::system_clock::time_point moment)
{
    char buf[kStoredLength];
    writeStored(buf, floorMs(moment));
    return QString::fromLatin1(buf, kStoredLength);
}

std::string DateForm::toStoredUtf8(const QDateTime& moment)
{
    if (!moment.isValid())
        return {};
    return msecsToStoredUtf8(moment.toMSecsSinceEpoch());
}

std::string DateForm::toStoredUtf8(std::chrono::system_clock::time_point moment)
{
    return msecsToStoredUtf8(floorMs(moment));
}

std::optional<qint64> DateForm::storedTextToMsecs(std::string_view utf8)
{
    return parseStored(utf8.data(), utf8.size());
}

std::optional<QDateTime> DateForm::fromStoredText(QStringView text)
{
    return toDateTime(parseStored(utf16(text), std::size_t(text.size())));
}

std::optional<QDateTime> DateForm::fromStoredText(std::string_view utf8)
{
    return toDateTime(parseStored(utf8.data(), utf8.size()));
}

QString DateForm::toApiText(const QDateTime& moment)
{
    if (!moment.isValid())
        return {};
    char buf[kApiLength];
    writeApi(buf, moment.toMSecsSinceEpoch());
    return QString::fromLatin1(buf, kApiLength);
}

QString DateForm::toApiText(std::chrono::system_clock::time_point moment)
{
    char buf[kApiLength];
    writeApi(buf, floorMs(moment));
    return QString::fromLatin1(buf, kApiLength);
}

std::optional<QDateTime> DateForm::fromApiText(QStringView text)
{
    return toDateTime(parseApi(utf16(text), std::size_t(text.size())));
}

std::optional<QDateTime> DateForm::fromApiText(std::string_view utf8)
{
    return toDateTime(parseApi(utf8.data(), utf8.size()));
}

} // namespace tavrik
