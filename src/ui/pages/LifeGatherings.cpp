#include "ui/pages/LifeGatherings.h"

#include "common/Calendar.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "insights/Things.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace tavrik {
namespace {

constexpr int kWindowDays = 14;
constexpr int kMaxPeople = 40;
// The newest captures of a day that the name tagger reads; bounds a
// gathering to 14 times this many rows whatever the size of the store.
constexpr int kCapturesPerDay = 300;

int activeDays(const std::array<bool, kWindowDays>& days)
{
    return int(std::count(days.begin(), days.end(), true));
}

bool isMoreActive(const LifePerson& a, const LifePerson& b)
{
    const int daysA = activeDays(a.days), daysB = activeDays(b.days);
    if (daysA != daysB)
        return daysA > daysB;
    return a.lastSeen > b.lastSeen;
}

bool isMoreActive(const LifeTopic& a, const LifeTopic& b)
{
    if (a.blocks != b.blocks)
        return a.blocks > b.blocks;
    return a.lastSeen > b.lastSeen;
}

// Persons by their lower-cased name; the first written form of a name stays,
// the latest sighting (the later merged one at equal times) gives the detail.
class PeopleTable {
public:
    void merge(const QString& name, const QString& detail, const QDateTime& at, int dayIndex)
    {
        if (dayIndex < 0)
            return;
        const QString key = name.toLower();
        auto it = m_byKey.find(key);
        if (it == m_byKey.end()) {
            it = m_byKey.insert(key, m_people.size());
            m_people.append(LifePerson{name, detail, at, {}});
        }
        LifePerson& person = m_people[*it];
        person.days[dayIndex] = true;
        if (at >= person.lastSeen) {
            person.lastSeen = at;
            person.detail = detail;
        }
    }

    QList<LifePerson> mostActive(int limit)
    {
        std::stable_sort(m_people.begin(), m_people.end(), [](const LifePerson& a, const LifePerson& b) { return isMoreActive(a, b); });
        return m_people.mid(0, limit);
    }

private:
    QHash<QString, qsizetype> m_byKey;
    QList<LifePerson> m_people; // in order of first sighting
};

template <class NamesOf>
QList<LifeTopic> gatherTopics(QList<ActivityBlockRecord> blocks, const QDateTime& windowStart, const Calendar& calendar, NamesOf namesOf)
{
    // Newest first, so a topic's first block is the one that describes it.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const ActivityBlockRecord& a, const ActivityBlockRecord& b) { return a.start > b.start; });
    QHash<QString, qsizetype> byKey;
    QList<LifeTopic> topics;
    for (const ActivityBlockRecord& block : blocks) {
        const int dayIndex = lifeDayIndex(windowStart, block.start, calendar);
        for (const QString& name : namesOf(block)) {
            const QString key = name.toLower();
            auto it = byKey.find(key);
            if (it == byKey.end()) {
                it = byKey.insert(key, topics.size());
                topics.append(LifeTopic{name, block.title, block.summary, 0, block.start, {}});
            }
            LifeTopic& topic = topics[*it];
            ++topic.blocks;
            if (dayIndex >= 0)
                topic.days[dayIndex] = true;
        }
    }
    std::stable_sort(topics.begin(), topics.end(), [](const LifeTopic& a, const LifeTopic& b) { return isMoreActive(a, b); });
    return topics;
}

} // namespace

int lifeDayIndex(const QDateTime& windowStart, const QDateTime& at, const Calendar& calendar)
{
    if (!windowStart.isValid() || !at.isValid())
        return -1;
    // Calendar dates, not 86,400-second steps: a day with a clock change is
    // still one day.
    const qint64 index = calendar.dateOf(windowStart).daysTo(calendar.dateOf(at));
    return index >= 0 && index < kWindowDays ? int(index) : -1;
}

QList<LifePerson> gatherPeople(const QList<MeetingRecord>& meetings, const QDateTime& windowStart, Database& database,
                               const Calendar& calendar)
{
    PeopleTable table;

    // Voices first, so the form a user typed for a speaker is the one kept.
    for (const MeetingRecord& meeting : meetings) {
        const QString detail = QStringLiteral("In ") + (meeting.title.isEmpty() ? QStringLiteral("a meeting") : meeting.title);
        const int dayIndex = lifeDayIndex(windowStart, meeting.startedAt, calendar);
        QStringList names = meeting.speakerNameMap().values();
        names.removeDuplicates();
        for (const QString& name : std::as_const(names)) {
            if (!name.isEmpty())
                table.merge(name, detail, meeting.startedAt, dayIndex);
        }
    }

    const QDate firstDay = calendar.dateOf(windowStart);
    for (int offset = 0; offset < kWindowDays; ++offset) {
        const QDateTime from = calendar.startOfDay(firstDay.addDays(offset));
        const QDateTime to = calendar.startOfDay(firstDay.addDays(offset + 1));
        QList<Things::Source> sources;
        try {
            sources = database.read([&](Connection& reader) { return Things::sources(reader, from, to, kCapturesPerDay); });
        } catch (const std::exception&) {
            continue; // a day without captures
        }
        if (sources.isEmpty())
            continue;
        for (const Things::Item& item : Things::extract(sources).people)
            table.merge(item.value, QStringLiteral("Seen in ") + item.detail, item.lastSeen,
                        lifeDayIndex(windowStart, item.lastSeen, calendar));
    }

    return table.mostActive(kMaxPeople);
}

QList<LifeTopic> gatherProjects(const QList<ActivityBlockRecord>& blocks, const QDateTime& windowStart, const Calendar& calendar)
{
    return gatherTopics(blocks, windowStart, calendar, [](const ActivityBlockRecord& block) {
        return block.project.isEmpty() ? QStringList() : QStringList{block.project};
    });
}

QList<LifeTopic> gatherOrganizations(const QList<ActivityBlockRecord>& blocks, const QDateTime& windowStart, const Calendar& calendar)
{
    return gatherTopics(blocks, windowStart, calendar, [](const ActivityBlockRecord& block) { return block.organizationList(); });
}

} // namespace tavrik
