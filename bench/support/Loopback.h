#pragma once

// Whole requests to a local server over the loopback interface, as a client
// of one request per connection sends them.

#include <QByteArray>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrik::bench {

// A connected socket, or -1.
inline int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Connect, send, read until the server closes; the bytes read. The reply's
// first bytes land in `head` when asked for.
inline std::size_t request(const QByteArray& bytes, int port, QByteArray* head = nullptr)
{
    const int fd = connectLoopback(port);
    if (fd < 0)
        return 0;
    ::send(fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL);
    char buffer[65536];
    std::size_t total = 0;
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        if (head && head->size() < 64)
            head->append(buffer, qsizetype(std::min<ssize_t>(n, 64)));
        total += std::size_t(n);
    }
    ::close(fd);
    return total;
}

} // namespace tavrik::bench
