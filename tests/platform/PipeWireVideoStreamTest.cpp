// The PipeWire video stream against a private PipeWire daemon (with
// wireplumber, which links the stream to its node as on a desktop) and a
// producer written here: a driver stream that sends one buffer per send(),
// in the format, layout and damage each case asks for.

#include "platform/desktop/ScreenSource.h"
#include "platform/wayland/PipeWireVideoStream.h"
#include "support/XvfbSession.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace std::chrono_literals;

// Read-only shared mappings this process made: how the stream reaches a
// producer's buffer when it maps it.
std::atomic<int> g_readOnlySharedMappings{0};

extern "C" void* mmap64(void* address, std::size_t length, int protection, int flags, int fd, off64_t offset)
{
    if (protection == PROT_READ && (flags & MAP_SHARED) && fd >= 0)
        ++g_readOnlySharedMappings;
    return reinterpret_cast<void*>(::syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset)
{
    return mmap64(address, length, protection, flags, fd, offset);
}

namespace tavrik {
namespace {

using test::waitUntil;

struct Colour {
    std::uint8_t r, g, b;
};

// The four bytes of one pixel in memory, as the producer's format lays them
// out. The padding or alpha byte is left at 0x00 or half: the stream must
// still hand out opaque pixels.
std::array<std::uint8_t, 4> bytesOf(spa_video_format format, Colour c)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
        return {c.b, c.g, c.r, 0x00};
    case SPA_VIDEO_FORMAT_BGRA:
        return {c.b, c.g, c.r, 0x80};
    case SPA_VIDEO_FORMAT_RGBx:
        return {c.r, c.g, c.b, 0x00};
    case SPA_VIDEO_FORMAT_xRGB:
        return {0x00, c.r, c.g, c.b};
    case SPA_VIDEO_FORMAT_xBGR:
        return {0x00, c.b, c.g, c.r};
    case SPA_VIDEO_FORMAT_ABGR:
        return {0x80, c.b, c.g, c.r};
    default:
        ADD_FAILURE() << "no byte order for format " << format;
        return {};
    }
}

// One picture to send: left half one colour, right half another, and what
// goes into the buffer's metadata.
struct Picture {
    Colour left{0x10, 0x20, 0x30};
    Colour right{0xa0, 0xb0, 0xc0};
    std::vector<spa_region> damage; // written as given, then an empty region if room is left
    std::vector<spa_region> staleAfterEnd; // written after the empty region: must be ignored
    bool corrupted = false;
    bool emptyChunk = false;
};

class TestProducer {
public:
    struct Options {
        spa_video_format format = SPA_VIDEO_FORMAT_BGRx;
        int width = 64;
        int height = 32;
        int stridePadding = 0; // bytes after each row, filled with junk
        int offsetRows = 0; // rows of junk before the picture (chunk offset)
        bool damageMeta = true;
        // Buffers of its own in memfds, as a desktop's screen share has; else
        // PipeWire's, which reach the stream already mapped.
        bool ownMemfds = false;
    };
    static constexpr int kDamageRegions = 4;

    explicit TestProducer(Options options)
        : m_options(options)
    {
        m_loop = pw_thread_loop_new("test-producer", nullptr);
        m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
        pw_thread_loop_start(m_loop);
        pw_thread_loop_lock(m_loop);
        m_core = pw_context_connect(m_context, nullptr, 0);
        if (m_core) {
            static const pw_stream_events events = [] {
                pw_stream_events e{};
                e.version = PW_VERSION_STREAM_EVENTS;
                e.param_changed = &TestProducer::onParamChanged;
                e.add_buffer = &TestProducer::onAddBuffer;
                e.remove_buffer = &TestProducer::onRemoveBuffer;
                return e;
            }();
            m_stream = pw_stream_new(m_core, "test screen",
                                     pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video", nullptr));
            pw_stream_add_listener(m_stream, &m_listener, &events, this);
            std::uint8_t storage[512];
            spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
            spa_rectangle size{std::uint32_t(options.width), std::uint32_t(options.height)};
            spa_fraction rate{0, 1};
            const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(options.format),
                SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))};
            const auto allocate = options.ownMemfds ? PW_STREAM_FLAG_ALLOC_BUFFERS : PW_STREAM_FLAG_NONE;
            pw_stream_connect(m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                              pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS | allocate), params, 1);
        }
        pw_thread_loop_unlock(m_loop);
    }

    ~TestProducer()
    {
        pw_thread_loop_lock(m_loop);
        if (m_stream)
            pw_stream_destroy(m_stream);
        if (m_core)
            pw_core_disconnect(m_core);
        pw_thread_loop_unlock(m_loop);
        pw_thread_loop_stop(m_loop);
        pw_context_destroy(m_context);
        pw_thread_loop_destroy(m_loop);
    }

    // The node's id once the stream stands, else SPA_ID_INVALID.
    std::uint32_t waitForNode()
    {
        std::uint32_t id = SPA_ID_INVALID;
        waitUntil([&] {
            Locked lock(m_loop);
            if (m_stream && pw_stream_get_state(m_stream, nullptr) >= PW_STREAM_STATE_PAUSED)
                id = pw_stream_get_node_id(m_stream);
            return id != SPA_ID_INVALID;
        });
        return id;
    }

    bool waitForStreaming()
    {
        return waitUntil([&] {
            Locked lock(m_loop);
            return pw_stream_get_state(m_stream, nullptr) == PW_STREAM_STATE_STREAMING;
        });
    }

    // Sends the picture as the next buffer, as a screen-share producer does:
    // queueing on a driving stream starts the graph's cycle. False when no
    // buffer was free.
    bool send(const Picture& picture)
    {
        return waitUntil([&] {
            Locked lock(m_loop);
            pw_buffer* buffer = pw_stream_dequeue_buffer(m_stream);
            if (!buffer)
                return false;
            fill(buffer->buffer, picture);
            pw_stream_queue_buffer(m_stream, buffer);
            return true;
        });
    }

    // The node goes away, as when the desktop ends the share.
    void disconnect()
    {
        Locked lock(m_loop);
        pw_stream_disconnect(m_stream);
    }

