#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

#include <memory>
#include <optional>

struct AVFormatContext;

namespace tavrik {

// Serves one decrypted segment (a complete QuickTime movie) or meeting recording (an
// MPEG-4 audio file) to FFmpeg from memory, so the plain file never reaches the disk. FFmpeg reads through a custom AVIOContext whose
// read and seek callbacks answer from the bytes with range(); nothing is decrypted per
// request. The bytes never change, so any number of demuxers may read them at once, each
// at its own position. Callers decrypt with SegmentCipher::open first.
class SegmentLoader {
public:
    static constexpr QLatin1StringView kScheme{"tavrik-seg"};
    static constexpr QLatin1StringView kContentType{"video/quicktime"};
    // The demuxer is forced rather than probed: these bytes are always a QuickTime or
    // MPEG-4 file, which FFmpeg's "mov" demuxer reads alike.
    static constexpr const char* kInputFormat = "mov";

    struct ContentInformation {
        QLatin1StringView contentType;
        qint64 contentLength = 0;
        bool byteRangeAccessSupported = false;
    };

    struct CloseFormat {
        void operator()(AVFormatContext* context) const;
    };
    // Owns the demuxer together with its I/O context and its share of the bytes, so it
    // may outlive the loader that opened it.
    using FormatContext = std::unique_ptr<AVFormatContext, CloseFormat>;

    explicit SegmentLoader(QByteArray data);

    // "tavrik-seg://segment/<id>.mov": the movie's name in FFmpeg's logs and caches.
    static QString url(qint64 segmentID);
    // "tavrik-seg://meeting/<id>.m4a": a meeting recording's name there.
    static QString meetingAudioUrl(qint64 meetingID);

    const QByteArray& data() const { return m_data; }
    ContentInformation contentInformation() const;

    // The bytes of one data request: `length` bytes from `offset`, or everything from
    // `offset` when length is absent, clipped to the end of the data. Nothing for a
    // negative offset, an offset at or past the end, or a length that is not positive.
    QByteArrayView range(qint64 offset, std::optional<qint64> length) const;

    // A demuxer over the bytes with its streams probed. Throws std::runtime_error when
    // FFmpeg cannot read them as a movie.
    FormatContext openFormat(qint64 segmentID) const { return openFormat(url(segmentID)); }
    // The same under a name of the caller's (url() or meetingAudioUrl()).
    FormatContext openFormat(const QString& name) const;

private:
    QByteArray m_data;
};

} // namespace tavrik
