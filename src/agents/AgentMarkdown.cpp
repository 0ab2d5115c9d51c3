#include "agents/AgentMarkdown.h"

#include "agents/AgentEvent.h"
#include "agents/Plugins.h"
#include "common/Text.h"
#include "connectors/ConnectorKind.h"
#include "database/AgentTriggerKind.h"

#include <algorithm>
#include <array>
#include <limits>

namespace tavrik::agentmarkdown {

namespace {

constexpr std::array kTriggerKinds = {AgentTriggerKind::schedule, AgentTriggerKind::meetingEnded, AgentTriggerKind::dayStarted,
                                      AgentTriggerKind::watched, AgentTriggerKind::appOpened};

const QString kOpen = QStringLiteral("\u201C");
const QString kClose = QStringLiteral("\u201D");

[[noreturn]] void fail(const QString& message)
{
    throw ParseError(message);
}

bool isDecimal(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString unknownTriggerSentence(const QString& written)
{
    QStringList kinds;
    for (AgentTriggerKind kind : kTriggerKinds)
        kinds << rawValue(kind);
    return QStringLiteral("Unknown trigger ") + kOpen + written + kClose + QStringLiteral(". Use ") + kinds.join(QStringLiteral(", "))
        + u'.';
}

QString sendToSentence()
{
    QStringList kinds;
    for (ConnectorKind kind : allConnectorKinds())
        kinds << rawValue(kind);
    return QStringLiteral("send_to must be one of ") + kinds.join(QStringLiteral(", ")) + QStringLiteral(", or plugin:<folder name>.");
}

void applySchedule(WorkflowRecord& agent, const QString& value)
{
    const QStringList words = value.toLower().split(u' ', Qt::SkipEmptyParts);
    const QString first = words.value(0);
    auto hourOf = [&](qsizetype index, int fallback) {
        if (index >= words.size())
            return fallback;
        const std::optional<int> hour = parseHour(words[index]);
        if (!hour)
            fail(QStringLiteral("The time must look like 08:00."));
        return *hour;
    };
    if (first == u"hourly") {
        agent.schedule = WorkflowRecord::Schedule::hourly;
    } else if (first == u"daily") {
        agent.hour = hourOf(1, 8);
        agent.schedule = WorkflowRecord::Schedule::daily;
    } else if (first == u"weekly") {
        const qsizetype day = words.size() > 1 ? weekdayTokens().indexOf(words[1].left(3)) : -1;
        if (day < 0)
            fail(QStringLiteral("Weekly needs a day: weekly mon 09:00."));
        agent.hour = hourOf(2, 9);
        agent.weekday = int(day) + 1;
        agent.schedule = WorkflowRecord::Schedule::weekly;
    } else {
        fail(QStringLiteral("schedule must be hourly, daily 08:00 or weekly mon 09:00."));
    }
}

// Hours as our int field holds them; days whose hours would not fit are
// refused with the same sentence as any other bad value.
int parseLookback(const QString& value)
{
    const QString lowered = value.toLower();
    const QStringView number = QStringView(lowered).chopped(std::min<qsizetype>(1, lowered.size()));
    const QChar unit = lowered.isEmpty() ? QChar() : lowered.back();
    bool fits = false;
    const int count = isDecimal(number) ? number.toInt(&fits) : 0;
    const int perUnit = unit == u'd' ? 24 : 1;
    if (!fits || count <= 0 || (unit != u'h' && unit != u'd') || count > std::numeric_limits<int>::max() / perUnit)
        fail(QStringLiteral("lookback must look like 12h or 7d."));
    return count * perUnit;
}

std::optional<QString> parseSendTo(const QString& value)
{
    const QString lowered = value.toLower();
    if (lowered.isEmpty() || lowered == u"none")
        return std::nullopt;
    if (connectorKindFromRaw(lowered) || Plugins::destinationSlug(lowered))
        return lowered;
    fail(sendToSentence());
}

void applyLine(WorkflowRecord& agent, const QString& line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        fail(QStringLiteral("Line ") + kOpen + line + kClose + QStringLiteral(" needs key: value."));
    const QString key = trimmedSpacesAndTabs(QStringView(line).left(colon)).toString().toLower();
    const QString value = trimmedSpacesAndTabs(QStringView(line).mid(colon + 1)).toString();

    if (key == u"name") {
        agent.name = value;
    } else if (key == u"trigger") {
        const std::optional<AgentTriggerKind> kind = agentTriggerKindFromRaw(value.toLower());
        if (!kind)
            fail(unknownTriggerSentence(value));
        agent.trigger = rawValue(*kind);
    } else if (key == u"schedule") {
        applySchedule(agent, value);
    } else if (key == u"watch" || key == u"app") {
        agent.triggerValue = value;
    } else if (key == u"lookback") {
        agent.lookbackHours = parseLookback(value);
    } else if (key == u"save_to_notes" || key == u"notify" || key == u"enabled") {
        const std::optional<bool> flag = parseBool(value.toLower());
        if (!flag)
            fail(key + QStringLiteral(" must be true or false."));
        (key == u"notify" ? agent.notify : key == u"enabled" ? agent.enabled : agent.saveToNotes) = *flag;
    } else if (key == u"send_to") {
        agent.sendTo = parseSendTo(value);
    } else {
        fail(QStringLiteral("Unknown key ") + kOpen + key + kClose + u'.');
    }
}

QString twoDigitHour(int hour)
{
    return QString::asprintf("%02d:00", hour);
}

} // namespace

const QStringList& weekdayTokens()
{
    static const QStringList tokens = {QStringLiteral("sun"), QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                                       QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat")};
    return tokens;
}

std::optional<int> parseHour(const QString& text)
{
    const QStringList pieces = text.split(u':', Qt::SkipEmptyParts);
    if (pieces.isEmpty() || !isDecimal(pieces.front()))
        return std::nullopt;
    bool fits = false;
    const int hour = pieces.front().toInt(&fits);
    if (!fits || hour > 23)
        return std::nullopt;
    return hour;
}

std::optional<bool> parseBool(const QString& text)
{
    if (text == u"true" || text == u"yes" || text == u"on")
        return true;
    if (text == u"false" || text == u"no" || text == u"off")
        return false;
    return std::nullopt;
}

WorkflowRecord parse(const QString& original, const WorkflowRecord& base)
{
    const QString frontMatterSentence = QStringLiteral("The file must start with front matter between two --- lines.");
    QString text = original;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QLatin1StringView opening("---\n");
    if (!text.startsWith(opening))
        fail(frontMatterSentence);
    // The opening line's own line feed is not the start of a closing line.
    const qsizetype closing = text.indexOf(QLatin1StringView("\n---"), opening.size());
    if (closing < 0)
        fail(frontMatterSentence);

    WorkflowRecord agent = base;
    agent.prompt = trimmedWhiteSpace(QStringView(text).mid(closing + 4)).toString();
    agent.triggerValue.reset();
    agent.sendTo.reset();
    agent.lookbackHours = 0;

    const QStringView frontMatter = QStringView(text).mid(opening.size(), closing - opening.size());
    for (QStringView piece : frontMatter.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringView line = trimmedSpacesAndTabs(piece);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        applyLine(agent, line.toString());
    }

    if (trimmedSpacesAndTabs(agent.name).isEmpty())
        fail(QStringLiteral("The agent needs a name."));
    if (agent.prompt.isEmpty())
        fail(QStringLiteral("Write what the agent should do under the front matter."));
    const AgentTriggerKind kind = triggerKindOf(agent);
    const bool noValue = !agent.triggerValue || agent.triggerValue->isEmpty();
    if (kind == AgentTriggerKind::watched && noValue)
        fail(QStringLiteral("A watched-word agent needs watch: <word>."));
    if (kind == AgentTriggerKind::appOpened && noValue)
        fail(QStringLiteral("An app agent needs app: <bundle id>."));
    return agent;
}

QString render(const WorkflowRecord& agent)
{
    auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const AgentTriggerKind kind = triggerKindOf(agent);

    QStringList lines = {QStringLiteral("---"), QStringLiteral("name: ") + agent.name, QStringLiteral("trigger: ") + agent.trigger};
    if (kind == AgentTriggerKind::schedule) {
        switch (agent.schedule) {
        case WorkflowRecord::Schedule::hourly:
            lines << QStringLiteral("schedule: hourly");
            break;
        case WorkflowRecord::Schedule::daily:
            lines << QStringLiteral("schedule: daily ") + twoDigitHour(agent.hour);
            break;
        case WorkflowRecord::Schedule::weekly:
            lines << QStringLiteral("schedule: weekly ") + weekdayTokens()[std::clamp(agent.weekday, 1, 7) - 1] + u' '
                    + twoDigitHour(agent.hour);
            break;
        }
    }
    if (agent.triggerValue && !agent.triggerValue->isEmpty())
        lines << (kind == AgentTriggerKind::appOpened ? QStringLiteral("app: ") : QStringLiteral("watch: ")) + *agent.triggerValue;
    if (agent.lookbackHours > 0) {
        lines << (agent.lookbackHours % 24 == 0 ? QStringLiteral("lookback: %1d").arg(agent.lookbackHours / 24)
                                                : QStringLiteral("lookback: %1h").arg(agent.lookbackHours));
    }
    lines << QStringLiteral("save_to_notes: ") + flag(agent.saveToNotes) << QStringLiteral("notify: ") + flag(agent.notify);
    if (agent.sendTo)
        lines << QStringLiteral("send_to: ") + *agent.sendTo;
    lines << QStringLiteral("enabled: ") + flag(agent.enabled) << QStringLiteral("---");
    return lines.join(u'\n') + QStringLiteral("\n\n") + trimmedWhiteSpace(agent.prompt).toString() + u'\n';
}

} // namespace tavrik::agentmarkdown
