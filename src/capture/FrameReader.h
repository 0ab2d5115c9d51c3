#pragma once

#include "common/Cancellation.h"
#include "database/FrameRef.h"
#include "storage/SegmentCipher.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

class Database;
class SegmentDecoder;
class SegmentLoader;

// Turns a FrameRef back into a picture: finds the segment row, opens its movie
// (a sealed one is decrypted in memory and read through the segment loader,
// never written to disk in the clear), and decodes the frame at the reference's
// time, at full size or as a thumbnail that fits 360 x 360.
//
// Small caches, each dropping its oldest entry past its limit (a hit does not
// refresh an entry): two decoders per kind, two decrypted movies, six full
// pictures and 96 thumbnails. Cached entries are never checked against the
// database again; clearCaches() after a deletion.
//
// Any thread. The lock guards only the caches and is never held while reading
// the database or a file, decrypting or decoding, so two requests for the same
// uncached segment may both do the work; both results are cached and the
// limits still hold. Two requests for the same full picture share one decode:
// the later one waits for the earlier one's answer, and decodes itself only
// when the earlier one was cancelled. Every failure gives nothing; none is
// logged.
class FrameReader {
public:
    static constexpr qsizetype kGeneratorLimit = 2;
    static constexpr qsizetype kDecryptedLimit = 2;
    static constexpr qsizetype kImageLimit = 6;
    static constexpr qsizetype kThumbnailLimit = 96;
    static constexpr int kThumbnailSide = 360;

    // What the reader did, for tests and benchmarks.
    struct Counters {
        int decodes = 0; // pictures asked of a decoder
        int decryptions = 0; // sealed files opened
        int decodersMade = 0; // decoders opened
    };

    // Without a cipher, sealed segments cannot be shown. With a segments
    // folder, a segment's file is looked up there by its name alone: a store
    // restored or moved to another folder keeps the old folder in its rows,
    // and a row must never make the reader open a file elsewhere.
    FrameReader(std::shared_ptr<Database> database, std::optional<SegmentCipher> cipher, QString segmentsFolder = {});
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Nothing once `cancellation` is cancelled (checked between frames).
    std::optional<QImage> image(const FrameRef& ref, const Cancellation& cancellation = {});
    // The cached full picture when there is one, else a thumbnail.
    std::optional<QImage> thumbnail(const FrameRef& ref);
    // The full picture when it is cached; never decodes.
    std::optional<QImage> cachedImage(const FrameRef& ref) const;
    // Loads the full pictures into the cache, one after another.
    void prefetch(const QList<FrameRef>& refs);

    void clearCaches();
    Counters counters() const;

private:
    struct GeneratorEntry {
        std::int64_t segmentID = 0;
        // Shared with callers decoding from it while the entry is evicted.
        std::shared_ptr<SegmentDecoder> decoder;
        std::shared_ptr<SegmentLoader> loader; // sealed segments only: holds the plain bytes
    };
    // A full picture being decoded, for requests that come meanwhile.
    struct Pending {
        FrameRef ref;
        bool done = false;
        bool cancelled = false;
        std::optional<QImage> picture;
    };
    struct Cache {
        QList<GeneratorEntry> generators;
        QList<GeneratorEntry> thumbnailGenerators;
        QList<std::pair<FrameRef, QImage>> images;
        QList<std::pair<FrameRef, QImage>> thumbnails;
        QList<std::pair<std::int64_t, QByteArray>> decrypted;
    };

    std::shared_ptr<SegmentDecoder> generator(std::int64_t segmentID, bool thumbnail);
    std::optional<QByteArray> decryptedSegment(std::int64_t segmentID, const QString& path);
    // Under the lock.
    void trimDecrypted(qsizetype limit);
    // The frame from a full-size or a thumbnail decoder; nothing when either fails.
    std::optional<QImage> decode(const FrameRef& ref, bool thumbnail, const Cancellation& cancellation = {});

    const std::shared_ptr<Database> m_database;
    const std::optional<SegmentCipher> m_cipher;
    const QString m_segmentsFolder;
    mutable std::mutex m_mutex;
    Cache m_cache;
    // A decrypted movie dropped from the cache: once nothing reads it any
    // more, the next movie is decrypted into its memory, since writing
    // fresh pages costs several times the decryption.
    std::optional<QByteArray> m_spareBytes;
    // Not part of the caches: clearCaches() leaves the decodes under way.
    QList<std::shared_ptr<Pending>> m_pending;
    std::condition_variable m_pendingDone;
    Counters m_counters;
};

} // namespace tavrik