private:
    struct Locked {
        explicit Locked(pw_thread_loop* l)
            : loop(l)
        {
            pw_thread_loop_lock(loop);
        }
        ~Locked() { pw_thread_loop_unlock(loop); }
        pw_thread_loop* loop;
    };

    int stride() const { return m_options.width * 4 + m_options.stridePadding; }

    static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
    {
        auto* self = static_cast<TestProducer*>(data);
        if (id != SPA_PARAM_Format || !param)
            return;
        const Options& o = self->m_options;
        const int bytes = self->stride() * (o.height + o.offsetRows);
        std::uint8_t storage[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
        std::vector<const spa_pod*> params;
        params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
            SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(bytes), SPA_PARAM_BUFFERS_stride,
            SPA_POD_Int(self->stride()), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int(o.ownMemfds ? (1 << SPA_DATA_MemFd) : (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))));
        params.push_back(static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
                                       SPA_PARAM_META_size, SPA_POD_Int(int(sizeof(spa_meta_header))))));
        if (o.damageMeta)
            params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
                SPA_POD_Int(int(sizeof(spa_meta_region)) * kDamageRegions))));
        pw_stream_update_params(self->m_stream, params.data(), std::uint32_t(params.size()));
    }

    static void onAddBuffer(void* data, pw_buffer* buffer)
    {
        auto* self = static_cast<TestProducer*>(data);
        if (!self->m_options.ownMemfds)
            return;
        spa_data& d = buffer->buffer->datas[0];
        const std::size_t size = std::size_t(self->stride()) * std::size_t(self->m_options.height + self->m_options.offsetRows);
        const int fd = ::memfd_create("test-screen", MFD_CLOEXEC);
        if (fd < 0 || ::ftruncate(fd, off_t(size)) < 0) {
            ADD_FAILURE() << "no memfd for a producer buffer";
            return;
        }
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            ::close(fd);
            ADD_FAILURE() << "the producer buffer could not be mapped";
            return;
        }
        d.type = SPA_DATA_MemFd;
        d.flags = SPA_DATA_FLAG_READWRITE;
        d.fd = fd;
        d.mapoffset = 0;
        d.maxsize = std::uint32_t(size);
        d.data = mapped;
    }

    static void onRemoveBuffer(void* data, pw_buffer* buffer)
    {
        if (!static_cast<TestProducer*>(data)->m_options.ownMemfds)
            return;
        spa_data& d = buffer->buffer->datas[0];
        if (d.data)
            ::munmap(d.data, d.maxsize);
        if (d.fd >= 0)
            ::close(int(d.fd));
        d.data = nullptr;
        d.fd = -1;
    }

    void fill(spa_buffer* buffer, const Picture& picture)
    {
        const Options& o = m_options;
        spa_data& d = buffer->datas[0];
        auto* bytes = static_cast<std::uint8_t*>(d.data);
        std::memset(bytes, 0xee, d.maxsize);
        const auto left = bytesOf(o.format, picture.left);
        const auto right = bytesOf(o.format, picture.right);
        const std::size_t offset = std::size_t(stride()) * std::size_t(o.offsetRows);
        for (int y = 0; y < o.height; ++y) {
            std::uint8_t* row = bytes + offset + std::size_t(y) * std::size_t(stride());
            for (int x = 0; x < o.width; ++x)
                std::memcpy(row + x * 4, (x < o.width / 2 ? left : right).data(), 4);
        }
        d.chunk->offset = std::uint32_t(offset);
        d.chunk->stride = stride();
        d.chunk->size = picture.emptyChunk ? 0 : std::uint32_t(stride() * o.height);
        d.chunk->flags = 0;
        if (auto* header = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)))) {
            *header = {};
            header->flags = picture.corrupted ? SPA_META_HEADER_FLAG_CORRUPTED : 0;
        }
        if (spa_meta* meta = spa_buffer_find_meta(buffer, SPA_META_VideoDamage)) {
            auto* regions = static_cast<spa_meta_region*>(meta->data);
            const std::size_t room = meta->size / sizeof(spa_meta_region);
            std::vector<spa_region> all = picture.damage;
            if (all.size() < room) {
                all.push_back({});
                all.insert(all.end(), picture.staleAfterEnd.begin(), picture.staleAfterEnd.end());
            }
            for (std::size_t i = 0; i < room; ++i)
                regions[i].region = i < all.size() ? all[i] : spa_region{};
        }
    }

    Options m_options;
    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_stream* m_stream = nullptr;
    spa_hook m_listener{};
};

