// The Wayland clipboard on the private Wayland desktop: copies made by
// wl-copy (a data-control client like us) move the counter and bring their
// formats and text; a compositor without the protocol gives no clipboard.
#include "platform/wayland/ClipboardWayland.h"

#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <wayland-server.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace tavrik;

namespace {

// A compositor that offers a seat and nothing else, on its own thread.
class BareCompositor {
public:
    explicit BareCompositor(const QString& runtimeFolder)
    {
        qputenv("XDG_RUNTIME_DIR", runtimeFolder.toLocal8Bit());
        m_display = wl_display_create();
        m_ok = m_display && wl_display_add_socket(m_display, "tavrik-bare-0") == 0
            && wl_global_create(m_display, &wl_seat_interface, 1, nullptr, &BareCompositor::bindSeat);
        m_thread = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(m_display);
            while (m_running) {
                wl_event_loop_dispatch(loop, 20);
                wl_display_flush_clients(m_display);
            }
        });
    }
    ~BareCompositor()
    {
        m_running = false;
        m_thread.join();
        wl_display_destroy_clients(m_display);
        wl_display_destroy(m_display);
    }
    bool ok() const { return m_ok; }

private:
    static void bindSeat(wl_client* client, void*, uint32_t version, uint32_t id)
    {
        wl_resource_create(client, &wl_seat_interface, int(version), id);
    }

    wl_display* m_display = nullptr;
    bool m_ok = false;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

class ClipboardWaylandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TAVRIK_WAYLAND_SESSION"))
            GTEST_SKIP() << "needs the private Wayland desktop (tests/support/with-wayland)";
    }
    void TearDown() override { endCopiers(); }

    // Puts text on the clipboard; wl-copy serves it until a newer copy
    // replaces it, so the old owner is left to leave by itself: ending it
    // first would empty the clipboard in between.
    void copy(const QStringList& arguments)
    {
        auto& copier = m_copiers.emplace_back(std::make_unique<QProcess>());
        copier->start(QStringLiteral("wl-copy"), QStringList{QStringLiteral("--foreground")} + arguments);
        ASSERT_TRUE(copier->waitForStarted(10'000));
    }
    void endCopiers()
    {
        for (auto& copier : m_copiers) {
            if (copier->state() != QProcess::NotRunning) {
                copier->kill();
                copier->waitForFinished();
            }
        }
    }

    std::vector<std::unique_ptr<QProcess>> m_copiers;
};

TEST_F(ClipboardWaylandTest, CopiesMoveTheCounterAndBringTheirText)
{
    if (QStandardPaths::findExecutable(QStringLiteral("wl-copy")).isEmpty())
        GTEST_SKIP() << "wl-copy is not installed (Debian package wl-clipboard)";
    const std::unique_ptr<ClipboardWayland> clipboard = ClipboardWayland::create();
    ASSERT_TRUE(clipboard) << "sway offers data-control";

    const QString texts[] = {QStringLiteral("the quarterly numbers"), QStringLiteral("the quarterly numbers"),
                             QStringLiteral("Çay saati ✓ 12:30")};
    std::int64_t count = clipboard->changeCount();
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        copy({text});
        // The same text again is a new copy too.
        ASSERT_TRUE(test::waitUntil([&] { return clipboard->changeCount() > count; }));
        count = clipboard->changeCount();
        EXPECT_TRUE(clipboard->formats().contains(QStringLiteral("text/plain;charset=utf-8")));
        EXPECT_EQ(clipboard->text(), text);
    }

    // Something that is not text: formats, but no text.
    copy({QStringLiteral("--type"), QStringLiteral("image/png"), QStringLiteral("not really a picture")});
    ASSERT_TRUE(test::waitUntil([&] { return clipboard->changeCount() > count; }));
    count = clipboard->changeCount();
    EXPECT_EQ(clipboard->formats(), QStringList{QStringLiteral("image/png")});
    EXPECT_EQ(clipboard->text(), std::nullopt);

    // The owner goes away: the clipboard is empty, which is a change too.
    endCopiers();
    ASSERT_TRUE(test::waitUntil([&] { return clipboard->changeCount() > count; }));
    EXPECT_TRUE(clipboard->formats().isEmpty());
    EXPECT_EQ(clipboard->text(), std::nullopt);
}

TEST_F(ClipboardWaylandTest, NoClipboardWithoutCompositorOrProtocol)
{
    EXPECT_FALSE(ClipboardWayland::create(QStringLiteral("tavrik-no-such-display")));

    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir folder;
    {
        BareCompositor bare(folder.path());
        ASSERT_TRUE(bare.ok());
        EXPECT_FALSE(ClipboardWayland::create(QStringLiteral("tavrik-bare-0")));
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
}

} // namespace
