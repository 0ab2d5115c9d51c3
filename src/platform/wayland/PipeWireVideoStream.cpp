#include "platform/wayland/PipeWireVideoStream.h"

#include "common/Log.h"
#include "platform/desktop/ScreenSource.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace tavrik {

static_assert(std::endian::native == std::endian::little, "the pixel shuffles read 32-bit words of a little-endian machine");

namespace {

// Regions a producer may report per buffer; more than that and it sends the
// whole frame, which the intake compares in full anyway.
constexpr int kDamageRegions = 16;
// Pictures kept for reuse: one being filled, one or two still with the
// capture chain.
constexpr std::size_t kPoolSize = 3;
// Buffers asked of the producer. A buffer we hand back reaches it only on the
// graph's next cycle, and a producer that cycles only when it sends stalls for
// good when a burst of changes leaves it none free: with two it did.
constexpr int kBuffers = 4;
constexpr std::uint32_t kOpaque = 0xff000000u;

QString endedSentence()
{
    return QStringLiteral("The screen share ended.");
}

void initPipeWire()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// One pass over the picture: each 32-bit source pixel (read as a
// little-endian word) becomes B | G << 8 | R << 16 | opaque alpha. Alpha is
// forced: a screen is opaque, and the x formats carry padding there.
template <typename Shuffle>
void convertPixels(const std::uint8_t* source, std::size_t stride, PixelBuffer& out, Shuffle shuffle)
{
    const int width = out.width();
    for (int y = 0; y < out.height(); ++y) {
        const std::uint8_t* from = source + std::size_t(y) * stride;
        auto* to = reinterpret_cast<std::uint32_t*>(out.row(y));
        for (int x = 0; x < width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, from + std::size_t(x) * 4, 4);
            to[x] = shuffle(v);
        }
    }
}

bool convert(spa_video_format format, const std::uint8_t* source, std::size_t stride, PixelBuffer& out)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
        convertPixels(source, stride, out, [](std::uint32_t v) { return v | kOpaque; });
        return true;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
        convertPixels(source, stride, out,
                      [](std::uint32_t v) { return ((v & 0xffu) << 16) | (v & 0xff00u) | ((v >> 16) & 0xffu) | kOpaque; });
        return true;
    case SPA_VIDEO_FORMAT_xRGB:
    case SPA_VIDEO_FORMAT_ARGB:
        convertPixels(source, stride, out,
                      [](std::uint32_t v) { return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | kOpaque; });
        return true;
    case SPA_VIDEO_FORMAT_xBGR:
    case SPA_VIDEO_FORMAT_ABGR:
        convertPixels(source, stride, out, [](std::uint32_t v) { return (v >> 8) | kOpaque; });
        return true;
    default:
        return false;
    }
}

