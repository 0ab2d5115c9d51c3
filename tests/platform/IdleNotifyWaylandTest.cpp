// Idle time from a compositor's ext-idle-notify-v1, against a small
// compositor of the test's own (headless sway 1.7 does not offer the
// protocol): the notification's timeout counts as idle time, and input ends it.
#include "platform/wayland/IdleTimeSourceWayland.h"

#include "support/XvfbSession.h"

#include <ext-idle-notify-v1-server-protocol.h>
#include <wayland-server.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace tavrik;

namespace {

// A display with a seat and the idle notifier, served on its own thread.
// send() asks that thread to send "idled" or "resumed" to every notification
// (libwayland-server is not thread-safe, so the request goes through an eventfd).
class IdleCompositor {
public:
    enum class Event { none, idled, resumed };

    IdleCompositor()
    {
        m_display = wl_display_create();
        m_socket = wl_display_add_socket_auto(m_display);
        wl_global_create(m_display, &wl_seat_interface, 1, this, [](wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
            wl_resource_create(client, &wl_seat_interface, int(version), id);
        });
        wl_global_create(m_display, &ext_idle_notifier_v1_interface, 1, this, bindNotifier);
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        wl_event_loop_add_fd(wl_display_get_event_loop(m_display), m_wake, WL_EVENT_READABLE, onWake, this);
        m_thread = std::thread([this] {
            while (!m_stop) {
                wl_event_loop_dispatch(wl_display_get_event_loop(m_display), 50);
                wl_display_flush_clients(m_display);
            }
        });
    }
    ~IdleCompositor()
    {
        m_stop = true;
        m_thread.join();
        wl_display_destroy_clients(m_display);
        wl_display_destroy(m_display);
        ::close(m_wake);
    }

    const char* socket() const { return m_socket; }
    int notifications() const { return m_notificationCount; }
    std::uint32_t timeoutMs() const { return m_timeoutMs; }

    void send(Event event)
    {
        m_pending = event;
        const std::uint64_t one = 1;
        ASSERT_EQ(::write(m_wake, &one, sizeof(one)), ssize_t(sizeof(one)));
    }

private:
    static void bindNotifier(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
    {
        static const struct ext_idle_notifier_v1_interface implementation = {
            [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); },
            [](wl_client* client, wl_resource* notifier, std::uint32_t id, std::uint32_t timeout, wl_resource*) {
                auto* self = static_cast<IdleCompositor*>(wl_resource_get_user_data(notifier));
                wl_resource* notification = wl_resource_create(client, &ext_idle_notification_v1_interface, 1, id);
                static const struct ext_idle_notification_v1_interface notificationImplementation = {
                    [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }};
                wl_resource_set_implementation(notification, &notificationImplementation, self, [](wl_resource* resource) {
                    auto* owner = static_cast<IdleCompositor*>(wl_resource_get_user_data(resource));
                    owner->m_notification = nullptr;
                });
                self->m_notification = notification;
                self->m_timeoutMs = timeout;
                ++self->m_notificationCount;
            }};
        wl_resource* resource = wl_resource_create(client, &ext_idle_notifier_v1_interface, int(version), id);
        wl_resource_set_implementation(resource, &implementation, data, nullptr);
    }

    static int onWake(int fd, std::uint32_t, void* data)
    {
        auto* self = static_cast<IdleCompositor*>(data);
        std::uint64_t count = 0;
        (void)::read(fd, &count, sizeof(count));
        const Event event = self->m_pending.exchange(Event::none);
        if (self->m_notification && event == Event::idled)
            ext_idle_notification_v1_send_idled(self->m_notification);
        else if (self->m_notification && event == Event::resumed)
            ext_idle_notification_v1_send_resumed(self->m_notification);
        return 0;
    }

    wl_display* m_display = nullptr;
    const char* m_socket = nullptr;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<Event> m_pending{Event::none};
    wl_resource* m_notification = nullptr; // server thread
    std::atomic<int> m_notificationCount{0};
    std::atomic<std::uint32_t> m_timeoutMs{0};
};

TEST(IdleNotifyWaylandTest, CountsFromTheNotificationsTimeoutUntilInput)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    IdleCompositor compositor;
    ASSERT_NE(compositor.socket(), nullptr);
    qputenv("WAYLAND_DISPLAY", compositor.socket());

    ManualClock clock;
    // No session bus: neither desktop service answers.
    IdleTimeSourceWayland source({}, QDBusConnection(QStringLiteral("no bus")), clock);
    EXPECT_EQ(source.idleSeconds(), 0.0) << "nothing idled yet";
    EXPECT_EQ(source.chosenSource(), QStringLiteral("ext-idle-notify-v1"));
    EXPECT_EQ(compositor.notifications(), 1);
    EXPECT_EQ(compositor.timeoutMs(), 1000u);

    // Idle for the timeout when told, and counting from there.
    compositor.send(IdleCompositor::Event::idled);
    ASSERT_TRUE(test::waitUntil([&] { return source.idleSeconds().value_or(0) > 0; }));
    EXPECT_DOUBLE_EQ(*source.idleSeconds(), 1.0);
    clock.advance(std::chrono::seconds(90));
    EXPECT_DOUBLE_EQ(*source.idleSeconds(), 91.0);

    // Input: active again.
    compositor.send(IdleCompositor::Event::resumed);
    ASSERT_TRUE(test::waitUntil([&] { return source.idleSeconds() == 0.0; }));
    EXPECT_EQ(compositor.notifications(), 1) << "one notification for the source's life";
}

} // namespace
