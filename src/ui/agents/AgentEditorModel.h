#pragma once

#include "agents/AgentSummaries.h"
#include "database/Records.h"
#include "ui/design/InstalledApps.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

class PluginApprovals;

// The editor sheet over its own copy of one agent, as a form or as its
// agent file. Every form control reads and writes a field of the copy; the
// Markdown text is rendered from it on entering Markdown mode and parsed back
// on leaving it, and a text that does not parse keeps the sheet in Markdown
// mode with the parser's sentence in `error`. Save hands `done` the record
// read back from the agent's own file text, so the result is whatever the
// parser makes of it; Cancel hands it nothing. The sheet is shown while
// `open`. The editor never touches the database. Main thread.
class AgentEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the agents card")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString title READ title NOTIFY agentChanged)
    Q_PROPERTY(bool markdownMode READ markdownMode NOTIFY markdownModeChanged)
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged) // empty: none

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY agentChanged)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY agentChanged)
    Q_PROPERTY(Trigger trigger READ trigger WRITE setTrigger NOTIFY agentChanged)
    Q_PROPERTY(QString triggerText READ triggerText NOTIFY agentChanged)
    Q_PROPERTY(Schedule schedule READ schedule WRITE setSchedule NOTIFY agentChanged)
    Q_PROPERTY(int hour READ hour WRITE setHour NOTIFY agentChanged)
    Q_PROPERTY(int weekday READ weekday WRITE setWeekday NOTIFY agentChanged)
    Q_PROPERTY(QString triggerValue READ triggerValue WRITE setTriggerValue NOTIFY agentChanged)
    Q_PROPERTY(bool hasTriggerValue READ hasTriggerValue NOTIFY agentChanged)
    Q_PROPERTY(QString appButtonTitle READ appButtonTitle NOTIFY agentChanged)
    Q_PROPERTY(bool canChooseApp READ canChooseApp CONSTANT)
    // Which of the Starts row's controls follow the trigger picker.
    Q_PROPERTY(bool showsSchedule READ showsSchedule NOTIFY agentChanged)
    Q_PROPERTY(bool showsHour READ showsHour NOTIFY agentChanged)
    Q_PROPERTY(bool showsWeekday READ showsWeekday NOTIFY agentChanged)
    Q_PROPERTY(bool showsWord READ showsWord NOTIFY agentChanged)
    Q_PROPERTY(bool showsAppButton READ showsAppButton NOTIFY agentChanged)
    Q_PROPERTY(int lookbackHours READ lookbackHours WRITE setLookbackHours NOTIFY agentChanged)
    Q_PROPERTY(bool saveToNotes READ saveToNotes WRITE setSaveToNotes NOTIFY agentChanged)
    Q_PROPERTY(bool notify READ notify WRITE setNotify NOTIFY agentChanged)
    Q_PROPERTY(QString sendTo READ sendTo WRITE setSendTo NOTIFY agentChanged) // empty: none
    Q_PROPERTY(QString pluginNote READ pluginNote NOTIFY agentChanged) // empty: hidden
    Q_PROPERTY(QString outsideAppNotice READ outsideAppNotice NOTIFY agentChanged) // empty: hidden
    Q_PROPERTY(QString outsideAppNoticeTitle READ outsideAppNoticeTitle CONSTANT)

    // Options of the pickers, [{value, title}] in the order shown.
    Q_PROPERTY(QVariantList triggerOptions READ triggerOptions CONSTANT)
    Q_PROPERTY(QVariantList scheduleOptions READ scheduleOptions CONSTANT)
    Q_PROPERTY(QVariantList hourOptions READ hourOptions CONSTANT)
    Q_PROPERTY(QVariantList weekdayOptions READ weekdayOptions CONSTANT)
    Q_PROPERTY(QVariantList lookbackOptions READ lookbackOptions NOTIFY agentChanged)
    Q_PROPERTY(QVariantList destinationOptions READ destinationOptions NOTIFY destinationsChanged)
    // The installed-app picker's rows, [{id, name}], as last loaded.
    Q_PROPERTY(QVariantList installedApps READ installedApps NOTIFY installedAppsChanged)
