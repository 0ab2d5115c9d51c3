#pragma once

#include "database/Database.h"
#include "database/Records.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <string>

namespace tavrik {

// The plain export: the text of the memory as ordinary JSON files that any program
// reads. Nothing in it is encrypted, so the folder is owner-only (0700) and every file
// in it 0600. Into destination/"tavrik-export-<local date> <local time>"
// ("tavrik-export-2026-12-28 04.15.56": read at a glance, sorted by time, and
// without the colons some file systems refuse):
//
//   captures.jsonl  one compact line per capture, oldest first, keys sorted
//   meetings.json   [{meeting, transcript}], newest meeting first
//   digests.json    digests, newest day first
//   profile.json    profile notes, newest first
//
// The three arrays are pretty-printed with sorted keys; dates are ISO 8601 in UTC
// without fractions; an absent optional field is left out. Captures are streamed one
// at a time; the other lists are built in memory. Runs on a background task.
class Exporter {
public:
    static constexpr QLatin1StringView kFolderPrefix{"tavrik-export-"};
    static constexpr QLatin1StringView kCapturesFileName{"captures.jsonl"};
    static constexpr QLatin1StringView kMeetingsFileName{"meetings.json"};
    static constexpr QLatin1StringView kDigestsFileName{"digests.json"};
    static constexpr QLatin1StringView kProfileFileName{"profile.json"};
    static constexpr std::int64_t kListLimit = 100'000;

    // The export folder's name for a moment in `timeZone`.
    static QString folderName(const QDateTime& moment, const QTimeZone& timeZone);

    struct Result {
        QString folder;
        std::int64_t captures = 0;
        std::int64_t meetings = 0;
        bool operator==(const Result&) const = default;
    };

    // Throws the file system's (std::system_error), the database's and the JSON
    // writer's errors unchanged. When the export made its folder and then fails, the
    // folder is removed; an existing folder of the same name (two exports within one
    // second) is reused and left as it is on failure, and the log names it.
    static Result exportTo(Database& database, const QString& destination, const QDateTime& moment,
                           const QTimeZone& timeZone = QTimeZone::systemTimeZone());

    // One line of "captures.jsonl" without its line feed.
    static std::string captureLine(const CaptureRecord& capture);
};

} // namespace tavrik