// What the stream under test handed out, from its thread.
struct Received {
    std::mutex lock;
    std::vector<PipeWireFrame> frames;
    std::vector<QString> endings;

    PipeWireVideoStream::Handlers handlers()
    {
        return {[this](PipeWireFrame frame) {
                    std::lock_guard l(lock);
                    frames.push_back(std::move(frame));
                },
                [this](const QString& reason) {
                    std::lock_guard l(lock);
                    endings.push_back(reason);
                }};
    }
    std::size_t frameCount()
    {
        std::lock_guard l(lock);
        return frames.size();
    }
    std::size_t endCount()
    {
        std::lock_guard l(lock);
        return endings.size();
    }
    void clear()
    {
        std::lock_guard l(lock);
        frames.clear();
    }
    QString firstEnding()
    {
        std::lock_guard l(lock);
        return endings.empty() ? QString() : endings.front();
    }
    PipeWireFrame frame(std::size_t i)
    {
        std::lock_guard l(lock);
        return frames.at(i);
    }
};

// A private PipeWire daemon and wireplumber for the whole program, unless
// the wrapper already started them in this private runtime folder.
class PipeWireDaemon {
public:
    static PipeWireDaemon& instance()
    {
        static PipeWireDaemon daemon;
        return daemon;
    }
    const QString& skipReason() const { return m_skipReason; }

