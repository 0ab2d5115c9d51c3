#pragma once

#include "database/AgentStep.h"
#include "database/RecordIO.h"
#include "database/TextSource.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <vector>

// The stored records of the central tables: plain values, one field per column
// under the column's name, listed in table order by `columns` (see RecordIO.h).
// Dates are UTC instants with millisecond precision; equality compares them as
// instants, so a record read back equals the one written when its dates had no
// part finer than a millisecond.

namespace tavrik {

struct CaptureRecord {
    static constexpr const char* kTable = "capture";

    std::optional<std::int64_t> id;
    QDateTime capturedAt;
    QString bundleID;
    QString appName;
    QString windowTitle;
    std::optional<QString> url;
    TextSource source = TextSource::ocr;
    std::int64_t textHash = 0;
    QString text;
    std::optional<std::int64_t> segmentID;
    std::optional<double> frameTime; // seconds into the segment
    int displayID = 0;
    // `pinned` and `note` are no fields: only their own operations set them.

    bool operator==(const CaptureRecord& other) const = default;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("capturedAt", self.capturedAt);
        visit("bundleID", self.bundleID);
        visit("appName", self.appName);
        visit("windowTitle", self.windowTitle);
        visit("url", self.url);
        visit("source", self.source);
        visit("textHash", self.textHash);
        visit("text", self.text);
        visit("segmentID", self.segmentID);
        visit("frameTime", self.frameTime);
        visit("displayID", self.displayID);
    }
};

struct SegmentRecord {
    static constexpr const char* kTable = "segment";

    std::optional<std::int64_t> id;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    QString path;
    int width = 0;
    int height = 0;
    int frameCount = 0;
    std::int64_t bytes = 0;
    bool encrypted = false;
    int displayID = 0;

    bool operator==(const SegmentRecord& other) const = default;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("startedAt", self.startedAt);
        visit("endedAt", self.endedAt);
        visit("path", self.path);
        visit("width", self.width);
        visit("height", self.height);
        visit("frameCount", self.frameCount);
        visit("bytes", self.bytes);
        visit("encrypted", self.encrypted);
        visit("displayID", self.displayID);
    }
};

struct MeetingRecord {
    static constexpr const char* kTable = "meeting";

    std::optional<std::int64_t> id;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    QString title;
    QString language = QStringLiteral("en-US");
    std::optional<QString> summary;
    std::optional<QString> decisions; // one per line
    std::optional<QString> actionItems; // one per line
    std::optional<QString> audioPath;
    std::optional<std::int64_t> audioBytes;
    std::optional<QString> speakerNames; // JSON object, speaker label -> display name
    std::optional<QString> userNotes;
    std::optional<QString> template_; // column "template" (a C++ keyword)

    bool operator==(const MeetingRecord& other) const = default;

    // The hour-long records of what the microphone hears while the screen is
    // recorded are stored as meetings under this title prefix; lists of
    // meetings leave them out.
    static constexpr QLatin1StringView kAmbientTitlePrefix{"Around you"};
    // The title starts with the prefix, ASCII letters in any case, as the
    // database's LIKE compares.
    bool isAmbient() const;

    // The display name chosen for each speaker label; empty when speakerNames
    // is absent or not a JSON object of texts.
    QMap<QString, QString> speakerNameMap() const;
    // The stored form of a name map: compact JSON text.
    static QString speakerNamesText(const QMap<QString, QString>& names);
    // How a speaker label is shown: its non-empty name in `names`, else "You",
    // "Others", "Speaker N" for "others-N", or the label itself (a known voice).
    static QString speakerDisplayName(const QString& label, const QMap<QString, QString>& names = {});

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("startedAt", self.startedAt);
        visit("endedAt", self.endedAt);
        visit("title", self.title);
        visit("language", self.language);
        visit("summary", self.summary);
        visit("decisions", self.decisions);
        visit("actionItems", self.actionItems);
        visit("audioPath", self.audioPath);
        visit("audioBytes", self.audioBytes);
        visit("speakerNames", self.speakerNames);
        visit("userNotes", self.userNotes);
        visit("template", self.template_);
    }
};

struct TranscriptSegment {
    static constexpr const char* kTable = "transcript";

    std::optional<std::int64_t> id;
    std::int64_t meetingID = 0;
    QDateTime at;
    QDateTime endAt;
    QString speaker;
    QString text;

