#pragma once

#include "database/Records.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace tavrik {

// The agents of the agents card in stored order (oldest first), each with
// its one-line description and its newest runs as of the last load, and the
// two pieces of card state a row shows: which agent's runs are open and
// which agent is running by hand. A stale id (its agent deleted) is kept and
// matches no row. Only rows that change are announced. Main thread.
class AgentListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the agents card")
public:
    enum Role {
        AgentIDRole = Qt::UserRole + 1,
        NameRole,
        SubtitleRole, // trigger text, then " → " and the destinations
        SymbolRole, // by trigger kind
        EnabledRole,
        RunningRole,
        RunButtonTextRole, // "Run now" / "Running…"
        RunEnabledRole, // no agent is running by hand
        ExpandedRole,
        HasRunsRole,
        LastRunFailedRole,
        LastRunTextRole, // "Last run <when> · <trigger>"
    };
    Q_ENUM(Role)

    // One agent as the card lists it; the subtitle is worked out off the main
    // thread with the read, since naming an app or a plugin reads files.
    struct Entry {
        WorkflowRecord agent;
        QString subtitle;
        QList<WorkflowRun> runs; // newest first, at most 5
        bool operator==(const Entry& other) const = default;
    };

    explicit AgentListModel(QLocale locale = QLocale(), QTimeZone timeZone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Entry>& entries() const { return m_entries; }
    const Entry* at(int row) const;
    const Entry* entryOf(std::optional<std::int64_t> id) const;
    // The same agents in the same order only refresh the rows that differ.
    void setEntries(QList<Entry> entries);

    std::optional<std::int64_t> expanded() const { return m_expanded; }
    void setExpanded(std::optional<std::int64_t> id);
    std::optional<std::int64_t> runningID() const { return m_runningID; }
    void setRunningID(std::optional<std::int64_t> id);

    // "clock", "waveform", "sunrise", "eye", "app.badge".
    static QString symbolOf(const WorkflowRecord& agent);
    QString lastRunText(const WorkflowRun& run) const;

private:
    int rowOf(std::optional<std::int64_t> id) const;
    void rowsChanged(const QList<int>& roles);
    void rowChanged(int row, const QList<int>& roles);

    QLocale m_locale;
    QTimeZone m_timeZone;
    QList<Entry> m_entries;
    std::optional<std::int64_t> m_expanded;
    std::optional<std::int64_t> m_runningID;
};

} // namespace tavrik
