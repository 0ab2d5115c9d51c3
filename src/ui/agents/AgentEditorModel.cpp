#include "ui/agents/AgentEditorModel.h"

#include "agents/AgentEvent.h"
#include "agents/AgentMarkdown.h"
#include "agents/Plugins.h"
#include "common/MainThread.h"
#include "connectors/ConnectorClient.h"
#include "connectors/ConnectorKind.h"
#include "database/AgentTriggerKind.h"

#include <QVariantMap>

#include <array>

namespace tavrik {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr std::array kTriggerKinds{AgentTriggerKind::schedule, AgentTriggerKind::meetingEnded, AgentTriggerKind::dayStarted,
                                   AgentTriggerKind::watched, AgentTriggerKind::appOpened};

QVariantMap option(const QVariant& value, const QString& title)
{
    return {{u"value"_s, value}, {u"title"_s, title}};
}

} // namespace

AgentEditorModel::AgentEditorModel(Services services, Done done, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_done(std::move(done))
{
}

void AgentEditorModel::edit(const WorkflowRecord& agent)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool wasOpen = isOpen();
    m_agent = agent;
    setMode(false);
    setMarkdown({});
    setError({});
    emit agentChanged();
    refreshDestinations();
    if (!wasOpen)
        emit openChanged();
}

QString AgentEditorModel::title() const
{
    return m_agent && m_agent->id ? u"Edit agent"_s : u"New agent"_s;
}

void AgentEditorModel::setMarkdown(const QString& markdown)
{
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    emit markdownChanged();
}

template <class Value>
void AgentEditorModel::set(Value WorkflowRecord::*field, const Value& value)
{
    if (!m_agent || (*m_agent).*field == value)
        return;
    (*m_agent).*field = value;
    emit agentChanged();
}

QString AgentEditorModel::name() const
{
    return m_agent ? m_agent->name : QString();
}

void AgentEditorModel::setName(const QString& name)
{
    set(&WorkflowRecord::name, name);
}

QString AgentEditorModel::prompt() const
{
    return m_agent ? m_agent->prompt : QString();
}

void AgentEditorModel::setPrompt(const QString& prompt)
{
    set(&WorkflowRecord::prompt, prompt);
}

AgentEditorModel::Trigger AgentEditorModel::trigger() const
{
    return m_agent ? Trigger(triggerKindOf(*m_agent)) : Trigger::Scheduled;
}

void AgentEditorModel::setTrigger(Trigger trigger)
{
    const auto at = std::size_t(trigger);
    if (at < kTriggerKinds.size())
        set(&WorkflowRecord::trigger, rawValue(kTriggerKinds[at]));
}

QString AgentEditorModel::triggerText() const
{
    return m_agent ? m_agent->trigger : QString();
}

AgentEditorModel::Schedule AgentEditorModel::schedule() const
{
    return m_agent ? Schedule(m_agent->schedule) : Schedule::Daily;
}

void AgentEditorModel::setSchedule(Schedule schedule)
{
    set(&WorkflowRecord::schedule, WorkflowRecord::Schedule(schedule));
}

int AgentEditorModel::hour() const
{
    return m_agent ? m_agent->hour : 0;
}

void AgentEditorModel::setHour(int hour)
{
    set(&WorkflowRecord::hour, hour);
}

int AgentEditorModel::weekday() const
{
    return m_agent ? m_agent->weekday : 1;
}

void AgentEditorModel::setWeekday(int weekday)
{
    set(&WorkflowRecord::weekday, weekday);
}

QString AgentEditorModel::triggerValue() const
{
    return m_agent ? m_agent->triggerValue.value_or(QString()) : QString();
}

void AgentEditorModel::setTriggerValue(const QString& value)
{
    set(&WorkflowRecord::triggerValue, std::optional(value));
}

bool AgentEditorModel::hasTriggerValue() const
{
    return m_agent && m_agent->triggerValue;
}

QString AgentEditorModel::appButtonTitle() const
{
    if (!hasTriggerValue())
        return u"Choose app…"_s;
    return agentsummary::appNameOf(*m_agent, m_services.appNames);
}

int AgentEditorModel::lookbackHours() const
{
    return m_agent ? m_agent->lookbackHours : 0;
}

void AgentEditorModel::setLookbackHours(int hours)
{
    set(&WorkflowRecord::lookbackHours, hours);
}

bool AgentEditorModel::saveToNotes() const
{
    return m_agent && m_agent->saveToNotes;
}

void AgentEditorModel::setSaveToNotes(bool on)
{
    set(&WorkflowRecord::saveToNotes, on);
}

bool AgentEditorModel::notify() const
{
    return m_agent && m_agent->notify;
}

void AgentEditorModel::setNotify(bool on)
{
    set(&WorkflowRecord::notify, on);
}

QString AgentEditorModel::sendTo() const
{
    return m_agent ? m_agent->sendTo.value_or(QString()) : QString();
}

void AgentEditorModel::setSendTo(const QString& value)
{
    set(&WorkflowRecord::sendTo, value.isEmpty() ? std::nullopt : std::optional(value));
}