    ~PipeWireDaemon()
    {
        test::stopProcess(m_sessionManager);
        test::stopProcess(m_daemon);
    }

private:
    PipeWireDaemon()
    {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (qEnvironmentVariable("TAVRIK_PRIVATE_SESSION") != QLatin1String("1") || runtime.isEmpty()) {
            m_skipReason = QStringLiteral("needs the private session wrapper (it keeps the user's PipeWire out of reach)");
            return;
        }
        if (QFileInfo::exists(runtime + QStringLiteral("/pipewire-0")))
            return;
        for (const char* program : {"pipewire", "wireplumber"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
                m_skipReason = QStringLiteral("%1 is not installed (Debian package %1)").arg(QString::fromLatin1(program));
                return;
            }
        }
        m_daemon = launch(QStringLiteral("pipewire"));
        if (!waitUntil([&] { return QFileInfo::exists(runtime + QStringLiteral("/pipewire-0")); })) {
            m_skipReason = QStringLiteral("the private PipeWire daemon did not start");
            return;
        }
        m_sessionManager = launch(QStringLiteral("wireplumber"));
    }

    static std::unique_ptr<QProcess> launch(const QString& program)
    {
        auto process = std::make_unique<QProcess>();
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(program, {});
        process->waitForStarted(5000);
        return process;
    }

    QString m_skipReason;
    std::unique_ptr<QProcess> m_daemon;
    std::unique_ptr<QProcess> m_sessionManager;
};

class PipeWireVideoStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PipeWireDaemon::instance().skipReason().isEmpty())
            GTEST_SKIP() << PipeWireDaemon::instance().skipReason().toStdString();
        pw_init(nullptr, nullptr);
    }

    // A producer and a stream reading it, linked and streaming.
    void connect(TestProducer::Options options = {})
    {
        m_producer = std::make_unique<TestProducer>(options);
        const std::uint32_t node = m_producer->waitForNode();
        ASSERT_NE(node, SPA_ID_INVALID) << "the test producer's node did not appear";
        m_stream = std::make_unique<PipeWireVideoStream>(-1, node, m_received.handlers());
        m_stream->start();
        ASSERT_TRUE(m_producer->waitForStreaming()) << "the session manager did not link the stream to the node";
        ASSERT_TRUE(waitUntil([&] { return !m_stream->size().isEmpty(); }));
        // The producer may be streaming a moment before this end is: buffers
        // sent then are lost. Once one arrives, every later one does.
        ASSERT_TRUE(waitUntil(
            [&] {
                m_producer->send(Picture{});
                return waitUntil([&] { return m_received.frameCount() > 0; }, 200ms);
            },
            10s))
            << "no picture came through";
        m_received.clear();
    }

    // Sends a picture and waits for the frame it becomes.
    std::optional<PipeWireFrame> exchange(const Picture& picture)
    {
        const std::size_t before = m_received.frameCount();
        if (!m_producer->send(picture) || !waitUntil([&] { return m_received.frameCount() > before; }, 5s))
            return std::nullopt;
        return m_received.frame(m_received.frameCount() - 1);
    }

    Received m_received;
    std::unique_ptr<TestProducer> m_producer;
    std::unique_ptr<PipeWireVideoStream> m_stream;
};

// Every pixel holds `left` on the left half and `right` on the right, in BGRA, opaque.
void expectHalves(const PixelBuffer& pixels, Colour left, Colour right)
{
    ASSERT_EQ(pixels.format(), PixelFormat::bgra);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const Colour c = x < pixels.width() / 2 ? left : right;
            const std::uint8_t* p = pixels.row(y) + x * 4;
            const std::array<std::uint8_t, 4> want{c.b, c.g, c.r, 0xff};
            if (std::memcmp(p, want.data(), 4) != 0) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " "
                              << int(p[3]) << ", wanted " << int(want[0]) << " " << int(want[1]) << " " << int(want[2]) << " 255";
                return;
            }
        }
    }
}