// A shared-memory picture whose rows lie as ours do, read with one call
// straight into `out`, then put into our byte order there. Mapping the
// producer's buffer instead costs a page-table entry for every 4 KB of it on
// every frame, more than the copy itself. False when it cannot be read so.
bool readInPlace(spa_video_format format, const spa_data& data, std::size_t offset, std::size_t stride, PixelBuffer& out)
{
    if (data.type != SPA_DATA_MemFd || data.fd < 0 || stride != std::size_t(out.bytesPerRow()))
        return false;
    const std::size_t bytes = stride * std::size_t(out.height());
    if (offset + bytes > data.maxsize)
        return false;
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(int(data.fd), out.data() + done, bytes - done, off_t(data.mapoffset + offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return convert(format, out.data(), stride, out);
}

// A buffer's bytes for one read. Shared-memory buffers are mapped only while
// they are copied: kept mapped, the producer's buffers (each a picture of the
// whole output) would count as this program's memory for as long as the stream
// is open, a still screen included.
class BufferBytes {
public:
    explicit BufferBytes(const spa_data& data)
    {
        if (data.type == SPA_DATA_MemPtr) {
            m_bytes = static_cast<const std::uint8_t*>(data.data);
            return;
        }
        if (data.type != SPA_DATA_MemFd || data.fd < 0 || data.maxsize == 0)
            return;
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t start = data.mapoffset / page * page;
        const std::size_t length = data.maxsize + (data.mapoffset - start);
        // Populated at once: the whole picture is read right away.
        void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, int(data.fd), off_t(start));
        if (mapped == MAP_FAILED)
            return;
        m_mapped = mapped;
        m_length = length;
        m_bytes = static_cast<const std::uint8_t*>(mapped) + (data.mapoffset - start);
    }
    ~BufferBytes()
    {
        if (m_mapped)
            ::munmap(m_mapped, m_length);
    }
    BufferBytes(const BufferBytes&) = delete;
    BufferBytes& operator=(const BufferBytes&) = delete;

    // Null when the buffer cannot be read.
    const std::uint8_t* bytes() const { return m_bytes; }

private:
    const std::uint8_t* m_bytes = nullptr;
    void* m_mapped = nullptr;
    std::size_t m_length = 0;
};

// The damage one buffer reports, clipped to the picture. The meta array ends
// at its first empty region; what follows is stale. nullopt when the producer
// sent no usable region.
std::optional<std::vector<QRect>> damageOf(const spa_buffer* buffer, QSize size)
{
    const spa_meta* meta = spa_buffer_find_meta(buffer, SPA_META_VideoDamage);
    if (!meta || !meta->data)
        return std::nullopt;
    const QRect whole(QPoint(0, 0), size);
    const auto* regions = static_cast<const spa_meta_region*>(meta->data);
    const std::size_t count = meta->size / sizeof(spa_meta_region);
    std::vector<QRect> rects;
    for (std::size_t i = 0; i < count && spa_meta_region_is_valid(&regions[i]); ++i) {
        const spa_region& r = regions[i].region;
        const QRect rect = QRect(r.position.x, r.position.y, int(r.size.width), int(r.size.height)) & whole;
        if (rect == whole)
            return std::vector<QRect>{whole};
        if (!rect.isEmpty())
            rects.push_back(rect);
    }
    if (rects.empty())
        return std::nullopt;
    return rects;
}

// Damage since the last picture handed out: buffers that were skipped (an
// older one behind a newer, a corrupted one) still changed the screen.
class PendingDamage {
public:
    void add(std::optional<std::vector<QRect>> damage)
    {
        if (!damage)
            m_unknown = true;
        else if (!m_unknown)
            m_rects.insert(m_rects.end(), damage->begin(), damage->end());
    }
    // A new format starts afresh: the producer damages the whole of its
    // first picture.
    void clear()
    {
        m_unknown = false;
        m_rects.clear();
    }
    std::optional<std::vector<QRect>> take(QSize size)
    {
        std::optional<std::vector<QRect>> result;
        if (!m_unknown) {
            const QRect whole(QPoint(0, 0), size);
            result = std::find(m_rects.begin(), m_rects.end(), whole) != m_rects.end() ? std::vector<QRect>{whole} : std::move(m_rects);
        }
        m_unknown = false;
        m_rects.clear();
        return result;
    }

private:
    bool m_unknown = false;
    std::vector<QRect> m_rects;
};

} // namespace

// Everything below runs on the thread loop or under its lock, unless it says
// otherwise: PipeWire calls the listeners on the loop's thread holding the
// lock, and stop() takes the lock to tear down, so once stop() holds it no
// handler is running.
struct PipeWireVideoStream::Loop {
    int fd;
    std::uint32_t nodeId;
    Handlers handlers;

