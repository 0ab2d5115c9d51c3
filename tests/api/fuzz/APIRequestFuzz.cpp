// Feeds arbitrary bytes to the request reader as a connection delivers them,
// in pieces the fuzzer chooses, and checks what it promises: after every piece
// it gives what the whole-request parser gives for the bytes so far, and a
// parsed request has a method, pieces of path that are not empty and a body no
// longer than its input.
//
// Input: one byte n, then n bytes that each give the length of the next piece
// (the rest is the last piece), then the request's bytes.
#include "api/APIRequest.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool same(const tavrik::APIRequest& a, const tavrik::APIRequest& b)
{
    return a.method == b.method && a.path == b.path && a.rawPath == b.rawPath && a.query == b.query && a.headers == b.headers
        && a.body == b.body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t cuts = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::uint8_t* lengths = data + 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1 + cuts), qsizetype(size - 1 - cuts));

    tavrik::APIRequestReader reader;
    qsizetype fed = 0;
    for (std::size_t piece = 0; piece <= cuts && fed < bytes.size(); ++piece) {
        const qsizetype length = piece < cuts ? std::min<qsizetype>(lengths[piece], bytes.size() - fed) : bytes.size() - fed;
        const std::optional<tavrik::APIRequest> read = reader.feed(QByteArrayView(bytes).sliced(fed, length));
        fed += length;
        const std::optional<tavrik::APIRequest> parsed = tavrik::APIRequest::parse(bytes.first(fed));
        if (read.has_value() != parsed.has_value() || (read && !same(*read, *parsed)))
            std::abort();
        if (read) {
            if (read->method.isEmpty() || read->body.size() > bytes.size())
                std::abort();
            for (const QString& component : read->pathComponents()) {
                if (component.isEmpty())
                    std::abort();
            }
            break;
        }
    }
    return 0;
}