QString AgentEditorModel::pluginNote() const
{
    if (!m_agent || !(m_agent->sendTo && Plugins::destinationSlug(*m_agent->sendTo)))
        return {};
    return u"The output goes to the plugin's program on this computer as JSON; what the program does with it is up to the program."_s;
}

QString AgentEditorModel::outsideAppNotice() const
{
    if (!m_agent || !m_agent->sendTo)
        return {};
    const std::optional<ConnectorKind> kind = connectorKindFromRaw(*m_agent->sendTo);
    return kind ? summary(*kind) : QString();
}

QString AgentEditorModel::outsideAppNoticeTitle()
{
    return u"The output leaves this computer when the agent runs."_s;
}

QVariantList AgentEditorModel::triggerOptions()
{
    static const std::array titles{u"On a schedule"_s, u"When a meeting ends"_s, u"When my day starts"_s, u"When a word appears"_s,
                                   u"When I open an app"_s};
    QVariantList options;
    for (std::size_t at = 0; at < titles.size(); ++at)
        options << option(int(at), titles[at]);
    return options;
}

QVariantList AgentEditorModel::scheduleOptions()
{
    return {option(int(Schedule::Hourly), u"Every hour"_s), option(int(Schedule::Daily), u"Every day"_s),
            option(int(Schedule::Weekly), u"Every week"_s)};
}

QVariantList AgentEditorModel::hourOptions()
{
    QVariantList options;
    for (int hour = 0; hour < 24; ++hour)
        options << option(hour, QString::asprintf("%02d:00", hour));
    return options;
}

QVariantList AgentEditorModel::weekdayOptions() const
{
    // Agents count from Sunday; QLocale from Monday.
    QVariantList options;
    for (int weekday = 1; weekday <= 7; ++weekday)
        options << option(weekday, m_services.locale.dayName(weekday == 1 ? 7 : weekday - 1));
    return options;
}

QVariantList AgentEditorModel::lookbackOptions() const
{
    const bool meeting = m_agent && triggerKindOf(*m_agent) == AgentTriggerKind::meetingEnded;
    return {option(0, meeting ? u"The meeting"_s : u"Default"_s), option(1, u"Last hour"_s), option(24, u"Last 24 hours"_s),
            option(168, u"Last 7 days"_s), option(720, u"Last 30 days"_s)};
}

void AgentEditorModel::refreshDestinations()
{
    QVariantList options{option(QString(), u"Nowhere (stays on this computer)"_s)};
    const std::set<ConnectorKind> connected = ConnectorClient::connectedCache();
    for (const ConnectorKind kind : allConnectorKinds())
        options << option(rawValue(kind), displayName(kind) + (connected.contains(kind) ? QString() : u" (not connected)"_s));
    for (const Plugin& plugin : Plugins::all().plugins) {
        const bool approved = m_services.approvals && Plugins::approval(plugin, *m_services.approvals, true) == Plugins::Approval::approved;
        options << option(u"plugin:"_s + plugin.slug, u"Plugin: "_s + plugin.name + (approved ? QString() : u" (not approved)"_s));
    }
    if (options == m_destinations)
        return;
    m_destinations = std::move(options);
    emit destinationsChanged();
}

void AgentEditorModel::loadInstalledApps()
{
    m_installedApps.load(m_services.installedApps ? m_services.installedApps() : QList<InstalledApp>());
    emit installedAppsChanged();
}

void AgentEditorModel::chooseApp(const QString& appID)
{
    if (!appID.isEmpty())
        setTriggerValue(appID);
}

void AgentEditorModel::setMarkdownMode(bool markdown)
{
    if (!m_agent)
        return;
    setError({});
    if (markdown) {
        setMarkdown(agentmarkdown::render(*m_agent));
        setMode(true);
        return;
    }
    try {
        replaceAgent(agentmarkdown::parse(m_markdown, *m_agent));
        setMode(false);
    } catch (const UserFacingError& error) {
        setError(error.sentence());
    } catch (const std::exception& error) {
        setError(QString::fromUtf8(error.what()));
    }
}

void AgentEditorModel::save()
{
    if (!m_agent)
        return;
    setError({});
    try {
        const WorkflowRecord candidate = m_markdownMode ? agentmarkdown::parse(m_markdown, *m_agent) : *m_agent;
        finish(agentmarkdown::parse(agentmarkdown::render(candidate), candidate));
    } catch (const UserFacingError& error) {
        setError(error.sentence());
    } catch (const std::exception& error) {
        setError(QString::fromUtf8(error.what()));
    }
}

void AgentEditorModel::cancel()
{
    if (m_agent)
        finish(std::nullopt);
}

void AgentEditorModel::replaceAgent(const WorkflowRecord& agent)
{
    if (m_agent == agent)
        return;
    m_agent = agent;
    emit agentChanged();
}

void AgentEditorModel::setError(const QString& error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void AgentEditorModel::setMode(bool markdown)
{
    if (markdown == m_markdownMode)
        return;
    m_markdownMode = markdown;
    emit markdownModeChanged();
    // The form's Output row is drawn again: its destinations are read afresh.
    if (!markdown)
        refreshDestinations();
}

void AgentEditorModel::finish(std::optional<WorkflowRecord> outcome)
{
    m_agent.reset();
    emit openChanged();
    if (m_done)
        m_done(std::move(outcome));
}

} // namespace tavrik