    pw_thread_loop* thread = nullptr; // owned; the thread runs from the end of start() to stop()
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};

    bool stopping = false;
    bool ended = false;
    bool connected = false;
    bool toldUnreadable = false; // a buffer that could not be read was logged
    spa_video_format format = SPA_VIDEO_FORMAT_UNKNOWN;
    QSize frameSize;
    // Shared with the capture chain: a picture is free again once its
    // use_count() drops back to 1 (only the pool holds it).
    std::vector<std::shared_ptr<PixelBuffer>> pool;
    PendingDamage damage;

    mutable std::mutex sizeLock;
    QSize publishedSize; // under sizeLock, for size() from any thread

    Loop(int remoteFd, std::uint32_t node, Handlers h)
        : fd(remoteFd)
        , nodeId(node)
        , handlers(std::move(h))
    {
    }

    void end(const QString& reason)
    {
        if (ended || stopping)
            return;
        ended = true;
        qCInfo(lcCapture) << "screen share stream ended:" << reason;
        if (!handlers.ended)
            return;
        try {
            handlers.ended(endedSentence());
        } catch (const std::exception& e) {
            qCWarning(lcCapture) << "screen share end handler failed:" << e.what();
        }
    }

    void formatChanged(const spa_pod* param);
    void process();
    std::shared_ptr<PixelBuffer> freePicture();
    PixelBufferPtr picture(const spa_buffer* buffer);
    PixelBufferPtr unreadable(const char* why);
    void teardown();

    static void onCoreError(void* data, std::uint32_t id, int, int res, const char* message)
    {
        auto* self = static_cast<Loop*>(data);
        if (id != PW_ID_CORE)
            return;
        self->end(QStringLiteral("remote error %1: %2").arg(res).arg(QString::fromUtf8(message ? message : "")));
    }

    static void onGlobalRemoved(void* data, std::uint32_t id)
    {
        auto* self = static_cast<Loop*>(data);
        if (id == self->nodeId)
            self->end(QStringLiteral("the node went away"));
    }

    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
    {
        auto* self = static_cast<Loop*>(data);
        switch (state) {
        case PW_STREAM_STATE_ERROR:
            self->end(QStringLiteral("stream error: %1").arg(QString::fromUtf8(error ? error : "")));
            break;
        case PW_STREAM_STATE_UNCONNECTED:
            if (self->connected)
                self->end(QStringLiteral("the stream was disconnected"));
            break;
        case PW_STREAM_STATE_PAUSED:
        case PW_STREAM_STATE_STREAMING:
            self->connected = true;
            break;
        case PW_STREAM_STATE_CONNECTING:
            break;
        }
    }

    static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
    {
        if (id == SPA_PARAM_Format && param)
            static_cast<Loop*>(data)->formatChanged(param);
    }

    static void onProcess(void* data)
    {
        // Nothing may unwind into PipeWire's C loop.
        try {
            static_cast<Loop*>(data)->process();
        } catch (const std::exception& e) {
            qCWarning(lcCapture) << "screen share frame dropped:" << e.what();
        }
    }

    static const pw_core_events coreEvents;
    static const pw_registry_events registryEvents;
    static const pw_stream_events streamEvents;
};

const pw_core_events PipeWireVideoStream::Loop::coreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = &onCoreError;
    return events;
}();

const pw_registry_events PipeWireVideoStream::Loop::registryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global_remove = &onGlobalRemoved;
    return events;
}();

const pw_stream_events PipeWireVideoStream::Loop::streamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = &onStateChanged;
    events.param_changed = &onParamChanged;
    events.process = &onProcess;
    return events;
}();

namespace {

// What we can read: 32-bit memory formats of any size and rate. No modifier
// is offered, so a producer that can only hand out DMA-BUFs fails to
// negotiate instead of sending buffers we cannot map.
const spa_pod* enumFormat(spa_pod_builder& builder)
{
    spa_rectangle defaultSize{1280, 720};
    spa_rectangle minSize{1, 1};
    spa_rectangle maxSize{16384, 16384};
    spa_fraction defaultRate{0, 1};
    spa_fraction minRate{0, 1};
    spa_fraction maxRate{1000, 1};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx,
                               SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ARGB,
                               SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
}

} // namespace

void PipeWireVideoStream::Loop::formatChanged(const spa_pod* param)
{
    std::uint32_t mediaType = 0;
    std::uint32_t mediaSubtype = 0;
    spa_video_info_raw info{};
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw
        || spa_format_video_raw_parse(param, &info) < 0) {
        qCWarning(lcCapture) << "screen share offered a format that is not raw video";
        return;
    }
    format = info.format;
    frameSize = QSize(int(info.size.width), int(info.size.height));
    pool.clear();
    damage.clear();
    {
        std::lock_guard lock(sizeLock);
        publishedSize = frameSize;
    }
    qCInfo(lcCapture) << "screen share format" << int(format) << frameSize;

    std::uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[3];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(kBuffers, 2, 16),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                                                       SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
                                                                       SPA_PARAM_META_size, SPA_POD_Int(int(sizeof(spa_meta_header)))));
    constexpr int region = int(sizeof(spa_meta_region));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(region * kDamageRegions, region, region * kDamageRegions)));
    pw_stream_update_params(stream, params, 3);
}

