#include "insights/ProjectContext.h"

#include "common/DateForm.h"
#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/ConnectionPool.h"
#include "database/Database.h"
#include "database/ErrorStore.h"
#include "database/SearchFilter.h"
#include "database/Statement.h"
#include "database/StoredUtf8.h"
#include "insights/ErrorMemory.h"

#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tavrik {

namespace {

constexpr int kMeetingHits = 20;
constexpr int kErrorRows = 50;

struct Tally {
    QString detail;
    double seconds = 0;
};

int roundedMinutes(double seconds)
{
    return int(std::lround(seconds / 60.0));
}

// The time from a moment to the next stored one, whatever its app.
double credit(const ProjectContext::Timeline& moments, std::size_t i)
{
    if (i + 1 >= moments.size())
        return ProjectContext::kLastCredit;
    const double gap = double(moments.at[i + 1] - moments.at[i]) / 1000.0;
    return std::clamp(gap, 0.0, ProjectContext::kMaxCredit);
}

void add(QHash<QString, Tally>& map, const QString& key, const QString& detail, double seconds)
{
    auto it = map.find(key);
    if (it == map.end())
        it = map.insert(key, {detail, 0});
    it->seconds += seconds;
}

QList<ProjectContext::Item> topItems(const QHash<QString, Tally>& map, int limit)
{
    std::vector<std::pair<QString, Tally>> entries;
    entries.reserve(size_t(map.size()));
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        entries.emplace_back(it.key(), it.value());
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second.seconds > b.second.seconds; });
    QList<ProjectContext::Item> items;
    for (size_t i = 0; i < entries.size() && i < size_t(limit); ++i)
        items.append({graphemePrefix(entries[i].first, ProjectContext::kTitleLength), entries[i].second.detail,
                      std::max(1, roundedMinutes(entries[i].second.seconds))});
    return items;
}

// Each distinct text of a column once: the views point into `m_bytes`,
// whose strings never move. `keep` is handed each new text with its id.
template <typename Keep>
class Interner {
public:
    explicit Interner(Keep keep)
        : m_keep(std::move(keep))
    {
    }

    quint32 id(std::string_view bytes)
    {
        if (const auto it = m_ids.find(bytes); it != m_ids.end())
            return it->second;
        const std::string& kept = m_bytes.emplace_back(bytes);
        const auto id = quint32(m_ids.size());
        m_keep(std::string_view(kept));
        m_ids.emplace(std::string_view(kept), id);
        return id;
    }

private:
    Keep m_keep;
    std::deque<std::string> m_bytes;
    std::unordered_map<std::string_view, quint32> m_ids;
};

// The period's distinct addresses, by their stored bytes: an open table of
// each one's hash and index, the bytes themselves read back from the
// timeline, so an address is held once and a lookup follows no pointers.
class AddressIndex {
public:
    explicit AddressIndex(ProjectContext::Timeline& timeline)
        : m_timeline(timeline)
        , m_slots(std::size_t(1) << 12)
    {
    }

    quint32 id(std::string_view bytes)
    {
        const std::size_t hash = std::hash<std::string_view>{}(bytes);
        for (std::size_t at = hash & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
            Slot& slot = m_slots[at];
            if (slot.idPlusOne == 0) {
                const auto id = quint32(m_timeline.urlEnds.size());
                m_timeline.appendURL(bytes);
                slot = {hash, id + 1};
                if (++m_used * 2 > m_slots.size())
                    grow();
                return id;
            }
            if (slot.hash == hash && m_timeline.url(slot.idPlusOne - 1) == bytes)
                return slot.idPlusOne - 1;
        }
    }

private:
    struct Slot {
        std::size_t hash = 0;
        quint32 idPlusOne = 0; // 0: empty
    };

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        std::swap(old, m_slots);
        for (const Slot& slot : old) {
            if (slot.idPlusOne == 0)
                continue;
            std::size_t at = slot.hash & (m_slots.size() - 1);
            while (m_slots[at].idPlusOne != 0)
                at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = slot;
        }
    }

    ProjectContext::Timeline& m_timeline;
    std::vector<Slot> m_slots; // a power of two, at most half full
    std::size_t m_used = 0;
};

