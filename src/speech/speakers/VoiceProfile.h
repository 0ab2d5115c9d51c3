#pragma once

#include "common/Clock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrik {

class Connection;
class Database;

// Known voices: a named person's voice vector, learned from the speaker
// prints of the meetings where the user named a speaker label.
//
// Channels that tell voices apart store the centroid of each speaker label as
// the meeting's print for that label after every utterance, and a print of a
// label without a name is matched against the profiles, so a meeting shows a
// known person's name while it is still recording. Naming a label folds its
// print into the profile of that name.
//
// Voice vectors are stored as little-endian float32 values laid end to end,
// without header or count. Everything runs on the caller's thread inside a
// transaction it names (a Connection) or opens here; DatabaseError passes
// through, and the transaction rolls back as a whole.
struct VoiceProfile {
    static constexpr const char* kTable = "voiceProfile";
    static constexpr float kMatchThreshold = 0.88f;
    static constexpr float kMatchMargin = 0.03f;

    std::optional<std::int64_t> id;
    QString name; // as typed the first time, trimmed
    QByteArray vector; // unit length
    std::int64_t meetings = 0; // namings folded in
    QDateTime updatedAt;

    bool operator==(const VoiceProfile&) const = default;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("name", self.name);
        visit("vector", self.vector);
        visit("meetings", self.meetings);
        visit("updatedAt", self.updatedAt);
    }

    static QByteArray encodeVector(std::span<const float> vector);
    // Trailing bytes that make no whole float are ignored.
    static std::vector<float> decodeVector(QByteArrayView blob);

    // Writes the label's print (one per label and meeting) and, with `match`,
    // gives a label that has no name yet the name of a clearly matching
    // profile not already used in the meeting. Returns that name.
    static std::optional<QString> storeSpeakerPrint(Connection& db, std::int64_t meetingID, const QString& speaker,
                                                    std::span<const float> vector, std::int64_t count, bool match);
    // Folds the label's print into the profile of that name (made when there
    // is none). A blank name, or a label without a print, changes nothing.
    static void nameSpeaker(Database& database, std::int64_t meetingID, const QString& speaker, const QString& name,
                            const Clock& clock = Clock::system());
    static QList<VoiceProfile> all(Connection& db); // by name, case-insensitively
    static void forget(Connection& db, std::int64_t id);

    // The candidate whose vector scores at least the threshold against the
    // print and clearly above the next one; its index.
    static std::optional<qsizetype> bestMatch(std::span<const float> print, const QList<VoiceProfile>& candidates);
};

} // namespace tavrik
