#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tavrik {

class Database;
struct DigestRecord;
struct MeetingRecord;
struct TranscriptSegment;

// Plain Markdown copies of daily digests, summarised meetings and agent runs
// in a folder the user chose, all under its "Tavrik" subfolder ("Daily",
// "Meetings", "Agents"). Nothing here deletes or renames a note: notes of
// deleted records, or left under an old title, stay where they are.
//
// No state and no lock: every function is synchronous and safe on any
// thread. Two syncs may overlap, because each note is replaced in one step
// (a reader sees the old or the new text, never a mix). Callers keep syncAll
// off the main thread.
//
// Dates in file names and front matter use fixed patterns ("yyyy-MM-dd",
// "HHmm") in the system's time zone; the long date and the short times
// inside a meeting note follow `locale`. New folders are owner-only, new
// notes 0600: they are plain, unencrypted copies of private text.
namespace markdownvault {

struct Outcome {
    std::int64_t written = 0; // created or rewritten
    std::int64_t unchanged = 0; // the text on disk was already identical
    std::int64_t failed = 0; // a write failed, or 1 when the folders could not be made

    bool operator==(const Outcome& other) const = default;
};

// Writes a note per digest (the 365 newest) and per summarised meeting (of
// the 500 newest), only where the text differs, and logs the counts. A
// folder that is not an absolute path, or folders that cannot be made, give
// failed 1 and no log line. Read errors count as empty lists. Never throws.
Outcome syncAll(Database& database, const QString& folder, const QLocale& locale = QLocale());

// One agent run as "Agents"/<day> <HHmm> <name>.md. A run never replaces
// another run's note: a taken name gets " 2", " 3" … before ".md". The file
// name written (not the path), or nothing on any failure. Never throws.
std::optional<QString> writeAgentNote(const QString& agentName, const QString& trigger, const QString& output, const QDateTime& runDate,
                                      const QString& folder);

QString meetingNote(const MeetingRecord& meeting, const QList<TranscriptSegment>& transcript, const QLocale& locale = QLocale());
QString dailyNote(const DigestRecord& digest);
// "<day> <HHmm> <cleaned title or Meeting>.md"
QString meetingFileName(const MeetingRecord& meeting);
// A title made safe for a file name: the characters / \ : * ? " < > | # ^ [ ],
// line breaks and control and format characters become spaces, runs of
// spaces collapse, at most 80 user-perceived characters stay, and dots and
// spaces go from both ends; `fallback` when nothing is left.
QString cleanFileName(const QString& title, const QString& fallback);
// The non-empty lines of a list field, each trimmed of spaces and tabs only.
QStringList noteLines(const std::optional<QString>& text);
// Adds one to exactly one count of `outcome`: unchanged when the file holds
// exactly `text` already, else written or failed by the replacing write.
void writeIfChanged(const QString& text, const QString& path, Outcome& outcome);

} // namespace markdownvault
} // namespace tavrik