auto textInterner(QStringList& texts)
{
    return Interner([&texts](std::string_view bytes) { texts.append(QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))); });
}

struct Span {
    qint64 start; // milliseconds since the epoch
    qint64 end;
};

} // namespace

bool ProjectContext::operator==(const ProjectContext& other) const
{
    return name == other.name && minutes == other.minutes && days == other.days && windows == other.windows && pages == other.pages
        && meetings == other.meetings && openErrors == other.openErrors;
}

QString ProjectContext::folderName(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed == u"/")
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QStringList ProjectContext::terms(const QString& path)
{
    const QString name = folderName(path);
    if (graphemeCount(name) < 3)
        return {};
    const QString lower = name.toLower();
    QStringList result{lower};
    const auto variant = [&](QChar from, QChar to) {
        const QString v = QString(lower).replace(from, to);
        if (!result.contains(v))
            result.append(v);
    };
    variant(u'-', u' ');
    variant(u'_', u' ');
    variant(u'-', u'_');
    variant(u'_', u'-');
    return result;
}

void ProjectContext::Timeline::append(const Moment& moment)
{
    // Texts are not shared here: the results never depend on it.
    at.push_back(moment.at.toMSecsSinceEpoch());
    Texts ids{quint32(bundleIDs.size()), quint32(appNames.size()), quint32(titles.size()), kNoURL};
    bundleIDs.append(moment.bundleID);
    appNames.append(moment.appName);
    titles.append(moment.title);
    if (moment.url) {
        ids.url = quint32(urlEnds.size());
        appendURL(moment.url->toStdString());
    }
    texts.push_back(ids);
}

void ProjectContext::Timeline::append(Timeline&& later)
{
    const auto shift = [](QStringList& to, QStringList& from) {
        const auto offset = quint32(to.size());
        to.append(std::move(from));
        return offset;
    };
    const quint32 bundleIDOffset = shift(bundleIDs, later.bundleIDs);
    const quint32 appNameOffset = shift(appNames, later.appNames);
    const quint32 titleOffset = shift(titles, later.titles);
    const auto urlOffset = quint32(urlEnds.size());
    const std::size_t byteOffset = urlBytes.size();
    urlBytes.append(later.urlBytes);
    for (const std::size_t end : later.urlEnds)
        urlEnds.push_back(byteOffset + end);
    at.insert(at.end(), later.at.begin(), later.at.end());
    texts.reserve(texts.size() + later.texts.size());
    for (const Texts& ids : later.texts)
        texts.push_back({ids.bundleID + bundleIDOffset, ids.appName + appNameOffset, ids.title + titleOffset,
                         ids.url == kNoURL ? kNoURL : ids.url + urlOffset});
}

ProjectContext::Timeline ProjectContext::moments(Database& database, const QDateTime& since, const QDateTime& now, int parts)
{
    // Stretches of equal time between the period's first moment and now; the
    // last one has no end, as the single read has none.
    const auto first = database.read([&](Connection& reader) {
        return reader.queryValue<std::optional<QDateTime>>("SELECT min(capturedAt) FROM capture WHERE capturedAt >= ?", since);
    });
    const QDateTime start = first && *first ? **first : since;
    const qint64 length = start.msecsTo(now);
    parts = std::clamp(parts, 1, ConnectionPool::kMaxReaders - 1);
    if (length <= 0 || parts == 1)
        return database.read([&](Connection& reader) { return moments(reader, since); });
    std::vector<QDateTime> bounds{since};
    for (int part = 1; part < parts; ++part)
        bounds.push_back(start.addMSecs(length * part / parts));
    // Each later stretch on its own thread and reader; a failed read is
    // rethrown here by its future.
    std::vector<std::future<Timeline>> later;
    for (int part = 1; part < parts; ++part) {
        std::optional<QDateTime> until;
        if (part + 1 < parts)
            until = bounds[std::size_t(part) + 1];
        later.push_back(std::async(std::launch::async, [&database, from = bounds[std::size_t(part)], until] {
            return database.read([&](Connection& reader) { return moments(reader, from, until); });
        }));
    }
    Timeline result = database.read([&](Connection& reader) { return moments(reader, since, bounds[1]); });
    for (std::future<Timeline>& part : later)
        result.append(part.get());
    return result;
}