public:
    // The kinds of trigger, in the order the picker lists them.
    enum class Trigger { Scheduled, MeetingEnded, DayStarted, Watched, AppOpened };
    Q_ENUM(Trigger)
    enum class Schedule { Hourly, Daily, Weekly };
    Q_ENUM(Schedule)

    struct Services {
        agentsummary::AppNames appNames; // unset: apps are named by their ids
        // What the installed-app picker offers, read each time it opens.
        std::function<QList<InstalledApp>()> installedApps; // unset: no app button
        // Where plugin approvals are kept; none: no plugin counts as approved.
        const PluginApprovals* approvals = nullptr;
        QLocale locale; // weekday names
    };
    using Done = std::function<void(std::optional<WorkflowRecord>)>;

    AgentEditorModel(Services services, Done done, QObject* parent = nullptr);

    // Opens the sheet on a copy of `agent`, in form mode with no text and no
    // message.
    void edit(const WorkflowRecord& agent);
    bool isOpen() const { return m_agent.has_value(); }
    const std::optional<WorkflowRecord>& agent() const { return m_agent; }
    // "New agent" for a record never stored, else "Edit agent".
    QString title() const;

    bool markdownMode() const { return m_markdownMode; }
    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString& markdown);
    QString error() const { return m_error; }

    QString name() const;
    void setName(const QString& name);
    QString prompt() const;
    void setPrompt(const QString& prompt);
    // The kind the stored text names; a text that names none reads as a
    // schedule and stays as it is until a kind is chosen.
    Trigger trigger() const;
    void setTrigger(Trigger trigger);
    QString triggerText() const;
    Schedule schedule() const;
    void setSchedule(Schedule schedule);
    int hour() const;
    void setHour(int hour);
    int weekday() const;
    void setWeekday(int weekday);
    // The watched word or the app's id; stored exactly as typed, so an
    // emptied field holds an empty text, not none.
    QString triggerValue() const;
    void setTriggerValue(const QString& value);
    bool hasTriggerValue() const;
    // "Choose app…" while no app is set, else the app's name.
    QString appButtonTitle() const;
    bool canChooseApp() const { return bool(m_services.installedApps); }
    bool showsSchedule() const { return trigger() == Trigger::Scheduled; }
    bool showsHour() const { return showsSchedule() && schedule() != Schedule::Hourly; }
    bool showsWeekday() const { return showsSchedule() && schedule() == Schedule::Weekly; }
    bool showsWord() const { return trigger() == Trigger::Watched; }
    bool showsAppButton() const { return trigger() == Trigger::AppOpened && canChooseApp(); }
    int lookbackHours() const;
    void setLookbackHours(int hours);
    bool saveToNotes() const;
    void setSaveToNotes(bool on);
    bool notify() const;
    void setNotify(bool on);
    QString sendTo() const;
    // An empty value is no destination.
    void setSendTo(const QString& value);
    QString pluginNote() const;
    // The chosen outside app's description.
    QString outsideAppNotice() const;
    static QString outsideAppNoticeTitle();

    static QVariantList triggerOptions();
    static QVariantList scheduleOptions();
    static QVariantList hourOptions();
    QVariantList weekdayOptions() const;
    QVariantList lookbackOptions() const;
    // Nowhere, the outside apps, then the installed plugins; read afresh
    // (the plugins folder listed, approvals digested) each time the form is
    // shown, announced only when they changed.
    QVariantList destinationOptions() const { return m_destinations; }

    QVariantList installedApps() const { return m_installedApps.filtered({}); }
    Q_INVOKABLE QVariantList filteredApps(const QString& filter) const { return m_installedApps.filtered(filter); }
    Q_INVOKABLE void loadInstalledApps();
    // The app picker's choice: its desktop-file id becomes the trigger value.
    Q_INVOKABLE void chooseApp(const QString& appID);

    // The Form/Markdown switch, also when the mode is already the chosen one:
    // Markdown renders the text again; Form parses it (on failure the
    // message is shown and the mode and text stay).
    Q_INVOKABLE void setMarkdownMode(bool markdown);
    Q_INVOKABLE void save();
    // Cancel, and the sheet dismissed by Escape.
    Q_INVOKABLE void cancel();

signals:
    void openChanged();
    void agentChanged();
    void markdownModeChanged();
    void markdownChanged();
    void errorChanged();
    void destinationsChanged();
    void installedAppsChanged();

private:
    template <class Value>
    void set(Value WorkflowRecord::*field, const Value& value);
    void replaceAgent(const WorkflowRecord& agent);
    void setError(const QString& error);
    void setMode(bool markdown);
    void refreshDestinations();
    void finish(std::optional<WorkflowRecord> outcome);

    Services m_services;
    Done m_done;
    std::optional<WorkflowRecord> m_agent;
    bool m_markdownMode = false;
    QString m_markdown;
    QString m_error;
    QVariantList m_destinations;
    InstalledAppList m_installedApps;
};

} // namespace tavrik
