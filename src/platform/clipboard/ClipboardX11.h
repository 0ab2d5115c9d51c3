#pragma once

#include "platform/clipboard/Clipboard.h"

#include <QString>

#include <chrono>
#include <memory>

namespace tavrik {

// The X11 CLIPBOARD selection through XCB: XFixes reports every change of
// its owner (changeCount() counts them), and the formats and text are
// converted to a hidden window of our own (TARGETS, then UTF8_STRING or
// STRING), incremental transfers included. Works without a Qt GUI
// application, so the same code runs in the application and in tests.
//
// Its own connection; not thread-safe (the watcher uses it on the main
// thread). A read waits at most `timeout` for the owner to answer.
class ClipboardX11 final : public Clipboard {
public:
    static constexpr std::chrono::milliseconds kTimeout{500};
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

    // `displayName` empty: $DISPLAY. Throws X11Error when the display or
    // XFixes is missing.
    explicit ClipboardX11(const QString& displayName = {}, std::chrono::milliseconds timeout = kTimeout);
    ~ClipboardX11() override;

    std::int64_t changeCount() override;
    QStringList formats() override;
    std::optional<QString> text() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