ProjectContext::Timeline ProjectContext::moments(Connection& reader, const QDateTime& since, const std::optional<QDateTime>& until)
{
    Timeline result;
    Statement statement = until
        ? reader.prepare("SELECT capturedAt, bundleID, appName, windowTitle, url FROM capture INDEXED BY capture_context_on_capturedAt\n"
                         "WHERE capturedAt >= ? AND capturedAt < ? AND source != 'clipboard' AND displayID = 0 ORDER BY capturedAt")
        : reader.prepare("SELECT capturedAt, bundleID, appName, windowTitle, url FROM capture INDEXED BY capture_context_on_capturedAt\n"
                         "WHERE capturedAt >= ? AND source != 'clipboard' AND displayID = 0 ORDER BY capturedAt");
    if (until)
        statement.bindAll(since, *until);
    else
        statement.bindAll(since);
    // Row ids follow capture time, so the stretch's id span bounds its
    // moments: the lists are made once at their size instead of grown by
    // copying. An empty stretch has no span; a span beyond a capture a second
    // for the longest period is no estimate and reserves nothing.
    const auto span = until
        ? reader.queryValue<std::optional<std::int64_t>>(
            "SELECT coalesce((SELECT id FROM capture WHERE capturedAt >= ? ORDER BY capturedAt LIMIT 1), max(id) + 1) - "
            "(SELECT id FROM capture WHERE capturedAt >= ? ORDER BY capturedAt LIMIT 1) FROM capture",
            *until, since)
        : reader.queryValue<std::optional<std::int64_t>>(
            "SELECT max(id) - (SELECT id FROM capture WHERE capturedAt >= ? ORDER BY capturedAt LIMIT 1) + 1 FROM capture", since);
    constexpr std::int64_t kMostMoments = std::int64_t(kMaxDays) * 86'400;
    if (span && *span && **span > 0 && **span <= kMostMoments) {
        result.at.reserve(std::size_t(**span));
        result.texts.reserve(std::size_t(**span));
    }
    auto bundleIDs = textInterner(result.bundleIDs);
    auto appNames = textInterner(result.appNames);
    auto titles = textInterner(result.titles);
    // A page stays open over many moments: each address is held once.
    AddressIndex urls(result);
    // A window (app, name and title together) is looked up once per row, and
    // not at all while it stays the previous row's; its texts are interned
    // one by one only the first time it shows.
    std::deque<std::string> windowKeys;
    std::unordered_map<std::string_view, Timeline::Texts> windows;
    std::string key;
    std::string previousKey;
    Timeline::Texts previous;
    while (statement.step()) {
        const auto parsed = DateForm::storedTextToMsecs(storedUtf8(statement, 0));
        // Anything but the stored form throws the usual mismatch there.
        const qint64 at = parsed ? *parsed : statement.get<QDateTime>(0).toMSecsSinceEpoch();
        key.clear();
        for (int column = 1; column <= 3; ++column) {
            const std::string_view text = storedUtf8(statement, column);
            const auto size = std::uint32_t(text.size());
            key.append(reinterpret_cast<const char*>(&size), sizeof size);
            key.append(text);
        }
        if (key != previousKey || result.texts.empty()) {
            auto window = windows.find(key);
            if (window == windows.end()) {
                const Timeline::Texts ids{bundleIDs.id(storedUtf8(statement, 1)), appNames.id(storedUtf8(statement, 2)),
                                          titles.id(storedUtf8(statement, 3)), Timeline::kNoURL};
                window = windows.emplace(std::string_view(windowKeys.emplace_back(key)), ids).first;
            }
            previous = window->second;
            std::swap(key, previousKey);
        }
        result.at.push_back(at);
        result.texts.push_back(previous);
        if (!statement.isNull(4))
            result.texts.back().url = urls.id(storedUtf8(statement, 4));
    }
    return result;
}

