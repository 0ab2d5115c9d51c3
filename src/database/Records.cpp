#include "database/Records.h"

#include "common/Json.h"
#include "database/AgentTriggerKind.h"

namespace tavrik {

namespace {

constexpr qint64 kHourlyIntervalMs = 3540 * 1000LL; // 59 minutes, so a run a little late still counts
constexpr qint64 kWeeklyIntervalMs = 518400 * 1000LL; // 6 days

} // namespace

bool MeetingRecord::isAmbient() const
{
    // The prefix is ASCII, so Qt's case folding matches only ASCII letters here.
    return title.startsWith(kAmbientTitlePrefix, Qt::CaseInsensitive);
}

QMap<QString, QString> MeetingRecord::speakerNameMap() const
{
    QMap<QString, QString> names;
    if (!speakerNames)
        return names;
    const auto parsed = Json::parse(speakerNames->toStdString());
    if (!parsed || !parsed->is_object())
        return names;
    for (const auto& [label, name] : parsed->items()) {
        if (!name.is_string())
            return {};
        names.insert(QString::fromStdString(label), QString::fromStdString(name.get<std::string>()));
    }
    return names;
}

QString MeetingRecord::speakerNamesText(const QMap<QString, QString>& names)
{
    nlohmann::json object = nlohmann::json::object();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return QString::fromStdString(Json::write(object));
}

QString MeetingRecord::speakerDisplayName(const QString& label, const QMap<QString, QString>& names)
{
    if (const auto it = names.constFind(label); it != names.cend() && !it->isEmpty())
        return *it;
    if (label == u"you")
        return QStringLiteral("You");
    if (label == u"others")
        return QStringLiteral("Others");
    static const QString kVoicePrefix = QStringLiteral("others-");
    if (label.startsWith(kVoicePrefix)) {
        bool ok = false;
        const int number = label.sliced(kVoicePrefix.size()).toInt(&ok);
        if (ok)
            return QStringLiteral("Speaker %1").arg(number);
    }
    return label;
}

QString rawValue(WorkflowRecord::Schedule schedule)
{
    switch (schedule) {
    case WorkflowRecord::Schedule::hourly:
        return QStringLiteral("hourly");
    case WorkflowRecord::Schedule::daily:
        return QStringLiteral("daily");
    case WorkflowRecord::Schedule::weekly:
        return QStringLiteral("weekly");
    }
    return QStringLiteral("daily");
}

std::optional<WorkflowRecord::Schedule> workflowScheduleFromRaw(QStringView raw)
{
    if (raw == u"hourly")
        return WorkflowRecord::Schedule::hourly;
    if (raw == u"daily")
        return WorkflowRecord::Schedule::daily;
    if (raw == u"weekly")
        return WorkflowRecord::Schedule::weekly;
    return std::nullopt;
}

bool WorkflowRecord::isDue(const QDateTime& now, const QTimeZone& timeZone) const
{
    if (!enabled)
        return false;
    const auto kind = agentTriggerKindFromRaw(trigger);
    if (kind && *kind != AgentTriggerKind::schedule)
        return false;

    const QDateTime local = now.toTimeZone(timeZone);
    switch (schedule) {
    case Schedule::hourly:
        return !lastRunAt || lastRunAt->msecsTo(now) >= kHourlyIntervalMs;
    case Schedule::daily:
        if (local.time().hour() < hour)
            return false;
        return !lastRunAt || lastRunAt->toTimeZone(timeZone).date() != local.date();
    case Schedule::weekly: {
        // Qt counts Monday = 1 .. Sunday = 7; stored weekdays count Sunday = 1.
        const int weekdaySundayFirst = local.date().dayOfWeek() % 7 + 1;
        if (weekdaySundayFirst != weekday || local.time().hour() < hour)
            return false;
        return !lastRunAt || lastRunAt->msecsTo(now) > kWeeklyIntervalMs;
    }
    }
    return false;
}

std::vector<AgentStep> WorkflowRun::decodedSteps() const
{
    const auto parsed = Json::parse(steps.toStdString());
    if (!parsed || !parsed->is_array())
        return {};
    std::vector<AgentStep> result;
    result.reserve(parsed->size());
    for (const auto& element : *parsed) {
        auto step = AgentStep::fromJson(element);
        if (!step)
            return {};
        result.push_back(std::move(*step));
    }
    return result;
}

} // namespace tavrik