std::shared_ptr<PixelBuffer> PipeWireVideoStream::Loop::freePicture()
{
    for (const auto& picture : pool) {
        if (picture.use_count() == 1) {
            // The last consumer's release must be seen before we write.
            std::atomic_thread_fence(std::memory_order_acquire);
            return picture;
        }
    }
    auto picture = std::make_shared<PixelBuffer>(frameSize.width(), frameSize.height(), PixelFormat::bgra);
    if (pool.size() < kPoolSize)
        pool.push_back(picture);
    return picture;
}

// The buffer's picture in BGRA, or null when the buffer carries none we can
// read (corrupted, empty, not mapped, too small for its own layout).
PixelBufferPtr PipeWireVideoStream::Loop::picture(const spa_buffer* buffer)
{
    if (frameSize.isEmpty() || buffer->n_datas < 1)
        return unreadable("no picture size or no data");
    const auto* header = static_cast<const spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED))
        return unreadable("marked corrupted");
    const spa_data& data = buffer->datas[0];
    // An empty chunk is a buffer without a new picture (some desktops send one
    // when only the pointer moved).
    if (!data.chunk || data.chunk->size == 0)
        return nullptr;
    if (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)
        return unreadable("a corrupted chunk");
    if (data.type != SPA_DATA_MemPtr && data.type != SPA_DATA_MemFd)
        return unreadable("not in memory");
    const std::size_t rowBytes = std::size_t(frameSize.width()) * 4;
    const std::size_t stride = data.chunk->stride > 0 ? std::size_t(data.chunk->stride) : rowBytes;
    const std::size_t offset = data.chunk->offset;
    if (stride < rowBytes || offset + stride * std::size_t(frameSize.height() - 1) + rowBytes > data.maxsize)
        return unreadable("smaller than its layout");
    std::shared_ptr<PixelBuffer> out = freePicture();
    if (readInPlace(format, data, offset, stride, *out))
        return out;
    const BufferBytes bytes(data);
    if (!bytes.bytes())
        return unreadable("could not be mapped");
    if (!convert(format, bytes.bytes() + offset, stride, *out))
        return unreadable("in a pixel layout we cannot convert");
    return out;
}

// Once per stream: a stream whose buffers all end here would otherwise look
// like a screen that never changes.
PixelBufferPtr PipeWireVideoStream::Loop::unreadable(const char* why)
{
    if (!toldUnreadable) {
        toldUnreadable = true;
        qCWarning(lcCapture, "A screen share buffer could not be read (%s); such buffers are skipped", why);
    }
    return nullptr;
}

void PipeWireVideoStream::Loop::process()
{
    // Only the newest buffer is worth converting; older ones go straight back
    // to the producer, their damage kept.
    pw_buffer* newest = nullptr;
    while (pw_buffer* next = pw_stream_dequeue_buffer(stream)) {
        if (newest) {
            damage.add(damageOf(newest->buffer, frameSize));
            pw_stream_queue_buffer(stream, newest);
        }
        newest = next;
    }
    if (!newest)
        return;
    damage.add(damageOf(newest->buffer, frameSize));
    PixelBufferPtr pixels;
    try {
        pixels = picture(newest->buffer);
    } catch (const std::bad_alloc&) {
        qCWarning(lcCapture) << "no memory for a screen share picture of" << frameSize;
    }
    pw_stream_queue_buffer(stream, newest);
    if (!pixels || !handlers.frame)
        return;

    PipeWireFrame frame{std::move(pixels), damage.take(frameSize), std::chrono::steady_clock::now()};
    try {
        handlers.frame(std::move(frame));
    } catch (const std::exception& e) {
        qCWarning(lcCapture) << "screen share frame handler failed:" << e.what();
    }
}

