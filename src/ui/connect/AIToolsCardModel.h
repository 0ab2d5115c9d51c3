#pragma once

#include "api/MCPRegistrar.h"
#include "common/Clock.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tavrik {

class AIToolsCardModel;

// The card's five tool rows, in display order: Claude Code, Codex, then the
// JSON-configured clients in the registrar's order. Only rows whose shown
// values changed are announced.
class AIToolRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the AI tools card")
public:
    enum Role { ToolIDRole = Qt::UserRole + 1, TitleRole, SymbolRole, SubtitleRole, ConnectedRole, ButtonLabelRole };

    explicit AIToolRows(const AIToolsCardModel& card);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Compares each row with what the view was last told.
    void update();

private:
    struct Shown {
        QString subtitle;
        bool connected = false;
        QString buttonLabel;
        bool operator==(const Shown&) const = default;
    };
    Shown shown(int row) const;

    const AIToolsCardModel& m_card;
    std::vector<Shown> m_shown;
};

// What the "AI tools" card shows and does: registers the tavrik-mcp bridge
// with five AI coding tools through MCPRegistrar, copies the bridge's path,
// and keeps the local API's switch in step with the set of registered tools:
// any successful registration turns it on, removing the last registered tool
// turns it off, "Turn off" turns it off and leaves every registration.
//
// A row is connected when its tool is registered and the local API listens.
// Its button removes the registration while the row is connected and
// registers otherwise, so a tool still registered while the API is off
// registers again and turns the API back on.
//
// Main thread. The registrar's reads and edits run off it (they wait on
// files and on Claude Code's command line); at most one edit runs at a time,
// and overlapping reads apply in the order they end. The owner calls
// localAPIDidChange() when the switch, the port or the error changed.
class AIToolsCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString warningTitle READ warningTitle CONSTANT)
    Q_PROPERTY(QString warningMessage READ warningMessage CONSTANT)
    Q_PROPERTY(QString otherTitle READ otherTitle CONSTANT)
    Q_PROPERTY(QString otherSubtitle READ otherSubtitle CONSTANT)
    Q_PROPERTY(tavrik::AIToolRows* rows READ rows CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // The line that sets Claude Code up by hand after it could not be; "" otherwise.
    Q_PROPERTY(QString command READ command NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy CONSTANT)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY changed)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool showsTurnOff READ showsTurnOff NOTIFY changed)
public:
    static inline const QString kTitle = QStringLiteral("AI tools");
    static inline const QString kWarningTitle = QStringLiteral("Connecting a tool opens a door on this computer.");
    static inline const QString kWarningMessage = QStringLiteral(
        "Claude Code, Codex, Cursor, Windsurf, Gemini CLI or any MCP client can then search what you saw, ask Tavrik questions and "
        "read your skills, through a local server on 127.0.0.1 that nothing outside this computer can reach. What the tool does with "
        "an answer is up to that tool.");
    static inline const QString kOtherTitle = QStringLiteral("Other MCP client");
    static inline const QString kOtherSubtitle = QStringLiteral("Stdio server; point it at the bridge");
    static constexpr Clock::Duration kCopiedFor{1500};

    enum class Tool { claude, codex, cursor, windsurf, gemini };
    static constexpr int kToolCount = 5;

    struct Services {
        // Where Claude Code's command line is looked for.
        MCPRegistrar::ClaudeLookup claude = MCPRegistrar::ClaudeLookup::standard();
        QString bridgePath;
        std::function<bool()> localAPIEnabled;
        std::function<void(bool)> setLocalAPIEnabled; // stores at once
        std::function<int()> localAPIPort; // 0 while nothing listens
        // Unset hides "Copy bridge path".
        std::function<void(const QString&)> copyText;
        Clock* clock = &Clock::system();
        // Runs registrar work off the main thread; the shared pool when empty.
        std::function<void(std::function<void()>)> runner;
    };

    explicit AIToolsCardModel(Services services, QObject* parent = nullptr);
    ~AIToolsCardModel() override;

    AIToolRows* rows() const { return m_rows; }
    bool busy() const { return m_busy.has_value(); }
    QString message() const { return m_message.value_or(QString()); }
    QString command() const { return m_command; }
    bool canCopy() const { return bool(m_services.copyText); }
    QString copyLabel() const;
    bool listening() const;
    QString address() const;
    QString statusText() const;
    bool showsTurnOff() const;

    // What a row shows, by tool.
    static QString toolID(Tool tool);
    static QString title(Tool tool);
    static QString symbol(Tool tool);
    bool registered(Tool tool) const;
    bool connected(Tool tool) const;
    QString subtitle(Tool tool) const;
    QString buttonLabel(Tool tool) const;

    // Re-reads every tool's registration off the main thread.
    Q_INVOKABLE void refresh();
    // A row's button: removes the registration of a connected row, registers otherwise.
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void copyBridgePath();
    Q_INVOKABLE void turnOff();

    void localAPIDidChange();

    QString title() const { return kTitle; }
    QString warningTitle() const { return kWarningTitle; }
    QString warningMessage() const { return kWarningMessage; }
    QString otherTitle() const { return kOtherTitle; }
    QString otherSubtitle() const { return kOtherSubtitle; }

signals:
    void changed();

private:
    struct Registrations {
        bool claude = false;
        bool codex = false;
        std::set<MCPRegistrar::JSONClient> json;
    };

    // The card's own values as the view was last told them.
    struct Shown {
        bool busy = false;
        QString message;
        QString command;
        QString copyLabel;
        bool listening = false;
        QString address;
        QString statusText;
        bool showsTurnOff = false;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const;

    void work(std::function<void()> job);
    void applied(Tool tool, bool removed, const MCPRegistrar::Outcome& outcome);
    void turnOffIfUnused(Tool removed);
    void notify();

    Services m_services;
    AIToolRows* m_rows = nullptr;
    Registrations m_registrations;
    std::optional<Tool> m_busy;
    std::optional<QString> m_message;
    QString m_command;
    // Each copy keeps its own timer; the first to run out clears the label.
    bool m_copied = false;
    std::vector<TimerHandle> m_copyTimers;
    Shown m_shown;
};

} // namespace tavrik