struct LayoutCase {
    const char* name;
    spa_video_format format;
    int stridePadding;
    int offsetRows;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class PipeWireVideoStreamLayoutTest : public PipeWireVideoStreamTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PipeWireVideoStreamLayoutTest, DeliversTheProducersPictureInBgra)
{
    const LayoutCase& c = GetParam();
    TestProducer::Options options;
    options.format = c.format;
    options.width = 66; // rows of 264 bytes: not a multiple of our 64-byte row alignment
    options.height = 20;
    options.stridePadding = c.stridePadding;
    options.offsetRows = c.offsetRows;
    ASSERT_NO_FATAL_FAILURE(connect(options));
    EXPECT_EQ(m_stream->size(), QSize(66, 20));

    const Picture picture;
    const auto frame = exchange(picture);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->pixels->width(), 66);
    ASSERT_EQ(frame->pixels->height(), 20);
    expectHalves(*frame->pixels, picture.left, picture.right);
}

INSTANTIATE_TEST_SUITE_P(Formats, PipeWireVideoStreamLayoutTest,
                         ::testing::Values(LayoutCase{"BGRx", SPA_VIDEO_FORMAT_BGRx, 0, 0}, LayoutCase{"BGRA", SPA_VIDEO_FORMAT_BGRA, 0, 0},
                                           LayoutCase{"RGBx", SPA_VIDEO_FORMAT_RGBx, 0, 0}, LayoutCase{"xRGB", SPA_VIDEO_FORMAT_xRGB, 0, 0},
                                           LayoutCase{"xBGR", SPA_VIDEO_FORMAT_xBGR, 0, 0}, LayoutCase{"ABGR", SPA_VIDEO_FORMAT_ABGR, 0, 0},
                                           LayoutCase{"BGRxWideStride", SPA_VIDEO_FORMAT_BGRx, 72, 0},
                                           LayoutCase{"RGBxStrideAndOffset", SPA_VIDEO_FORMAT_RGBx, 20, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture in the producer's memfd whose rows lie as ours do is read
// without mapping the buffer: mapping a screen's worth of pages for every
// frame costs more than the copy. Other layouts are still mapped.
TEST_F(PipeWireVideoStreamTest, MemfdPicturesWithOurRowsAreReadWithoutMapping)
{
    for (const int width : {1280, 66}) {
        SCOPED_TRACE(width);
        TestProducer::Options options;
        options.width = width;
        options.height = 72;
        options.ownMemfds = true;
        ASSERT_NO_FATAL_FAILURE(connect(options));
        const Picture picture;
        const int before = g_readOnlySharedMappings;
        for (int i = 0; i < 3; ++i) {
            const auto frame = exchange(picture);
            ASSERT_TRUE(frame);
            expectHalves(*frame->pixels, picture.left, picture.right);
        }
        if (width == 1280)
            EXPECT_EQ(g_readOnlySharedMappings - before, 0);
        else
            EXPECT_GE(g_readOnlySharedMappings - before, 3);
        m_stream.reset();
        m_producer.reset();
        m_received.clear();
    }
}

TEST_F(PipeWireVideoStreamTest, DamageRegionsReachTheFrame)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    const QRect whole(0, 0, 64, 32);

    Picture first;
    first.damage = {{{2, 3}, {10, 4}}, {{40, 20}, {8, 8}}};
    first.staleAfterEnd = {{{0, 0}, {64, 32}}};
    const auto one = exchange(first);
    ASSERT_TRUE(one);
    ASSERT_TRUE(one->damage);
    EXPECT_EQ(*one->damage, (std::vector<QRect>{QRect(2, 3, 10, 4), QRect(40, 20, 8, 8)}));

    Picture second;
    second.left = {0xff, 0x00, 0x00};
    second.damage = {{{60, 30}, {10, 10}}}; // reaches past the picture's corner
    const auto two = exchange(second);
    ASSERT_TRUE(two);
    ASSERT_TRUE(two->damage);
    EXPECT_EQ(*two->damage, std::vector<QRect>{QRect(60, 30, 4, 2)});

    Picture third;
    third.damage = {{{4, 4}, {4, 4}}, {{0, 0}, {64, 32}}};
    const auto three = exchange(third);
    ASSERT_TRUE(three);
    ASSERT_TRUE(three->damage);
    EXPECT_EQ(*three->damage, std::vector<QRect>{whole});

    // Pictures come from a pool: one still held must not have been refilled.
    EXPECT_NE(one->pixels.get(), two->pixels.get());
    expectHalves(*one->pixels, first.left, first.right);
    expectHalves(*two->pixels, second.left, second.right);
}

TEST_F(PipeWireVideoStreamTest, AProducerWithoutDamageGivesNoDamage)
{
    TestProducer::Options options;
    options.damageMeta = false;
    ASSERT_NO_FATAL_FAILURE(connect(options));
    const auto frame = exchange(Picture{});
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->damage);
}

TEST_F(PipeWireVideoStreamTest, SkippedBuffersPassTheirDamageOn)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    Picture corrupted;
    corrupted.corrupted = true;
    corrupted.damage = {{{1, 1}, {2, 2}}};
    Picture empty;
    empty.emptyChunk = true;
    empty.damage = {{{5, 5}, {2, 2}}};
    // PipeWire hands a consumer only the newest of buffers queued in a burst,
    // so each one is given time to arrive (and to be skipped) on its own.
    for (const Picture& skipped : {corrupted, empty}) {
        ASSERT_TRUE(m_producer->send(skipped));
        waitUntil([] { return false; }, 250ms);
    }
    EXPECT_EQ(m_received.frameCount(), 0u) << "a corrupted or empty buffer became a frame";
    Picture good;
    good.damage = {{{9, 9}, {2, 2}}};
    const auto frame = exchange(good);
    ASSERT_TRUE(frame);
    EXPECT_EQ(m_received.frameCount(), 1u);
    ASSERT_TRUE(frame->damage);
    EXPECT_EQ(*frame->damage, (std::vector<QRect>{QRect(1, 1, 2, 2), QRect(5, 5, 2, 2), QRect(9, 9, 2, 2)}));
}