ProjectContext ProjectContext::build(const QString& path, int days, const QDateTime& now, Database& database)
{
    const QStringList projectTerms = terms(path);
    const QString name = folderName(path);
    const QDateTime since = now.addSecs(-86'400 * qint64(std::clamp(days, 1, kMaxDays)));
    if (projectTerms.isEmpty()) {
        ProjectContext empty;
        empty.name = name;
        empty.since = since;
        return empty;
    }
    const Timeline found = moments(database, since, now, kReadParts);

    QStringList meetings;
    try {
        SearchFilter filter;
        filter.bounds = SearchFilter::Bounds{since, now};
        for (const SearchHit& hit : database.captures().searchTranscripts(projectTerms.first(), filter, kMeetingHits)) {
            const QString meeting = hit.windowTitle + QStringLiteral(" (") + dayLabel(hit.capturedAt) + QLatin1Char(')');
            if (!meetings.contains(meeting) && meetings.size() < kMeetings)
                meetings.append(meeting);
        }
    } catch (const std::exception&) {
        meetings.clear();
    }

    QStringList openErrors;
    try {
        for (const SeenErrorRecord& error : database.errors().seenErrors(QString(), kErrorRows)) {
            if (error.isOpen && error.lastSeenAt >= since && openErrors.size() < kOpenErrors)
                openErrors.append(error.message);
        }
    } catch (const std::exception&) {
        openErrors.clear();
    }
    return compute(name, projectTerms, since, found, meetings, openErrors);
}

ProjectContext ProjectContext::compute(const QString& name, const QStringList& terms, const QDateTime& since, const QList<Moment>& moments,
                                       const QStringList& meetings, const QStringList& openErrors)
{
    Timeline timeline;
    for (const Moment& moment : moments)
        timeline.append(moment);
    return compute(name, terms, since, timeline, meetings, openErrors);
}

ProjectContext ProjectContext::compute(const QString& name, const QStringList& terms, const QDateTime& since, const Timeline& moments,
                                       const QStringList& meetings, const QStringList& openErrors)
{
    ProjectContext context;
    context.name = name;
    context.since = since;
    context.meetings = meetings;
    context.openErrors = openErrors;

    // What depends on one text alone is worked out once per text: whether a
    // title or address names the project, whether an app is a browser.
    const QSet<QString>& browsers = ErrorMemory::browsers();
    // The terms are lower-case already; comparing without regard to case
    // spares a lower-cased copy of every text.
    const auto named = [&](const QStringList& texts) {
        std::vector<bool> result(std::size_t(texts.size()));
        for (qsizetype t = 0; t < texts.size(); ++t)
            result[std::size_t(t)] =
                std::any_of(terms.begin(), terms.end(), [&](const QString& term) { return texts[t].contains(term, Qt::CaseInsensitive); });
        return result;
    };
    const std::vector<bool> titleNamed = named(moments.titles);
    // Addresses are decoded into one buffer, so matching them makes no string.
    std::vector<bool> urlNamed(moments.urlEnds.size());
    {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QList<QChar> buffer;
        for (quint32 u = 0; u < quint32(moments.urlEnds.size()); ++u) {
            const std::string_view bytes = moments.url(u);
            buffer.resize(qsizetype(bytes.size()));
            const QChar* end = decoder.appendToBuffer(buffer.data(), QByteArrayView(bytes.data(), qsizetype(bytes.size())));
            const QStringView address(buffer.constData(), end);
            urlNamed[u] =
                std::any_of(terms.begin(), terms.end(), [&](const QString& term) { return address.contains(term, Qt::CaseInsensitive); });
        }
    }
    std::vector<bool> browser(std::size_t(moments.bundleIDs.size()));
    for (qsizetype b = 0; b < moments.bundleIDs.size(); ++b)
        browser[std::size_t(b)] = browsers.contains(moments.bundleIDs[b]);

    double total = 0;
    // Label -> (the day's date, seconds): days are ordered by the date kept
    // here, never by reading a label back.
    QHash<QString, std::pair<QDate, double>> days;
    QHash<QString, Tally> windows;
    QHash<QString, Tally> pages;
    QList<Span> spans;
    std::vector<bool> matched(moments.size(), false);
    QDate labelDate;
    QString label;
    qint64 labelStart = 0; // milliseconds since the epoch, the label's day [start, end)
    qint64 labelEnd = 0;
    std::optional<qint64> lastWorked;

    for (std::size_t i = 0; i < moments.size(); ++i) {
        const Timeline::Texts& texts = moments.texts[i];
        if (!titleNamed[texts.title] && (texts.url == Timeline::kNoURL || !urlNamed[texts.url]))
            continue;
        matched[i] = true;
        const QString& title = moments.titles[texts.title];
        const QString& appName = moments.appNames[texts.appName];
        const qint64 at = moments.at[i];
        const double c = credit(moments, i);
        // Moments come in time order and a local day is one stretch of time:
        // the day's date and label are made once, when a moment leaves the
        // stretch (each conversion to local time asks the system's zone).
        if (at < labelStart || at >= labelEnd) {
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(at, Qt::LocalTime);
            labelDate = local.date();
            label = dayLabel(local);
            labelStart = labelDate.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
            labelEnd = labelDate.addDays(1).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
        }
        const QDate date = labelDate;
        auto day = days.find(label);
        if (day == days.end())
            day = days.insert(label, {date, 0});
        day->second += c;
        add(windows, title.isEmpty() ? appName : title, appName, c);
        if (!spans.isEmpty() && (at - spans.last().end) / 1000 < kSpanGapSeconds)
            spans.last().end = at;
        else
            spans.append({at, at});
        total += c;
        lastWorked = at;
    }
    if (lastWorked)
        context.lastWorked = QDateTime::fromMSecsSinceEpoch(*lastWorked, Qt::UTC);

    // Moments and spans are both in time order, so a span that ended before
    // a moment's margin never matters again.
    constexpr qint64 kMargin = kPageMarginSeconds * 1000;
    qsizetype firstSpan = 0;
    // The browser moments around the work, in time order, and the addresses
    // they show.
    std::vector<std::size_t> around;
    std::vector<char> shown(moments.urlEnds.size(), 0);
    for (std::size_t i = 0; i < moments.size(); ++i) {
        const Timeline::Texts& texts = moments.texts[i];
        if (matched[i] || !browser[texts.bundleID])
            continue;
        const qint64 at = moments.at[i];
        while (firstSpan < spans.size() && spans[firstSpan].end + kMargin < at)
            ++firstSpan;
        // Later spans start later still: the first one left decides.
        const bool nearWork = firstSpan < spans.size() && spans[firstSpan].start - kMargin <= at;
        if (!nearWork || texts.url == Timeline::kNoURL || moments.url(texts.url).empty())
            continue;
        around.push_back(i);
        shown[texts.url] = 1;
    }
    // A page is read over many moments: each address is parsed once, and
    // parsing is most of this pass, so the addresses are shared out among
    // threads (each writes only its own sites).
    struct Site {
        QString host; // empty when none
        QString detail; // the host without "www."
    };
    std::vector<quint32> toParse;
    for (quint32 u = 0; u < quint32(shown.size()); ++u) {
        if (shown[u])
            toParse.push_back(u);
    }
    std::vector<Site> sites(moments.urlEnds.size());
    const auto parse = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const std::string_view bytes = moments.url(toParse[k]);
            QString address = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
            if (!address.startsWith(u"http"))
                address.prepend(QStringLiteral("https://"));
            const QUrl url(address);
            Site& site = sites[toParse[k]];
            if (url.isValid())
                site.host = url.host(QUrl::FullyEncoded);
            site.detail = QString(site.host).remove(QStringLiteral("www."));
        }
    };
    {
        constexpr std::size_t kSharedFrom = 512; // fewer are parsed here at once
        const std::size_t threads = toParse.size() < kSharedFrom ? 1 : std::size_t(kReadParts);
        std::vector<std::future<void>> others;
        for (std::size_t t = 1; t < threads; ++t)
            others.push_back(std::async(std::launch::async, parse, toParse.size() * t / threads, toParse.size() * (t + 1) / threads));
        parse(0, toParse.size() / threads);
        for (std::future<void>& other : others)
            other.get();
    }
    for (const std::size_t i : around) {
        const Timeline::Texts& texts = moments.texts[i];
        const Site& site = sites[texts.url];
        const QString& host = site.host;
        if (host.isEmpty())
            continue;
        if (host.contains(u"localhost") || host.startsWith(u"127."))
            continue;
        const QString& title = moments.titles[texts.title];
        add(pages, title.isEmpty() ? host : title, site.detail, credit(moments, i));
    }

    std::vector<std::pair<QDate, Day>> dayList;
    for (auto it = days.constBegin(); it != days.constEnd(); ++it) {
        const int m = roundedMinutes(it->second);
        if (m >= 1)
            dayList.push_back({it->first, {it.key(), m}});
    }
    std::sort(dayList.begin(), dayList.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : dayList)
        context.days.append(entry.second);
    context.minutes = roundedMinutes(total);
    context.windows = topItems(windows, kWindows);
    context.pages = topItems(pages, kPages);
    return context;
}

