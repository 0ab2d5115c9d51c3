#pragma once

#include "database/Records.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace tavrik {

// The meeting the window shows and its transcript: owned by
// MeetingsViewModel, read by its parts, which it tells when either changes.
struct MeetingShown {
    std::optional<MeetingRecord> meeting;
    QList<TranscriptSegment> lines;

    std::optional<std::int64_t> id() const { return meeting ? meeting->id : std::nullopt; }
};

} // namespace tavrik
