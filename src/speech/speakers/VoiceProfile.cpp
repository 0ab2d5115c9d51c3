#include "speech/speakers/VoiceProfile.h"

#include "common/Text.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/RecordIO.h"
#include "database/Records.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace tavrik {

namespace {

void normalise(std::vector<float>& vector)
{
    float squares = 0;
    for (const float value : vector)
        squares += value * value;
    if (!(squares > 0))
        return;
    const float length = std::sqrt(squares);
    for (float& value : vector)
        value /= length;
}

float dot(std::span<const float> a, std::span<const float> b)
{
    const std::size_t n = std::min(a.size(), b.size());
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

} // namespace

QByteArray VoiceProfile::encodeVector(std::span<const float> vector)
{
    QByteArray blob(qsizetype(vector.size() * 4), Qt::Uninitialized);
    for (std::size_t i = 0; i < vector.size(); ++i)
        qToLittleEndian(vector[i], blob.data() + i * 4);
    return blob;
}

std::vector<float> VoiceProfile::decodeVector(QByteArrayView blob)
{
    std::vector<float> vector(std::size_t(blob.size() / 4));
    for (std::size_t i = 0; i < vector.size(); ++i)
        vector[i] = qFromLittleEndian<float>(blob.data() + i * 4);
    return vector;
}

std::optional<qsizetype> VoiceProfile::bestMatch(std::span<const float> print, const QList<VoiceProfile>& candidates)
{
    if (candidates.isEmpty())
        return std::nullopt;
    std::vector<std::pair<float, qsizetype>> scores;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        scores.emplace_back(dot(print, decodeVector(candidates[i].vector)), i);
    std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (scores[0].first < kMatchThreshold)
        return std::nullopt;
    if (scores.size() > 1 && scores[0].first - scores[1].first < kMatchMargin)
        return std::nullopt;
    return scores[0].second;
}

std::optional<QString> VoiceProfile::storeSpeakerPrint(Connection& db, std::int64_t meetingID, const QString& speaker,
                                                       std::span<const float> vector, std::int64_t count, bool match)
{
    db.execute("INSERT OR REPLACE INTO speakerPrint (meetingID, speaker, vector, count) VALUES (?, ?, ?, ?)", meetingID, speaker,
               encodeVector(vector), count);
    if (!match)
        return std::nullopt;

    Statement row = db.prepare("SELECT * FROM meeting WHERE id = ?");
    row.bindAll(meetingID);
    if (!row.step())
        return std::nullopt;
    QMap<QString, QString> names = readRecord<MeetingRecord>(row).speakerNameMap();
    row.reset();
    // Matching never replaces a name a label already has, even an empty one.
    if (names.contains(speaker))
        return std::nullopt;

    // A name already on another label of this meeting is not given out twice.
    QList<VoiceProfile> candidates;
    Statement profiles = db.prepare("SELECT * FROM voiceProfile");
    while (profiles.step()) {
        VoiceProfile profile = readRecord<VoiceProfile>(profiles);
        if (std::find(names.cbegin(), names.cend(), profile.name) == names.cend())
            candidates.append(std::move(profile));
    }
    profiles.reset();

    const std::optional<qsizetype> best = bestMatch(vector, candidates);
    if (!best)
        return std::nullopt;
    const QString name = candidates[*best].name;
    names.insert(speaker, name);
    db.execute("UPDATE meeting SET speakerNames = ? WHERE id = ?", MeetingRecord::speakerNamesText(names), meetingID);
    return name;
}

void VoiceProfile::nameSpeaker(Database& database, std::int64_t meetingID, const QString& speaker, const QString& name,
                               const Clock& clock)
{
    const QString trimmed = trimmedSpacesAndTabs(name).toString();
    if (trimmed.isEmpty())
        return;
    database.write([&](Connection& db) {
        const std::optional<QByteArray> blob =
            db.queryValue<QByteArray>("SELECT vector FROM speakerPrint WHERE meetingID = ? AND speaker = ?", meetingID, speaker);
        if (!blob)
            return;
        const std::vector<float> print = decodeVector(*blob);

        std::optional<VoiceProfile> existing;
        Statement row = db.prepare("SELECT * FROM voiceProfile WHERE name = ? COLLATE NOCASE");
        row.bindAll(trimmed);
        if (row.step())
            existing = readRecord<VoiceProfile>(row);
        row.reset();

        if (!existing) {
            std::vector<float> vector = print;
            normalise(vector);
            VoiceProfile profile{std::nullopt, trimmed, encodeVector(vector), 1, clock.now()};
            insertRecord(db, profile);
            return;
        }
        const std::vector<float> old = decodeVector(existing->vector);
        std::vector<float> vector = print;
        // A profile from another feature layout cannot be averaged; the new
        // print replaces it.
        if (old.size() == print.size()) {
            const float m = float(existing->meetings);
            for (std::size_t i = 0; i < vector.size(); ++i)
                vector[i] = (m * old[i] + print[i]) / (m + 1);
        }
        normalise(vector);
        existing->vector = encodeVector(vector);
        existing->meetings += 1;
        existing->updatedAt = clock.now();
        updateRecord(db, *existing);
    });
}

QList<VoiceProfile> VoiceProfile::all(Connection& db)
{
    QList<VoiceProfile> profiles;
    Statement rows = db.prepare("SELECT * FROM voiceProfile ORDER BY name");
    while (rows.step())
        profiles.append(readRecord<VoiceProfile>(rows));
    return profiles;
}

void VoiceProfile::forget(Connection& db, std::int64_t id)
{
    db.execute("DELETE FROM voiceProfile WHERE id = ?", id);
}

} // namespace tavrik