QString ProjectContext::minutesText(int minutes)
{
    if (minutes > 59)
        return QString::number(minutes / 60) + QStringLiteral(" h ") + QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'))
            + QStringLiteral(" min");
    return QString::number(minutes) + QStringLiteral(" min");
}

QString ProjectContext::dayLabel(const QDateTime& at)
{
    return QLocale().toString(at.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

QString ProjectContext::text() const
{
    if (minutes < 1)
        return QStringLiteral("Tavrik saw no work on ") + name + QStringLiteral(" since ") + dayLabel(since) + QLatin1Char('.');
    QString first = QStringLiteral("Work on ") + name + QStringLiteral(" since ") + dayLabel(since) + QStringLiteral(": ")
        + minutesText(minutes) + QStringLiteral(" on screen over ") + QString::number(days.size()) + QStringLiteral(" day");
    if (days.size() != 1)
        first += QLatin1Char('s');
    if (lastWorked)
        first += QStringLiteral(", last ") + dayLabel(*lastWorked) + QLatin1Char(' ')
            + QLocale().toString(lastWorked->toLocalTime().time(), QLocale::ShortFormat);
    QStringList lines{first};
    if (!windows.isEmpty()) {
        QStringList parts;
        for (const Item& item : windows)
            parts.append(item.title + QStringLiteral(" (") + item.detail + QStringLiteral(", ") + minutesText(item.minutes)
                         + QLatin1Char(')'));
        lines.append(QStringLiteral("Windows: ") + parts.join(QStringLiteral("; ")));
    }
    if (!pages.isEmpty()) {
        QStringList parts;
        for (const Item& item : pages)
            parts.append(item.title + QStringLiteral(" (") + item.detail + QLatin1Char(')'));
        lines.append(QStringLiteral("Read during that work: ") + parts.join(QStringLiteral("; ")));
    }
    if (!meetings.isEmpty())
        lines.append(QStringLiteral("Meetings that mention it: ") + meetings.join(QStringLiteral("; ")));
    if (!openErrors.isEmpty())
        lines.append(QStringLiteral("Errors still open: ") + openErrors.join(QStringLiteral(" | ")));
    return lines.join(QLatin1Char('\n'));
}

} // namespace tavrik
