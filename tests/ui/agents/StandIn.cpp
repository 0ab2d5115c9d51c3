// Throw-away: stands in for the agents library's file, summary and plugin
// logic until it lands. Deleted before the branch is handed over.
#include "agents/AgentMarkdown.h"
#include "agents/AgentSummaries.h"
#include "agents/Plugins.h"
#include "connectors/ConnectorKind.h"
#include "database/AgentTriggerKind.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace tavrik {
using namespace Qt::Literals::StringLiterals;

namespace agentmarkdown {
const QStringList& weekdayTokens()
{
    static const QStringList t{u"sun"_s, u"mon"_s, u"tue"_s, u"wed"_s, u"thu"_s, u"fri"_s, u"sat"_s};
    return t;
}
std::optional<int> parseHour(const QString& text)
{
    const QStringList p = text.split(u':', Qt::SkipEmptyParts);
    bool ok = false;
    const int h = p.value(0).toInt(&ok);
    return ok && h >= 0 && h <= 23 ? std::optional(h) : std::nullopt;
}
std::optional<bool> parseBool(const QString& t)
{
    if (t == u"true"_s || t == u"yes"_s || t == u"on"_s)
        return true;
    if (t == u"false"_s || t == u"no"_s || t == u"off"_s)
        return false;
    return std::nullopt;
}
WorkflowRecord parse(const QString& input, const WorkflowRecord& base)
{
    WorkflowRecord a = base;
    QString text = input;
    text.replace(u"\r\n"_s, u"\n"_s);
    const ParseError fm(u"The file must start with front matter between two --- lines."_s);
    if (!text.startsWith(u"---\n"_s))
        throw fm;
    const qsizetype close = text.indexOf(u"\n---"_s, 4);
    if (close < 0)
        throw fm;
    const QString front = text.mid(4, close - 4);
    a.prompt = text.mid(close + 4).trimmed();
    a.triggerValue.reset();
    a.sendTo.reset();
    a.lookbackHours = 0;
    for (QString line : front.split(u'\n', Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            throw ParseError(u"Line “"_s + line + u"” needs key: value."_s);
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        const QString lower = value.toLower();
        if (key == u"name"_s) {
            a.name = value;
        } else if (key == u"trigger"_s) {
            if (!agentTriggerKindFromRaw(lower))
                throw ParseError(u"Unknown trigger “"_s + value + u"”. Use schedule, meeting_ended, day_started, watched, app_opened."_s);
            a.trigger = lower;
        } else if (key == u"schedule"_s) {
            const QStringList w = lower.split(u' ', Qt::SkipEmptyParts);
            const QString kind = w.value(0);
            if (kind == u"hourly"_s) {
                a.schedule = WorkflowRecord::Schedule::hourly;
            } else if (kind == u"daily"_s) {
                const auto h = parseHour(w.value(1, u"08:00"_s));
                if (!h)
                    throw ParseError(u"The time must look like 08:00."_s);
                a.schedule = WorkflowRecord::Schedule::daily;
                a.hour = *h;
            } else if (kind == u"weekly"_s) {
                const qsizetype day = weekdayTokens().indexOf(w.value(1).left(3));
                if (w.size() < 2 || day < 0)
                    throw ParseError(u"Weekly needs a day: weekly mon 09:00."_s);
                const auto h = parseHour(w.value(2, u"09:00"_s));
                if (!h)
                    throw ParseError(u"The time must look like 08:00."_s);
                a.schedule = WorkflowRecord::Schedule::weekly;
                a.weekday = int(day) + 1;
                a.hour = *h;
            } else {
                throw ParseError(u"schedule must be hourly, daily 08:00 or weekly mon 09:00."_s);
            }
        } else if (key == u"watch"_s || key == u"app"_s) {
            a.triggerValue = value;
        } else if (key == u"lookback"_s) {
            bool ok = false;
            const int n = lower.left(lower.size() - 1).toInt(&ok);
            if (!ok || n <= 0 || !(lower.endsWith(u'h') || lower.endsWith(u'd')))
                throw ParseError(u"lookback must look like 12h or 7d."_s);
            a.lookbackHours = lower.endsWith(u'd') ? n * 24 : n;
        } else if (key == u"save_to_notes"_s || key == u"notify"_s || key == u"enabled"_s) {
            const auto b = parseBool(lower);
            if (!b)
                throw ParseError(key + u" must be true or false."_s);
            (key == u"notify"_s ? a.notify : key == u"enabled"_s ? a.enabled : a.saveToNotes) = *b;
        } else if (key == u"send_to"_s) {
            if (lower.isEmpty() || lower == u"none"_s)
                a.sendTo.reset();
            else if (connectorKindFromRaw(lower) || (lower.startsWith(u"plugin:"_s) && Plugins::isValidSlug(lower.mid(7))))
                a.sendTo = lower;
            else
                throw ParseError(u"send_to must be one of slack, notion, linear, github, hubspot, webhook, or plugin:<folder name>."_s);
        } else {
            throw ParseError(u"Unknown key “"_s + key + u"”."_s);
        }
    }
    if (a.name.trimmed().isEmpty())
        throw ParseError(u"The agent needs a name."_s);
    if (a.prompt.isEmpty())
        throw ParseError(u"Write what the agent should do under the front matter."_s);
    const auto kind = agentTriggerKindFromRaw(a.trigger).value_or(AgentTriggerKind::schedule);
    if (kind == AgentTriggerKind::watched && a.triggerValue.value_or(QString()).isEmpty())
        throw ParseError(u"A watched-word agent needs watch: <word>."_s);
    if (kind == AgentTriggerKind::appOpened && a.triggerValue.value_or(QString()).isEmpty())
        throw ParseError(u"An app agent needs app: <bundle id>."_s);
    return a;
}
QString render(const WorkflowRecord& a)
{
    QStringList l{u"---"_s, u"name: "_s + a.name, u"trigger: "_s + a.trigger};
    const auto kind = agentTriggerKindFromRaw(a.trigger).value_or(AgentTriggerKind::schedule);
    if (kind == AgentTriggerKind::schedule) {
        const QString hh = QString::asprintf("%02d:00", a.hour);
        if (a.schedule == WorkflowRecord::Schedule::hourly)
            l << u"schedule: hourly"_s;
        else if (a.schedule == WorkflowRecord::Schedule::daily)
            l << u"schedule: daily "_s + hh;
        else
            l << u"schedule: weekly "_s + weekdayTokens().value(std::clamp(a.weekday, 1, 7) - 1) + u' ' + hh;
    }
    if (a.triggerValue && !a.triggerValue->isEmpty())
        l << (kind == AgentTriggerKind::appOpened ? u"app: "_s : u"watch: "_s) + *a.triggerValue;
    if (a.lookbackHours > 0)
        l << (a.lookbackHours % 24 == 0 ? u"lookback: %1d"_s.arg(a.lookbackHours / 24) : u"lookback: %1h"_s.arg(a.lookbackHours));
    l << u"save_to_notes: "_s + (a.saveToNotes ? u"true"_s : u"false"_s) << u"notify: "_s + (a.notify ? u"true"_s : u"false"_s);
    if (a.sendTo)
        l << u"send_to: "_s + *a.sendTo;
    l << u"enabled: "_s + (a.enabled ? u"true"_s : u"false"_s) << u"---"_s;
    return l.join(u'\n') + u"\n\n"_s + a.prompt.trimmed() + u'\n';
}
} // namespace agentmarkdown

QString agentsummary::appNameOf(const WorkflowRecord& a, const AppNames& names)
{
    if (!a.triggerValue)
        return {};
    if (names)
        if (auto n = names(*a.triggerValue))
            return *n;
    return *a.triggerValue;
}

namespace {
std::optional<QString> g_folder;
}
void Plugins::setFolder(std::optional<QString> folder)
{
    g_folder = std::move(folder);
}
std::optional<QString> Plugins::folder()
{
    return g_folder;
}
Plugins::Listing Plugins::all()
{
    Listing l;
    if (!g_folder)
        return l;
    for (const QString& slug : QDir(*g_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile f(*g_folder + u'/' + slug + u"/plugin.md"_s);
        if (!isValidSlug(slug) || !f.open(QIODevice::ReadOnly)) {
            l.problems.append({slug, u"bad"_s});
            continue;
        }
        Plugin p;
        p.slug = slug;
        p.name = slug;
        p.folder = *g_folder + u'/' + slug;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
            if (line.startsWith(u"name:"_s))
                p.name = line.mid(5).trimmed();
        l.plugins.append(p);
    }
    return l;
}
std::optional<QString> Plugins::digest(const Plugin& p)
{
    QFile f(p.folder + u"/plugin.md"_s);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}
PluginApprovals::PluginApprovals(QString iniPath)
    : m_iniPath(std::move(iniPath))
{
}
std::optional<QString> PluginApprovals::digest(const QString& slug) const
{
    QSettings s(m_iniPath, QSettings::IniFormat);
    const QString v = s.value(u"stand-in/"_s + slug).toString();
    return v.isEmpty() ? std::nullopt : std::optional(v);
}
void PluginApprovals::set(const QString& slug, const QString& digest)
{
    QSettings s(m_iniPath, QSettings::IniFormat);
    s.setValue(u"stand-in/"_s + slug, digest);
}
Plugins::Approval Plugins::approval(const Plugin& p, const PluginApprovals& approvals, bool)
{
    const auto stored = approvals.digest(p.slug);
    if (!stored)
        return Approval::notApproved;
    return stored == digest(p) ? Approval::approved : Approval::changed;
}
void Plugins::approve(const Plugin& p, PluginApprovals& approvals)
{
    approvals.set(p.slug, *digest(p));
}
} // namespace tavrik
