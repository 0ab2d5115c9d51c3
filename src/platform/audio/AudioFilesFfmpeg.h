#pragma once

#include "platform/audio/AudioFiles.h"

#include <cstddef>

namespace tavrik {

// Audio and movie files read with FFmpeg, treating every file as hostile.
//
// FFmpeg sees only a descriptor opened here (a regular file, else refused,
// so a FIFO never blocks) through our own AVIOContext: no protocol, no URL,
// and every further file a demuxer asks for (a playlist's entries, a movie's
// external references) is refused. Only the demuxers of kFormats may claim a
// file and only the audio decoders of a fixed list are ever opened; probing
// and stream analysis are capped, and metadata hands out at most
// kMetadataLimit bytes of text.
class AudioFilesFfmpeg final : public AudioFiles {
public:
    // FFmpeg's own names of the demuxers a file may be read with.
    static constexpr const char* kFormats = "mov,mp4,m4a,3gp,3g2,mj2,mp3,wav,ogg,flac,matroska,webm,aac";
    static constexpr std::size_t kMetadataLimit = 1024 * 1024;
    static constexpr std::int64_t kProbeBytes = 2 * 1024 * 1024;
    static constexpr std::int64_t kAnalyzeMicroseconds = 5'000'000;

    std::unique_ptr<AudioFileReader> openForReading(const QString& path) override;
    std::optional<QStringList> metadata(const QString& path, const QString& contentType) override;
};

} // namespace tavrik
