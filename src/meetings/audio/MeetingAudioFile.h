#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace tavrik::meetingAudioFile {

// A plain meeting audio file is written as fragmented MPEG-4 (the movie
// header with the first fragment, then a fragment every ten seconds), so a
// recording cut off by a crash still reads up to its last fragment. Once complete it is rewritten as
// one ordinary movie, which every reader handles and which seeks through a
// single index. These helpers do that rewrite, for the writer's finish and
// for the start-up sweep of files a crash left behind.

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the file at `path` is fragmented MPEG-4: a movie fragment at the
// top level, or a movie header that announces fragments. Reads box headers
// only; false for anything unreadable or not MPEG-4.
bool isFragmented(const QString& path);

// Whether the file holds at least one audio packet; false when it holds none
// or cannot be read as MPEG-4 audio at all.
bool hasAudio(const QString& path);

// Rewrites the file as an ordinary movie with the same audio packets, through
// an owner-only temporary beside it that is synced and then renamed over it;
// a torn last fragment ends the copy. Returns the number of packets copied:
// 0, with the file left as it is, when it holds none. Throws Error when the
// file cannot be read or the copy cannot be written; the original is then
// left as it was.
std::int64_t defragment(const QString& path);

} // namespace tavrik::meetingAudioFile
