#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavrik {

// The kernel's tables of TCP sockets (/proc/net/tcp and /proc/net/tcp6), read to learn
// which user runs the server behind a loopback port before anything private is sent to it:
// any local user may listen on a free port, and the owner column tells ours from theirs.
class TcpSocketTable {
public:
    struct Entry {
        std::array<std::uint8_t, 16> localAddress{}; // IPv6 form; IPv4 as ::ffff:a.b.c.d
        std::uint16_t localPort = 0;
        std::array<std::uint8_t, 16> remoteAddress{};
        std::uint16_t remotePort = 0;
        int state = 0; // the kernel's TCP state; kListen for a listening socket
        std::uint32_t uid = 0;
    };
    static constexpr int kListen = 0x0A;

    // The entries of one table's text; the heading and malformed lines are skipped.
    static std::vector<Entry> parse(QByteArrayView text);
    // Both tables of the running system, from `procNetDir`.
    static std::vector<Entry> read(const QString& procNetDir);

    // The users behind 127.0.0.1:serverPort. With the client's port, the server's side of
    // that very connection answers; when the kernel does not list it (yet), every listener
    // that accepts on 127.0.0.1 (its own address or a wildcard) does. Empty when none is found.
    static QList<std::uint32_t> serverOwners(const std::vector<Entry>& entries, std::uint16_t serverPort,
                                             std::optional<std::uint16_t> clientPort);

    // Whether a server run by `owner` may be sent our private text: our own
    // account, or an account only an administrator makes (root and the system
    // accounts below the first login uid, as a packaged service runs). Other
    // people's accounts, and `nobody`, are refused.
    static bool isTrustedOwner(std::uint32_t owner, std::uint32_t ours, std::uint32_t firstLoginUid);
    // UID_MIN of /etc/login.defs, else 1000.
    static std::uint32_t firstLoginUid(const QString& loginDefs = QStringLiteral("/etc/login.defs"));
};

} // namespace tavrik
