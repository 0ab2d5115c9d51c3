#pragma once

#include "database/RecordIO.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace tavrik {

// One screen recording made by the screen recorder (table recording).
struct RecordingRecord {
    static constexpr const char* kTable = "recording";

    std::optional<std::int64_t> id;
    QString title;
    QString path; // the movie file
    double duration = 0; // seconds
    std::int64_t bytes = 0;
    std::optional<QString> slug; // of the uploaded item, while it is shared
    QDateTime createdAt;

    bool operator==(const RecordingRecord&) const = default;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("title", self.title);
        visit("path", self.path);
        visit("duration", self.duration);
        visit("bytes", self.bytes);
        visit("slug", self.slug);
        visit("createdAt", self.createdAt);
    }
};

// RecordingStore::updateRecording's change of the slug: a new slug, or none to
// clear it. Passing no change at all leaves the column alone.
struct RecordingSlugChange {
    std::optional<QString> slug;
};

// One item uploaded to the sharing service (table sharedLink), keyed by the
// service's slug rather than a row id.
struct SharedLinkRecord {
    enum class Kind { video, meeting };

    QString slug;
    Kind kind = Kind::video;
    QString title;
    QString url;
    QString deleteToken;
    std::optional<std::int64_t> meetingID; // only for a meeting page
    QDateTime createdAt;

    bool operator==(const SharedLinkRecord&) const = default;
};

// "video", "meeting".
QString rawValue(SharedLinkRecord::Kind kind);
std::optional<SharedLinkRecord::Kind> sharedLinkKindFromRaw(QStringView raw);

template <>
struct StoredEnum<SharedLinkRecord::Kind> {
    static QString rawValue(SharedLinkRecord::Kind value) { return tavrik::rawValue(value); }
    static std::optional<SharedLinkRecord::Kind> fromRaw(QStringView raw) { return sharedLinkKindFromRaw(raw); }
};

} // namespace tavrik
