#pragma once

#include "common/EventBus.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>
#include <set>

namespace tavrik {

// The wire side of the live event stream ("GET /v1/stream"): which kinds a
// client asks for and the bytes an accepted or refused stream starts with.
// The connection work (subscribing, keep-alive, closing) is LocalAPIServer's;
// the frames themselves are EventBus::frame.
struct LiveStream {
    static constexpr std::chrono::milliseconds kKeepAliveInterval{15'000};
    // A stream whose client reads slower than events come is closed once this
    // much is waiting to be written, so it cannot grow without bound.
    static constexpr qint64 kMaxPendingBytes = 8 * 1024 * 1024;
    static constexpr qint64 kReadChunk = 1024;

    // The query item "types": comma-separated kind names, trimmed of spaces and
    // tabs, any case; unknown names skipped. Never empty: nothing known means
    // all four kinds.
    static std::set<EventBus::Kind> parseKinds(const std::optional<QString>& types);
    // The 116-byte head and the ": connected; events: a,b\n\n" line, names sorted.
    static QByteArray opening(const std::set<EventBus::Kind>& kinds);
    static QByteArray keepAlive();
    // The complete 400 reply for a ninth stream.
    static QByteArray refusal();
};

} // namespace tavrik
