#include "ui/home/BrainItems.h"

#include "database/Database.h"
#include "database/ErrorStore.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "database/SkillStore.h"
#include "database/WorkflowStore.h"
#include "ui/home/HomeText.h"

#include <algorithm>
#include <exception>

namespace tavrik {
namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

QString idText(const std::optional<std::int64_t>& id)
{
    return QString::number(id.value_or(0));
}

template <class F>
auto readOrEmpty(F&& read) -> decltype(read())
{
    try {
        return read();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

QString rawValue(BrainItem::Kind kind)
{
    switch (kind) {
    case BrainItem::Kind::digest:
        return QStringLiteral("Digest");
    case BrainItem::Kind::agent:
        return QStringLiteral("Agent");
    case BrainItem::Kind::meeting:
        return QStringLiteral("Meeting");
    case BrainItem::Kind::skill:
        return QStringLiteral("Skill");
    }
    return {};
}

std::optional<BrainItem::Kind> brainItemKindFromRaw(QStringView raw)
{
    for (BrainItem::Kind kind : allBrainItemKinds()) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

QList<BrainItem::Kind> allBrainItemKinds()
{
    return {BrainItem::Kind::digest, BrainItem::Kind::agent, BrainItem::Kind::meeting, BrainItem::Kind::skill};
}

BrainItem brainItem(const DigestRecord& digest, const QLocale& locale, const QTimeZone& timeZone)
{
    BrainItem item;
    item.id = QStringLiteral("digest-") + idText(digest.id);
    item.kind = BrainItem::Kind::digest;
    item.title = digest.headline.isEmpty() ? QStringLiteral("Daily digest") : digest.headline;
    item.source =
        QStringLiteral("digest") + kSeparator + locale.toString(digest.day.toTimeZone(timeZone).date(), abbreviatedDateFormat(locale));
    item.date = digest.generatedAt;
    item.body = digest.summary;
    if (!digest.highlights.isEmpty()) {
        QStringList lines;
        for (const QString& line : digest.highlights.split(u'\n', Qt::SkipEmptyParts))
            lines.append(QStringLiteral("- ") + line);
        item.body += QStringLiteral("\n\n") + lines.join(u'\n');
    }
    return item;
}

BrainItem brainItem(const WorkflowRun& run, const QString& agentName)
{
    BrainItem item;
    item.id = QStringLiteral("run-") + idText(run.id);
    item.kind = BrainItem::Kind::agent;
    item.title = agentName.isEmpty() ? QStringLiteral("Agent run") : agentName;
    item.source = QStringLiteral("agent") + kSeparator + (run.trigger.isEmpty() ? QStringLiteral("run") : run.trigger.toLower());
    item.date = run.ranAt;
    item.body = run.output;
    return item;
}

std::optional<BrainItem> brainItem(const MeetingRecord& meeting)
{
    if (!meeting.summary || meeting.summary->isEmpty())
        return std::nullopt;
    BrainItem item;
    item.id = QStringLiteral("meeting-") + idText(meeting.id);
    item.kind = BrainItem::Kind::meeting;
    item.title = meeting.title.isEmpty() ? QStringLiteral("Meeting") : meeting.title;
    item.source = QStringLiteral("meeting summary");
    item.date = meeting.endedAt.value_or(meeting.startedAt);
    item.body = *meeting.summary;
    if (meeting.decisions && !meeting.decisions->isEmpty())
        item.body += QStringLiteral("\n\n**Decisions**\n") + *meeting.decisions;
    if (meeting.actionItems && !meeting.actionItems->isEmpty())
        item.body += QStringLiteral("\n\n**Action items**\n") + *meeting.actionItems;
    return item;
}

BrainItem brainItem(const SkillRecord& skill)
{
    BrainItem item;
    item.id = QStringLiteral("skill-") + idText(skill.id);
    item.kind = BrainItem::Kind::skill;
    item.title = skill.name;
    item.source = QStringLiteral("skill");
    item.date = skill.updatedAt;
    item.body = skill.description + QStringLiteral("\n\n") + skill.body;
    return item;
}

BrainContent loadBrainContent(Database& database, const QLocale& locale, const QTimeZone& timeZone)
{
    BrainContent content;
    content.notes = readOrEmpty([&] { return database.history().profileNotes(); });
    content.errors = readOrEmpty([&] { return database.errors().seenErrors(QString(), kBrainErrorLimit); });

    QList<BrainItem>& items = content.items;
    for (const DigestRecord& digest : readOrEmpty([&] { return database.history().digests(kBrainDigestLimit); }))
        items.append(brainItem(digest, locale, timeZone));
    for (const auto& [run, agentName] : readOrEmpty([&] { return database.workflows().recentWorkflowRuns(kBrainRunLimit); }))
        items.append(brainItem(run, agentName));
    for (const MeetingRecord& meeting : readOrEmpty([&] { return database.meetings().meetings(kBrainMeetingLimit); })) {
        if (auto item = brainItem(meeting))
            items.append(std::move(*item));
    }
    for (const SkillRecord& skill : readOrEmpty([&] { return database.skills().skills(); }))
        items.append(brainItem(skill));
    std::stable_sort(items.begin(), items.end(), [](const BrainItem& a, const BrainItem& b) { return a.date > b.date; });
    return content;
}

} // namespace tavrik
