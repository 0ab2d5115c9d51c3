#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik {

class TaskList;

// What adding action items as reminders came to: a count, or a failure with
// the sentence to show.
struct RemindersOutcome {
    std::optional<qint64> added; // success: how many reminders were made
    std::optional<QString> message; // failure

    bool operator==(const RemindersOutcome&) const = default;
};

// Action items become reminders (to-dos) in the desktop's default task list:
// each item trimmed of spaces and tabs at both ends (line breaks inside it
// stay) is a reminder's title, `notes` its description; blank items are
// skipped and not counted. All or nothing: a failed batch leaves no reminder,
// and nothing of it is kept for a later call. Logs the count in "app".
//
// Blocking, like every TaskList call: run it on the pool, never the main
// thread. No access prompt exists here, so every failure carries a message.
RemindersOutcome addToReminders(TaskList& tasks, const QStringList& items, const QString& notes);

} // namespace tavrik
