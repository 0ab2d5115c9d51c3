#include "capture/FrameStore.h"

#include "capture/CaptureMetrics.h"
#include "common/Log.h"
#include "database/Database.h"
#include "database/SegmentStore.h"
#include "storage/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <exception>
#include <vector>

namespace tavrik {

namespace {

// Sealing of every store and the seal pass share it: a pass must not seal a
// file that a finishing segment is sealing, nor read a row between a file's
// sealing and its recording.
std::mutex& sealMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::int64_t fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

} // namespace

FrameStore::FrameStore(QString directory, std::shared_ptr<Database> database, std::shared_ptr<CaptureMetrics> metrics, SegmentCipher cipher,
                       std::uint32_t displayID)
    : FrameStore(std::move(directory), std::move(database), std::move(metrics), std::move(cipher), displayID, Options{})
{
}

FrameStore::FrameStore(QString directory, std::shared_ptr<Database> database, std::shared_ptr<CaptureMetrics> metrics, SegmentCipher cipher,
                       std::uint32_t displayID, Options options)
    : m_directory(std::move(directory))
    , m_database(std::move(database))
    , m_metrics(std::move(metrics))
    , m_cipher(std::move(cipher))
    , m_displayID(displayID)
    , m_options(options)
{
}

FrameStore::~FrameStore()
{
    finishSegment();
    m_queue.stop();
    m_sealQueue.stop();
}

void FrameStore::repairOpenSegments(Database& database)
{
    try {
        database.segments().closeOpenSegments();
    } catch (const std::exception& error) {
        qCWarning(lcStorage, "Closing left-over segments failed: %s", error.what());
    }
}

std::int64_t FrameStore::frameTicks(const QDateTime& capturedAt, const QDateTime& startedAt, std::optional<std::int64_t> lastTicks)
{
    const qint64 milliseconds = std::max<qint64>(startedAt.msecsTo(capturedAt), 0);
    auto ticks = std::int64_t(std::llround(double(milliseconds) * kTimescale / 1000.0));
    if (lastTicks && ticks <= *lastTicks)
        ticks = *lastTicks + 1;
    return ticks;
}

std::optional<FrameRef> FrameStore::append(const CapturedFrame& frame)
{
    std::optional<FrameRef> ref;
    m_queue.sync([&] { ref = appendOnQueue(frame); });
    return ref;
}

std::optional<FrameRef> FrameStore::appendOnQueue(const CapturedFrame& frame)
{
    if (!frame.pixelBuffer)
        return std::nullopt;
    const PixelBuffer& picture = *frame.pixelBuffer;
    const auto started = std::chrono::steady_clock::now();
    const double cpuStarted = processCPUSeconds();

    if (m_current) {
        const bool tooLong = m_current->startedAt.msecsTo(frame.capturedAt) >= kMaxSegmentMilliseconds;
        const bool full = m_current->frameCount >= kMaxFrames;
        const bool resized = picture.width() != m_current->width || picture.height() != m_current->height;
        if (tooLong || full || resized)
            finishOnQueue();
    }
    if (!m_current && !openSegment(picture, frame.capturedAt))
        return std::nullopt;

    Segment& segment = *m_current;
    const std::int64_t ticks = frameTicks(frame.capturedAt, segment.startedAt, segment.lastTicks);
    try {
        segment.encoder->append(picture, ticks);
    } catch (const std::exception& error) {
        m_metrics->update([](CaptureCounters& c) { ++c.framesEncodeDropped; });
        qCCritical(lcStorage, "Frame append failed: %s", error.what());
        finishOnQueue();
        return std::nullopt;
    }
    ++segment.frameCount;
    segment.lastTicks = ticks;

    const auto wallNanos =
        std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
    const double cpuSeconds = std::max(processCPUSeconds() - cpuStarted, 0.0);
    const auto cpuNanos = std::uint64_t(cpuSeconds * 1e9);
    m_metrics->update([&](CaptureCounters& c) {
        ++c.framesEncoded;
        c.encodeNanos += wallNanos;
        c.encodeCPUNanos += cpuNanos;
    });
    return FrameRef{segment.id, double(ticks) / kTimescale};
}

bool FrameStore::openSegment(const PixelBuffer& picture, const QDateTime& capturedAt)
{
    try {
        if (!QDir().mkpath(m_directory))
            throw std::runtime_error("cannot create the segments folder");
        QFile::setPermissions(m_directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        Segment segment;
        segment.id = m_database->segments().insertSegment(capturedAt, picture.width(), picture.height(), int(m_displayID));
        // From here a failure leaves the row open until the next start repairs it.
        segment.path = QDir(m_directory).filePath(QString::number(segment.id) + QStringLiteral(".mov"));
        QFile::remove(segment.path);
        segment.encoder = std::make_unique<SegmentEncoder>(segment.path, picture.width(), picture.height(), m_options.encoder);
        segment.startedAt = capturedAt;
        segment.width = picture.width();
        segment.height = picture.height();
        m_current = std::move(segment);
    } catch (const std::exception& error) {
        m_metrics->update([](CaptureCounters& c) { ++c.writeErrors; });
        qCCritical(lcStorage, "Cannot open segment: %s", error.what());
        return false;
    }
    m_metrics->update([](CaptureCounters& c) { ++c.segmentsOpened; });
    qCInfo(lcStorage, "Segment opened: %dx%d", m_current->width, m_current->height);
    return true;
}

std::shared_future<void> FrameStore::finishOnQueue()
{
    if (!m_current)
        return {};
    auto segment = std::make_shared<Segment>(std::move(*m_current));
    m_current.reset();
    const QDateTime endedAt = m_options.clock->now();

    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> finished = done->get_future().share();
    // Draining x265 and writing the end of the movie take a few frames' time:
    // off the store's queue, so the next frame is not held up.
    const auto queued = m_sealQueue.async([this, segment, endedAt, done] {
        completeSegment(*segment, endedAt);
        done->set_value();
    });
    if (queued == SerialQueue::Enqueued::Rejected) {
        completeSegment(*segment, endedAt);
        done->set_value();
    }
    return finished;
}

void FrameStore::completeSegment(Segment& segment, const QDateTime& endedAt)
{
    // Each step goes on after a failure: whatever file is there gets recorded
    // and sealed, and the seal pass of a later start retries what is left plain.
    try {
        segment.encoder->finish();
    } catch (const std::exception& error) {
        qCWarning(lcStorage, "Finishing a segment failed: %s", error.what());
    }
    segment.encoder.reset();

    std::lock_guard lock(sealMutex());
    try {
        if (!m_database->segments().finishSegment(segment.id, endedAt, segment.frameCount, fileSize(segment.path))) {
            // The person deleted this segment's time while it was written: what
            // the encoder wrote since goes too, and nothing is sealed.
            QFile::remove(segment.path);
            qCInfo(lcStorage, "A deleted segment was let go");
            return;
        }
    } catch (const std::exception& error) {
        qCWarning(lcStorage, "Recording a finished segment failed: %s", error.what());
    }
    try {
        const QString sealed = m_cipher.encryptFile(segment.path, segment.id);
        m_database->segments().markSegmentEncrypted(segment.id, sealed, fileSize(sealed));
    } catch (const std::exception& error) {
        qCWarning(lcStorage, "Sealing a segment failed: %s", error.what());
    }
}

void FrameStore::finishSegment()
{
    std::shared_future<void> finished;
    m_queue.sync([&] { finished = finishOnQueue(); });
    if (finished.valid() && finished.wait_for(kFinishWait) != std::future_status::ready)
        qCWarning(lcStorage, "A segment took longer than %lld s to finish", qlonglong(kFinishWait.count()));
}

void FrameStore::dropIfDeleted()
{
    m_queue.sync([this] {
        if (!m_current)
            return;
        bool gone = false;
        try {
            gone = !m_database->segments().segment(m_current->id);
        } catch (const std::exception& error) {
            qCWarning(lcStorage, "Reading the open segment failed: %s", error.what());
        }
        if (gone)
            finishOnQueue();
    });
}

void FrameStore::rest()
{
    m_queue.sync([this] {
        if (!m_current || !m_current->encoder)
            return;
        try {
            m_current->encoder->rest();
        } catch (const std::exception& error) {
            qCCritical(lcStorage, "Resting the encoder failed: %s", error.what());
            finishOnQueue();
        }
    });
}

int FrameStore::sealSegments()
{
    std::lock_guard lock(sealMutex());
    QList<SegmentRecord> rows;
    try {
        rows = m_database->segments().unsealedSegments();
    } catch (const std::exception& error) {
        qCWarning(lcStorage, "Reading unsealed segments failed: %s", error.what());
        return 0;
    }

    int sealed = 0;
    for (const SegmentRecord& row : rows) {
        if (!row.id)
            continue;
        // Only a file of our own folder is sealed and removed, whatever the
        // row names: a restored store's rows name another machine's folder.
        QString path = StoragePaths::fileInFolder(m_directory, row.path);
        if (path.isEmpty())
            continue;
        if (!QFileInfo::exists(path)) {
            // Sealed, but the run stopped before the row said so.
            const QString sealedPath = SegmentCipher::sealedPath(path);
            if (!SegmentCipher::isEncryptedFile(sealedPath))
                continue;
            path = sealedPath;
        }
        if (SegmentCipher::isEncryptedFile(path)) {
            try {
                m_database->segments().markSegmentEncrypted(*row.id, path, fileSize(path));
            } catch (const std::exception& error) {
                // The file is sealed; the next pass records it again.
                qCWarning(lcStorage, "Recording a sealed segment failed: %s", error.what());
            }
            continue;
        }
        try {
            const QString sealedPath = m_cipher.encryptFile(path, *row.id);
            m_database->segments().markSegmentEncrypted(*row.id, sealedPath, fileSize(sealedPath));
            ++sealed;
        } catch (const std::exception& error) {
            qCCritical(lcStorage, "Sealing a segment failed: %s", error.what());
        }
    }
    if (sealed > 0)
        qCInfo(lcStorage, "Sealed %d segments", sealed);
    return sealed;
}

FrameStores::FrameStores(QString directory, std::shared_ptr<Database> database, std::shared_ptr<CaptureMetrics> metrics,
                         SegmentCipher cipher, FrameStore::Options options)
    : m_directory(std::move(directory))
    , m_database(std::move(database))
    , m_metrics(std::move(metrics))
    , m_cipher(std::move(cipher))
    , m_options(options)
{
    FrameStore::repairOpenSegments(*m_database);
    m_main = std::make_unique<FrameStore>(m_directory, m_database, m_metrics, m_cipher, 0, m_options);
}

FrameStore& FrameStores::store(std::uint32_t displayID)
{
    if (displayID == 0)
        return *m_main;
    std::lock_guard lock(m_othersMutex);
    auto& slot = m_others[displayID];
    if (!slot)
        slot = std::make_unique<FrameStore>(m_directory, m_database, m_metrics, m_cipher, displayID, m_options);
    return *slot;
}

// Stores are never removed, so the pointers stay valid outside the lock, and
// a frame of a new display is not held up by the waits.
std::vector<FrameStore*> FrameStores::all()
{
    std::vector<FrameStore*> stores{m_main.get()};
    std::lock_guard lock(m_othersMutex);
    for (auto& [displayID, store] : m_others)
        stores.push_back(store.get());
    return stores;
}

void FrameStores::finishAll()
{
    for (FrameStore* store : all())
        store->finishSegment();
}

void FrameStores::dropDeleted()
{
    for (FrameStore* store : all())
        store->dropIfDeleted();
}

void FrameStores::restAll()
{
    for (FrameStore* store : all())
        store->rest();
}

} // namespace tavrik
