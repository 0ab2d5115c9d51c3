// Feeds arbitrary bytes to tavrik-mcp's line reader and request dispatch, with
// a fake local API that answers each route with a fixed reply, and checks what
// the server promises an AI tool: every line it writes is one JSON-RPC object.
//
// The program is one file; it is compiled into this target whole, its own
// main renamed, after the headers it uses so the rename touches nothing else.
#include "common/LocalApiClient.h"

#include <nlohmann/json.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#define main tavrik_mcp_main
#include "mcp/main.cpp"
#undef main

namespace {

using tavrik::localapi::Config;
using tavrik::localapi::Reply;
using tavrik::localapi::Request;

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// One fixed reply per route, enough to reach custom tools, pictures, frames and errors.
Reply fakeSend(const Config&, const Request& call)
{
    const std::string& t = call.target;
    if (startsWith(t, "/v1/tools/7/run"))
        return {200, R"({"tool":"standup_notes","output":"Shipped the fix.","memories":[]})"};
    if (startsWith(t, "/v1/tools"))
        return {200, R"([{"id":7,"name":"standup_notes","description":"Notes","lookbackHours":24},{"id":"x","name":"odd"},3])"};
    if (startsWith(t, "/v1/screen/shot"))
        return {200, R"({"picture":"/9j/4AAQ","pictureWidth":1024,"app":"Terminal"})"};
    if (startsWith(t, "/v1/frames/0"))
        return {404, R"({"error":"No picture for this memory."})"};
    if (startsWith(t, "/v1/frames/"))
        return {200, std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)};
    if (startsWith(t, "/v1/memories/0"))
        return {404, R"({"error":"No such memory."})"};
    if (startsWith(t, "/v1/sql"))
        return {500, "not json"};
    if (startsWith(t, "/v1/health"))
        return {200, R"({"ok":true,"api":1,"recording":true,"onDeviceModel":false})"};
    return {200, R"([{"id":1,"at":"2026-01-02T09:00:00Z","app":"Terminal","bundleID":"org.gnome.Terminal","snippet":"**make** done"}])"};
}

int g_out = -1;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The server reads the port and token before each request; the fake ignores them.
    static std::string path = (std::filesystem::temp_directory_path() / "tavrik-mcp-fuzz-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        std::abort();
    const std::string config = R"({"port":1,"token":"0000000000000000000000000000000000000000000000000000000000000000"})";
    if (::write(fd, config.data(), config.size()) != static_cast<ssize_t>(config.size()))
        std::abort();
    ::close(fd);
    ::setenv("TAVRIK_API_CONFIG", path.c_str(), 1);
    std::atexit([] { ::unlink(path.c_str()); });
    tavrik::g_send = fakeSend;
    // Replies go to standard output; keep them in memory to check them.
    g_out = ::memfd_create("mcp-replies", 0);
    if (g_out < 0 || ::dup2(g_out, STDOUT_FILENO) < 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    tavrik::serve(in);

    const off_t written = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
    std::string out(static_cast<std::size_t>(written), '\0');
    if (written > 0 && ::pread(STDOUT_FILENO, out.data(), out.size(), 0) != written)
        std::abort();
    ::ftruncate(STDOUT_FILENO, 0);
    ::lseek(STDOUT_FILENO, 0, SEEK_SET);

    if (!out.empty() && out.back() != '\n')
        std::abort();
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const auto reply = nlohmann::json::parse(out.begin() + start, out.begin() + end, nullptr, false);
        if (!reply.is_object() || reply.value("jsonrpc", "") != "2.0" || !reply.contains("id")
            || reply.contains("result") == reply.contains("error"))
            std::abort();
    }
    return 0;
}
