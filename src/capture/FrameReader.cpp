#include "capture/FrameReader.h"

#include "capture/SegmentDecoder.h"
#include "database/Database.h"
#include "database/SegmentStore.h"
#include "storage/SegmentLoader.h"
#include "storage/StoragePaths.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <utility>

namespace tavrik {

namespace {

template <class T>
void trimToLimit(QList<T>& list, qsizetype limit)
{
    if (list.size() > limit)
        list.remove(0, list.size() - limit);
}

template <class Entry>
const Entry* findSegment(const QList<Entry>& list, std::int64_t segmentID)
{
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const Entry& e) { return e.segmentID == segmentID; });
    return it == list.cend() ? nullptr : &*it;
}

const QImage* findPicture(const QList<std::pair<FrameRef, QImage>>& list, const FrameRef& ref)
{
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const auto& entry) { return entry.first == ref; });
    return it == list.cend() ? nullptr : &it->second;
}

} // namespace

FrameReader::FrameReader(std::shared_ptr<Database> database, std::optional<SegmentCipher> cipher, QString segmentsFolder)
    : m_database(std::move(database))
    , m_cipher(std::move(cipher))
    , m_segmentsFolder(std::move(segmentsFolder))
{
}

FrameReader::~FrameReader() = default;

std::optional<QImage> FrameReader::image(const FrameRef& ref, const Cancellation& cancellation)
{
    std::shared_ptr<Pending> pending;
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (const QImage* cached = findPicture(m_cache.images, ref))
                return *cached;
            const auto it = std::find_if(m_pending.cbegin(), m_pending.cend(), [&](const auto& p) { return p->ref == ref; });
            if (it == m_pending.cend())
                break;
            const std::shared_ptr<Pending> earlier = *it;
            m_pendingDone.wait(lock, [&] { return earlier->done; });
            if (!earlier->cancelled)
                return earlier->picture;
            // The earlier request gave up; this one decodes (or joins another).
        }
        pending = std::make_shared<Pending>();
        pending->ref = ref;
        m_pending.append(pending);
    }

    // Those waiting are answered even when the decode throws.
    const auto finish = [&](const std::optional<QImage>& picture, bool cancelled) {
        {
            std::lock_guard lock(m_mutex);
            m_pending.removeOne(pending);
            pending->done = true;
            pending->cancelled = cancelled;
            pending->picture = picture;
            if (picture) {
                m_cache.images.removeIf([&](const auto& entry) { return entry.first == ref; });
                m_cache.images.append({ref, *picture});
                trimToLimit(m_cache.images, kImageLimit);
            }
        }
        m_pendingDone.notify_all();
    };
    std::optional<QImage> picture;
    try {
        picture = decode(ref, false, cancellation);
    } catch (...) {
        finish(std::nullopt, true);
        throw;
    }
    finish(picture, !picture && cancellation.isCancelled());
    return picture;
}

std::optional<QImage> FrameReader::thumbnail(const FrameRef& ref)
{
    {
        std::lock_guard lock(m_mutex);
        if (const QImage* cached = findPicture(m_cache.images, ref))
            return *cached;
        if (const QImage* cached = findPicture(m_cache.thumbnails, ref))
            return *cached;
    }
    std::optional<QImage> picture = decode(ref, true);
    if (!picture)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    m_cache.thumbnails.append({ref, *picture});
    trimToLimit(m_cache.thumbnails, kThumbnailLimit);
    return picture;
}

std::optional<QImage> FrameReader::cachedImage(const FrameRef& ref) const
{
    std::lock_guard lock(m_mutex);
    if (const QImage* cached = findPicture(m_cache.images, ref))
        return *cached;
    return std::nullopt;
}

void FrameReader::prefetch(const QList<FrameRef>& refs)
{
    for (const FrameRef& ref : refs) {
        {
            std::lock_guard lock(m_mutex);
            if (findPicture(m_cache.images, ref))
                continue;
        }
        image(ref);
    }
}

void FrameReader::clearCaches()
{
    std::lock_guard lock(m_mutex);
    trimDecrypted(0);
    m_cache = Cache{};
}

