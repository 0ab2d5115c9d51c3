#pragma once

#include "platform/clipboard/Clipboard.h"

#include <QString>

#include <chrono>
#include <memory>

namespace tavrik {

// The Wayland clipboard through the wlr data-control protocol, which lets a
// client that never has the keyboard focus follow the selection (wlroots
// compositors and KDE offer it; GNOME does not). A connection of its own to
// the compositor: each new selection arrives as an offer with its MIME types
// (changeCount() counts them), and the text is received through a pipe the
// owner writes into.
//
// Main thread, like the watcher that uses it: events are read when the
// socket has some (through a socket notifier while an event loop runs) and
// before every answer. A read waits at most `timeout` for the owner.
class ClipboardWayland final : public Clipboard {
public:
    static constexpr std::chrono::milliseconds kTimeout{500};
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

    // Null without a compositor (`displayName` empty: $WAYLAND_DISPLAY) or
    // when it offers no data-control protocol or no seat: copied text is not
    // remembered on that desktop.
    static std::unique_ptr<ClipboardWayland> create(const QString& displayName = {}, std::chrono::milliseconds timeout = kTimeout);
    ~ClipboardWayland() override;

    std::int64_t changeCount() override;
    QStringList formats() override;
    std::optional<QString> text() override;

private:
    struct Impl;
    explicit ClipboardWayland(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