// Under the loop's lock. Each step undoes what start() got to.
void PipeWireVideoStream::Loop::teardown()
{
    stopping = true;
    if (stream) {
        pw_stream_disconnect(stream);
        pw_stream_destroy(stream);
        stream = nullptr;
    }
    if (registry) {
        spa_hook_remove(&registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        registry = nullptr;
    }
    if (core) {
        spa_hook_remove(&coreListener);
        pw_core_disconnect(core);
        core = nullptr;
    }
}

PipeWireVideoStream::PipeWireVideoStream(int remoteFd, std::uint32_t nodeId, Handlers handlers)
    : m_loop(std::make_unique<Loop>(remoteFd, nodeId, std::move(handlers)))
{
}

PipeWireVideoStream::~PipeWireVideoStream()
{
    stop();
    if (m_loop->fd >= 0)
        ::close(m_loop->fd);
}

void PipeWireVideoStream::start()
{
    Loop& l = *m_loop;
    assert(!l.thread && "start() is called once");
    initPipeWire();
    const ScreenCaptureError unreachable("Tavrik could not connect to the desktop's screen sharing.");

    // Also the thread's name, of which the kernel keeps 15 bytes: short, so
    // it reads whole in top and /proc as the queues' threads do.
    l.thread = pw_thread_loop_new("screencast", nullptr);
    if (!l.thread)
        throw unreachable;
    l.context = pw_context_new(pw_thread_loop_get_loop(l.thread), nullptr, 0);
    if (!l.context) {
        qCWarning(lcCapture) << "could not make the screen share context:" << strerror(errno);
        stop();
        throw unreachable;
    }

    // Everything is set up before the loop's thread runs. A failed connect
    // tears down a core that has already queued its greeting and woken the
    // loop; with the thread running, it could dispatch that wake-up on the
    // torn-down connection.
    pw_thread_loop_lock(l.thread);
    // The core owns the descriptor from here on, and closes it on failure too.
    const int fd = std::exchange(l.fd, -1);
    l.core = fd >= 0 ? pw_context_connect_fd(l.context, fd, nullptr, 0) : pw_context_connect(l.context, nullptr, 0);
    int result = l.core ? 0 : -errno;
    if (l.core) {
        pw_core_add_listener(l.core, &l.coreListener, &Loop::coreEvents, &l);
        // The node's removal is the surest sign the share is over: a stream
        // whose peer vanished may just sit paused.
        l.registry = pw_core_get_registry(l.core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(l.registry, &l.registryListener, &Loop::registryEvents, &l);
        l.stream = pw_stream_new(
            l.core, "Tavrik screen",
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        result = l.stream ? 0 : -errno;
    }
    if (l.stream) {
        pw_stream_add_listener(l.stream, &l.streamListener, &Loop::streamEvents, &l);
        std::uint8_t storage[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
        const spa_pod* params[] = {enumFormat(builder)};
        // Never moved to another source (a camera) when this one goes away.
        // Buffers are mapped by the read that copies them (BufferBytes).
        const auto flags = pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_DONT_RECONNECT);
        result = pw_stream_connect(l.stream, PW_DIRECTION_INPUT, l.nodeId, flags, params, 1);
    }
    pw_thread_loop_unlock(l.thread);
    if (result < 0) {
        qCWarning(lcCapture) << "could not connect to the screen share:" << strerror(-result);
        stop();
        throw unreachable;
    }
    if (pw_thread_loop_start(l.thread) < 0) {
        qCWarning(lcCapture) << "could not start the screen share loop:" << strerror(errno);
        stop();
        throw unreachable;
    }
}

void PipeWireVideoStream::stop()
{
    Loop& l = *m_loop;
    if (!l.thread)
        return;
    assert(!pw_thread_loop_in_thread(l.thread) && "stop() from a handler would wait for itself");
    pw_thread_loop_lock(l.thread);
    l.teardown();
    pw_thread_loop_unlock(l.thread);
    pw_thread_loop_stop(l.thread);
    if (l.context)
        pw_context_destroy(l.context);
    l.context = nullptr;
    pw_thread_loop_destroy(l.thread);
    l.thread = nullptr;
    l.pool.clear();
}

QSize PipeWireVideoStream::size() const
{
    std::lock_guard lock(m_loop->sizeLock);
    return m_loop->publishedSize;
}

} // namespace tavrik
