#pragma once

#include "storage/SegmentCipher.h"

#include <QString>

#include <optional>

namespace tavrik {

class Database;

// What one sweep did, for the log and for tests.
struct MeetingAudioSweepResult {
    int sealed = 0; // plain files sealed and recorded in their meeting
    int removed = 0; // plain files (and our own leftover temporaries) deleted
    int kept = 0; // plain files left for a later start (sealing failed or no cipher)
    int meetingsEnded = 0; // meetings a crash left without an end
};

// Tidies the meeting-audio folder after a crash. Run at start-up, once the
// store is open and before anything records: the recorder seals a meeting's
// file when the meeting stops, so at start-up every plain file is one that a
// crash (or a failed seal) left behind, and every meeting without an end was
// cut off.
//
// The folder is walked by file name only; a file's meeting is the id in its
// name, never a path from a row:
// - a plain "<id>.m4a" whose meeting exists is, when audio is kept, rewritten
//   from the fragmented form a crash leaves, sealed with the meeting's cipher
//   id and recorded in the meeting (sealed path and size); when audio is not
//   kept it is deleted. A file without any audio is deleted.
// - a plain "<id>.m4a" without a meeting is deleted.
// - a sealing that fails, or a missing cipher while audio is kept, leaves the
//   plain file for a later start, with a log line.
// - temporaries of an interrupted rewrite or seal (".<id>.m4a…") are deleted.
// - anything else, and anything that is not a regular file, is left alone.
// Meetings still without an end get one: their last transcript line's end,
// else their start.
//
// Never throws: a database error ends the sweep with a log line.
MeetingAudioSweepResult sweepMeetingAudio(Database& database, const QString& meetingsFolder, const std::optional<SegmentCipher>& cipher,
                                          bool keepAudio);

} // namespace tavrik