TEST_F(PipeWireVideoStreamTest, TheNodeGoingAwayEndsTheStreamOnce)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(exchange(Picture{}));
    m_producer->disconnect();
    ASSERT_TRUE(waitUntil([&] { return m_received.endCount() > 0; }, 5s)) << "no end reported";
    // Whatever else the daemon reports about the gone node must not end it twice.
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(m_received.endCount(), 1u);
    EXPECT_FALSE(m_received.firstEnding().isEmpty());
    m_stream->stop();
}

TEST_F(PipeWireVideoStreamTest, StopEndsEveryHandlerCall)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(exchange(Picture{}));
    m_stream->stop();
    const std::size_t frames = m_received.frameCount();
    m_producer->send(Picture{});
    m_producer.reset();
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(m_received.frameCount(), frames);
    EXPECT_EQ(m_received.endCount(), 0u) << "stopping is not the share ending";
    m_stream->stop();
}

TEST_F(PipeWireVideoStreamTest, NoDaemonFailsToStartWithASentence)
{
    qputenv("PIPEWIRE_REMOTE", "tavrik-no-such-daemon");
    PipeWireVideoStream stream(-1, 42, m_received.handlers());
    try {
        stream.start();
        ADD_FAILURE() << "started without a daemon";
    } catch (const ScreenCaptureError& e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
    }
    qunsetenv("PIPEWIRE_REMOTE");
    EXPECT_EQ(m_received.endCount(), 0u);
}

} // namespace
} // namespace tavrik
