#pragma once

#include "database/AgentTriggerKind.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cstdint>

namespace tavrik {

struct WorkflowRecord;

// Something that happened and may fire agents: a meeting ended, a watched
// word was seen, an app came to the front, the hour passed (schedule) or the
// day started. Only the payload of its own kind is meaningful.
struct AgentEvent {
    enum class Kind { meetingEnded, watched, appOpened, schedule, dayStarted };

    Kind kind = Kind::schedule;
    std::int64_t meetingID = 0; // meetingEnded
    QString term; // watched
    QString bundleID; // appOpened: the desktop-file id
    QString name; // appOpened: the app's display name

    static AgentEvent schedule() { return {}; }
    static AgentEvent dayStarted() { return {.kind = Kind::dayStarted, .meetingID = 0, .term = {}, .bundleID = {}, .name = {}}; }
    static AgentEvent meetingEnded(std::int64_t meetingID)
    {
        return {.kind = Kind::meetingEnded, .meetingID = meetingID, .term = {}, .bundleID = {}, .name = {}};
    }
    static AgentEvent watched(QString term)
    {
        return {.kind = Kind::watched, .meetingID = 0, .term = std::move(term), .bundleID = {}, .name = {}};
    }
    static AgentEvent appOpened(QString bundleID, QString name)
    {
        return {.kind = Kind::appOpened, .meetingID = 0, .term = {}, .bundleID = std::move(bundleID), .name = std::move(name)};
    }

    // The trigger text of a run: "Meeting ended", "“word” appeared",
    // "<name> opened", "On schedule", "Day started".
    QString label() const;
    // The kind of agent this event fires.
    AgentTriggerKind firedKind() const;

    bool operator==(const AgentEvent& other) const;
};

// A stored trigger text as a kind; text that names no kind counts as schedule.
AgentTriggerKind triggerKindOf(const WorkflowRecord& agent);

// Whether `event` fires `agent` at `now`: disabled agents never; the kinds
// must agree; schedule agents when due, day-start agents once per calendar
// day, meeting agents always; watched-word and app agents on their word
// (folded: case and diacritics ignored) or exact app id, at most once an hour.
bool matches(const WorkflowRecord& agent, const AgentEvent& event, const QDateTime& now, const QTimeZone& timeZone);

} // namespace tavrik