void FrameReader::trimDecrypted(qsizetype limit)
{
    while (m_cache.decrypted.size() > limit)
        m_spareBytes = m_cache.decrypted.takeFirst().second;
}

FrameReader::Counters FrameReader::counters() const
{
    std::lock_guard lock(m_mutex);
    return m_counters;
}

std::optional<QImage> FrameReader::decode(const FrameRef& ref, bool thumbnail, const Cancellation& cancellation)
{
    const std::shared_ptr<SegmentDecoder> decoder = generator(ref.segmentID, thumbnail);
    if (!decoder)
        return std::nullopt;
    {
        std::lock_guard lock(m_mutex);
        ++m_counters.decodes;
    }
    return decoder->frameAt(ref.time, cancellation);
}

std::shared_ptr<SegmentDecoder> FrameReader::generator(std::int64_t segmentID, bool thumbnail)
{
    {
        std::lock_guard lock(m_mutex);
        const auto& list = thumbnail ? m_cache.thumbnailGenerators : m_cache.generators;
        if (const GeneratorEntry* entry = findSegment(list, segmentID))
            return entry->decoder;
    }

    std::optional<SegmentRecord> row;
    try {
        row = m_database->segments().segment(segmentID);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!row)
        return nullptr;
    QString path = row->path;
    if (!m_segmentsFolder.isEmpty()) {
        path = StoragePaths::fileInFolder(m_segmentsFolder, row->path);
        if (path.isEmpty())
            return nullptr;
    }
    if (!QFileInfo::exists(path))
        return nullptr;

    const QSize recordedSize(row->width, row->height);
    const std::optional<QSize> maximumSize = thumbnail ? std::optional(QSize(kThumbnailSide, kThumbnailSide)) : std::nullopt;
    GeneratorEntry entry{segmentID, nullptr, nullptr};
    if (row->encrypted || SegmentCipher::isEncryptedFile(path)) {
        std::optional<QByteArray> plain = decryptedSegment(segmentID, path);
        if (!plain)
            return nullptr;
        entry.loader = std::make_shared<SegmentLoader>(std::move(*plain));
        entry.decoder = SegmentDecoder::openLoader(*entry.loader, segmentID, recordedSize, maximumSize);
    } else {
        entry.decoder = SegmentDecoder::openFile(path, recordedSize, maximumSize);
    }
    if (!entry.decoder)
        return nullptr;

    std::lock_guard lock(m_mutex);
    ++m_counters.decodersMade;
    // A segment still being written grows with every frame; a decoder kept
    // from now would never see the later ones. (A sealed file's decoder
    // reads from its loader, which the cache keeps alive.)
    if (!row->endedAt && !entry.loader)
        return entry.decoder;
    auto& list = thumbnail ? m_cache.thumbnailGenerators : m_cache.generators;
    list.append(entry);
    trimToLimit(list, kGeneratorLimit);
    return entry.decoder;
}

std::optional<QByteArray> FrameReader::decryptedSegment(std::int64_t segmentID, const QString& path)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it =
            std::find_if(m_cache.decrypted.cbegin(), m_cache.decrypted.cend(), [&](const auto& entry) { return entry.first == segmentID; });
        if (it != m_cache.decrypted.cend())
            return it->second;
    }
    if (!m_cipher)
        return std::nullopt;
    QByteArray plain;
    {
        std::lock_guard lock(m_mutex);
        if (m_spareBytes && m_spareBytes->isDetached())
            plain = *std::exchange(m_spareBytes, std::nullopt);
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        // Mapped, so the sealed bytes are not copied before decryption.
        if (uchar* mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr) {
            m_cipher->open(QByteArrayView(mapped, file.size()), segmentID, plain);
            file.unmap(mapped);
        } else {
            m_cipher->open(file.readAll(), segmentID, plain);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }

    std::lock_guard lock(m_mutex);
    ++m_counters.decryptions;
    m_cache.decrypted.append({segmentID, plain});
    trimDecrypted(kDecryptedLimit);
    return plain;
}

} // namespace tavrik
