#pragma once

#include "database/AgentStep.h"
#include "database/Records.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

namespace tavrik {

// The runs of the one agent whose runs are open in the agents card, newest
// first, each as its run view draws it: when it ran, how it ended, its steps
// as flow chips, its output folded to six lines until opened. Whether a run
// is opened is kept by run id, so a reload of the same runs keeps it and
// showing another agent's runs starts every run folded. Main thread.
class RunListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the agents card")
public:
    enum Role {
        RunIDRole = Qt::UserRole + 1,
        RanAtTextRole, // abbreviated date, short time
        FailedRole, // status is exactly "failed"
        OutputRole,
        LongRole, // folded to six lines with a "Show all" button
        OpenRole,
        ToggleTextRole, // "Show all" / "Show less"
        StepsRole, // list of {name, state (StepState), symbol, detail}
    };
    Q_ENUM(Role)
    enum StepState { Done, Failed, Skipped };
    Q_ENUM(StepState)

    static constexpr int kFoldedLines = 6;
    static constexpr int kLongCharacters = 500;

    explicit RunListModel(QLocale locale = QLocale(), QTimeZone timeZone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<WorkflowRun>& runs() const { return m_runs; }
    // Runs of the same agent refresh in place; another agent's runs replace
    // the list and fold every run.
    void setRuns(std::int64_t agentID, QList<WorkflowRun> runs);
    void clear();
    void toggleOpen(int row);
    const WorkflowRun* at(int row) const;

    // More than six non-empty lines, or more than 500 characters.
    static bool isLong(const QString& output);
    // The recorded steps, or the one "Ran" step when none decode.
    static std::vector<AgentStep> shownSteps(const WorkflowRun& run);
    // "checkmark", "xmark", "minus".
    static QString symbolOf(AgentStep::State state);

private:
    bool isOpen(const WorkflowRun& run) const;

    QLocale m_locale;
    QTimeZone m_timeZone;
    std::int64_t m_agentID = 0;
    QList<WorkflowRun> m_runs;
    QSet<std::int64_t> m_open; // run ids
};

} // namespace tavrik
