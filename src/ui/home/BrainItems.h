#pragma once

#include "database/Records.h"
#include "database/SeenErrorRecord.h"
#include "database/SkillRecord.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

namespace tavrik {

class Database;

// One written artifact of the brain page: a daily digest, an agent run, a
// meeting summary or a skill, rebuilt from its stored record at every load.
struct BrainItem {
    enum class Kind { digest, agent, meeting, skill };

    QString id; // "digest-12", "run-3", "meeting-7", "skill-1"; "-0" without a stored id
    Kind kind = Kind::digest;
    QString title;
    QString source; // short provenance, lower case
    QDateTime date;
    QString body; // may hold inline Markdown

    bool operator==(const BrainItem&) const = default;
};

// "Digest", "Agent", "Meeting", "Skill".
QString rawValue(BrainItem::Kind kind);
std::optional<BrainItem::Kind> brainItemKindFromRaw(QStringView raw);
QList<BrainItem::Kind> allBrainItemKinds();

// How each kind of record becomes an artifact; a meeting without a summary
// gives none.
BrainItem brainItem(const DigestRecord& digest, const QLocale& locale, const QTimeZone& timeZone);
BrainItem brainItem(const WorkflowRun& run, const QString& agentName);
std::optional<BrainItem> brainItem(const MeetingRecord& meeting);
BrainItem brainItem(const SkillRecord& skill);

// The brain page's three lists.
struct BrainContent {
    QList<ProfileNote> notes; // newest first
    QList<SeenErrorRecord> errors; // latest sighting first, at most 300
    QList<BrainItem> items; // newest first; equal dates keep digests, runs, meetings, skills
};

inline constexpr int kBrainErrorLimit = 300;
inline constexpr int kBrainDigestLimit = 120;
inline constexpr int kBrainRunLimit = 300;
inline constexpr int kBrainMeetingLimit = 200;

// Reads the lists on the caller's thread. A read that fails counts as empty
// and the others still run.
BrainContent loadBrainContent(Database& database, const QLocale& locale = QLocale(),
                              const QTimeZone& timeZone = QTimeZone::systemTimeZone());

} // namespace tavrik
