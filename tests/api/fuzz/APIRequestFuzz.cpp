// Feeds arbitrary bytes to the request parser and checks what a parsed request
// promises: a method and a body no longer than the input.
#include "api/APIRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto request = tavrik::APIRequest::parse(bytes)) {
        if (request->method.isEmpty() || request->body.size() > bytes.size())
            std::abort();
        for (const QString& piece : request->pathComponents()) {
            if (piece.isEmpty())
                std::abort();
        }
    }
    return 0;
}