    bool operator==(const TranscriptSegment& other) const = default;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("meetingID", self.meetingID);
        visit("at", self.at);
        visit("endAt", self.endAt);
        visit("speaker", self.speaker);
        visit("text", self.text);
    }
};

struct DigestRecord {
    static constexpr const char* kTable = "digest";

    std::optional<std::int64_t> id;
    QDateTime day;
    QString headline;
    QString summary;
    QString highlights;
    QDateTime generatedAt;

    bool operator==(const DigestRecord& other) const = default;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("day", self.day);
        visit("headline", self.headline);
        visit("summary", self.summary);
        visit("highlights", self.highlights);
        visit("generatedAt", self.generatedAt);
    }
};

struct ProfileNote {
    static constexpr const char* kTable = "profileNote";

    std::optional<std::int64_t> id;
    QString text;
    QDateTime createdAt;
    QString source;

    bool operator==(const ProfileNote& other) const = default;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("text", self.text);
        visit("createdAt", self.createdAt);
        visit("source", self.source);
    }
};

struct WorkflowRecord {
    static constexpr const char* kTable = "workflow";

    enum class Schedule { hourly, daily, weekly };

    std::optional<std::int64_t> id;
    QString name;
    QString prompt;
    Schedule schedule = Schedule::daily;
    int hour = 8; // 0..23, from which a daily or weekly agent is due
    int weekday = 2; // 1 = Sunday .. 7 = Saturday
    bool enabled = true;
    std::optional<QDateTime> lastRunAt;
    QDateTime createdAt;
    QString trigger = QStringLiteral("schedule"); // raw AgentTriggerKind, kept as text
    std::optional<QString> triggerValue;
    int lookbackHours = 0;
    bool saveToNotes = false;
    bool notify = true;
    std::optional<QString> sendTo;

    bool operator==(const WorkflowRecord& other) const = default;

    // Whether a schedule-driven agent is due at `now`, with hours, weekdays and
    // days taken in `timeZone` (the user's current one). Trigger texts that name
    // no kind count as "schedule".
    bool isDue(const QDateTime& now, const QTimeZone& timeZone) const;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("name", self.name);
        visit("prompt", self.prompt);
        visit("schedule", self.schedule);
        visit("hour", self.hour);
        visit("weekday", self.weekday);
        visit("enabled", self.enabled);
        visit("lastRunAt", self.lastRunAt);
        visit("createdAt", self.createdAt);
        visit("trigger", self.trigger);
        visit("triggerValue", self.triggerValue);
        visit("lookbackHours", self.lookbackHours);
        visit("saveToNotes", self.saveToNotes);
        visit("notify", self.notify);
        visit("sendTo", self.sendTo);
    }
};

// "hourly", "daily", "weekly".
QString rawValue(WorkflowRecord::Schedule schedule);
std::optional<WorkflowRecord::Schedule> workflowScheduleFromRaw(QStringView raw);

template <>
struct StoredEnum<WorkflowRecord::Schedule> {
    static QString rawValue(WorkflowRecord::Schedule value) { return tavrik::rawValue(value); }
    static std::optional<WorkflowRecord::Schedule> fromRaw(QStringView raw) { return workflowScheduleFromRaw(raw); }
};

struct WorkflowRun {
    static constexpr const char* kTable = "workflowRun";

    std::optional<std::int64_t> id;
    std::int64_t workflowID = 0;
    QDateTime ranAt;
    QDateTime periodStart;
    QDateTime periodEnd;
    QString output;
    QString trigger;
    QString steps = QStringLiteral("[]"); // JSON array of AgentStep objects
    QString status = QStringLiteral("done");

    bool operator==(const WorkflowRun& other) const = default;

    // The recorded steps in order; empty when `steps` does not decode, or when
    // any element lacks a key or has an unknown state.
    std::vector<AgentStep> decodedSteps() const;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("workflowID", self.workflowID);
        visit("ranAt", self.ranAt);
        visit("periodStart", self.periodStart);
        visit("periodEnd", self.periodEnd);
        visit("output", self.output);
        visit("trigger", self.trigger);
        visit("steps", self.steps);
        visit("status", self.status);
    }
};

struct AskHistoryRecord {
    static constexpr const char* kTable = "askHistory";

    std::optional<std::int64_t> id;
    QString question;
    QString answer;
    QDateTime askedAt;

    bool operator==(const AskHistoryRecord& other) const = default;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("question", self.question);
        visit("answer", self.answer);
        visit("askedAt", self.askedAt);
    }
};

} // namespace tavrik
