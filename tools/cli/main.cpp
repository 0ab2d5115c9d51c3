// tavrik-cli, the `tavrik` command: searches, reads, asks and watches the memory
// from a terminal.
//
// One run is one command: parse the arguments, send at most two HTTP requests
// to the application's local API on 127.0.0.1 (port and token read afresh from
// api.json each time), print, exit 0; every failure is one line on standard
// error and exit status 1. `watch` holds one server-sent-event stream open
// until it ends.
//
// Plain C++ with the companions' shared local-API client (POSIX sockets and
// nlohmann-json only): this program never links Qt, SQLCipher or the
// application's code.

#include "common/LocalApiClient.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tavrik {
namespace {

using json = nlohmann::json;

constexpr const char* kApiOff = "Tavrik's local API is off. Turn on \"Local API\" in Tavrik → Settings → Connect → Command line "
                                "(or connect an AI tool), then try again.";
constexpr const char* kTokenRefused = "The API token was refused. Restart Tavrik and try again.";
constexpr const char* kStreamClosed = "Tavrik closed the stream.";
constexpr const char* kCancelled = "The request was cancelled.";
constexpr const char* kNoModel = "No model is available (pick one in Tavrik's Settings → Models); here are "
                                 "the memories that match:";

constexpr std::chrono::seconds kRequestIdleTimeout{180};
constexpr std::chrono::seconds kStreamIdleTimeout{86400}; // a day without any byte ends the watch

using localapi::Failure;
using localapi::Query;

// ---------------------------------------------------------------- output

// Captured screen text can hold escape sequences; on a terminal they would be
// obeyed, so C0 and C1 controls (but tab and line feed) are shown as U+FFFD.
std::string terminalSafe(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            out += "\xEF\xBF\xBD";
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80
                   && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool stdoutIsTerminal()
{
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal;
}

void printLine(const std::string& line)
{
    std::cout << (stdoutIsTerminal() ? terminalSafe(line) : line) << '\n';
}

void writeAll(int fd, const std::string& data)
{
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void fail(const std::string& message)
{
    std::cout.flush();
    const std::string text = ::isatty(STDERR_FILENO) == 1 ? terminalSafe(message) : message;
    writeAll(STDERR_FILENO, text + "\n");
    std::_Exit(1);
}

// ---------------------------------------------------------------- local API

json request(const std::string& method, const std::string& path, const Query& query, const std::optional<json>& body = std::nullopt)
{
    localapi::Request call{method, localapi::target(path, query), {}, std::nullopt, kRequestIdleTimeout};
    if (body) {
        call.headers.emplace_back("Content-Type: application/json");
        // A body that is not valid UTF-8 is left out; the header still goes.
        try {
            call.body = body->dump();
        } catch (const json::exception&) {
            call.body.reset();
        }
    }
    return localapi::request(call, kApiOff);
}

// ---------------------------------------------------------------- reading replies

std::string textMember(const json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> optionalText(const json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it != object.end() && it->is_string())
        return it->get<std::string>();
    return std::nullopt;
}

std::string plainMember(const json& object, const char* key, const char* missing = "?")
{
    const auto it = object.is_object() ? object.find(key) : object.end();
    if (!object.is_object() || it == object.end() || it->is_null())
        return missing;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_float()) {
        const double d = it->get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return std::to_string(static_cast<long long>(d));
    }
    return it->dump();
}

json listReply(const json& reply)
{
    if (!reply.is_array())
        return json::array();
    for (const json& element : reply)
        if (!element.is_object())
            return json::array();
    return reply;
}

json objectReply(const json& reply)
{
    return reply.is_object() ? reply : json::object();
}

int digits(const std::string& s, std::size_t pos, std::size_t count)
{
    if (pos + count > s.size())
        return -1;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// ISO 8601 internet date-time, with or without fractional seconds; a zone is required.
std::optional<std::time_t> parseDate(const json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string& s = value.get_ref<const std::string&>();
    const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
    const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0
        || second > 60 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    std::size_t pos = 19;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
            ++pos;
        if (pos == start)
            return std::nullopt;
    }
    long offset = 0;
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        const int oh = digits(s, pos + 1, 2), om = digits(s, pos + 4, 2);
        if (oh < 0 || om < 0 || s[pos + 3] != ':')
            return std::nullopt;
        offset = (s[pos] == '+' ? 1 : -1) * (oh * 3600L + om * 60L);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size())
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return ::timegm(&tm) - offset;
}

std::string formatLocal(std::time_t t, const char* format)
{
    std::tm tm{};
    if (!::localtime_r(&t, &tm))
        return {};
    char buffer[128];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
    return std::string(buffer, n);
}

// Abbreviated date and short time in the user's zone, in the form the
// application's windows give the same moment ("28 Dec 2026, 04:06").
std::string dateText(const json& value)
{
    const auto t = parseDate(value);
    return t ? formatLocal(*t, "%-d %b %Y, %H:%M") : std::string();
}

std::string isoUTC(std::time_t t)
{
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

std::string flattenSnippet(const std::string& snippet)
{
    return replaceAll(replaceAll(snippet, "**", ""), "\n", " ");
}

std::size_t characterCount(const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string firstCharacters(const std::string& text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count)
            return text.substr(0, i);
    }
    return text;
}

// Decimal units (1 KB = 1000 bytes), in the manner of a file-size formatter.
std::string fileSize(std::int64_t bytes)
{
    if (bytes <= 0)
        return "Zero KB";
    if (bytes < 1000)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const struct {
        double scale;
        const char* format;
    } kUnits[] = {{1e3, "%.0f KB"}, {1e6, "%.1f MB"}, {1e9, "%.2f GB"}, {1e12, "%.2f TB"}, {1e15, "%.2f PB"}};
    std::size_t unit = 0;
    while (unit + 1 < std::size(kUnits) && std::abs(static_cast<double>(bytes)) >= kUnits[unit + 1].scale * 0.9995)
        ++unit;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, kUnits[unit].format, static_cast<double>(bytes) / kUnits[unit].scale);
    // Trailing zeros go, as in the application's sizes: "574 MB", not "574.0 MB".
    std::string text = buffer;
    const std::size_t space = text.find(' ');
    std::string number = text.substr(0, space);
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0')
            number.pop_back();
        if (number.back() == '.')
            number.pop_back();
    }
    return number + text.substr(space);
}

void printJSON(const json& value)
{
    std::string text;
    try {
        text = value.dump(2, ' ', false, json::error_handler_t::replace); // keys sorted, "/" unescaped
    } catch (const json::exception&) {
        return;
    }
    printLine(text);
}

// ---------------------------------------------------------------- layouts

void printMemories(const json& list)
{
    if (list.empty()) {
        printLine("No memories.");
        return;
    }
    for (const json& memory : list) {
        std::string first =
            "#" + plainMember(memory, "id") + "  " + dateText(memory.value("at", json())) + "  " + textMember(memory, "app");
        if (const std::string title = textMember(memory, "title"); !title.empty())
            first += " · " + title;
        if (const auto url = optionalText(memory, "url"))
            first += " · " + *url;
        if (const auto related = memory.find("related"); related != memory.end() && *related == json(true))
            first += " [related]";
        printLine(first);
        if (const auto note = optionalText(memory, "note"))
            printLine("  note: " + *note);
        if (const std::string snippet = flattenSnippet(textMember(memory, "snippet")); !snippet.empty())
            printLine("  " + snippet);
    }
}

void printContext(const json& list, std::int64_t minutes)
{
    printLine("What was on this computer's screen in the last " + std::to_string(minutes) + " minutes (newest last):");
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const json& memory = *it;
        printLine("");
        std::string head = "[" + dateText(memory.value("at", json())) + "] " + textMember(memory, "app");
        if (const std::string title = textMember(memory, "title"); !title.empty())
            head += " — " + title;
        printLine(head);
        printLine(flattenSnippet(textMember(memory, "snippet")));
    }
}

void printAsk(const json& reply)
{
    if (const auto answer = optionalText(reply, "answer"))
        printLine(*answer);
    else
        printLine(kNoModel);
    const auto memories = reply.find("memories");
    if (memories == reply.end())
        return;
    const json list = listReply(*memories);
    if (list.empty())
        return;
    printLine("");
    printLine("Sources:");
    int number = 1;
    for (const json& memory : list) {
        printLine("  " + std::to_string(number++) + ". " + dateText(memory.value("at", json())) + "  " + textMember(memory, "app") + "  "
                  + textMember(memory, "title"));
    }
}

void printMemory(const json& memory)
{
    printLine(dateText(memory.value("at", json())) + "  " + textMember(memory, "app") + "  " + textMember(memory, "title"));
    if (const auto url = optionalText(memory, "url"))
        printLine(*url);
    printLine("");
    printLine(textMember(memory, "text"));
}

void printMeetings(const json& list)
{
    if (list.empty()) {
        printLine("No meetings.");
        return;
    }
    for (const json& meeting : list) {
        const auto title = optionalText(meeting, "title");
        printLine("#" + plainMember(meeting, "id") + "  " + dateText(meeting.value("startedAt", json())) + "  "
                  + title.value_or("(untitled)"));
        if (const std::string summary = textMember(meeting, "summary"); !summary.empty())
            printLine("  " + replaceAll(summary, "\n", " "));
    }
}

void printApps(const json& list)
{
    std::size_t width = 0;
    for (const json& app : list)
        width = std::max(width, characterCount(textMember(app, "name")));
    width += 2;
    for (const json& app : list) {
        const std::string name = textMember(app, "name");
        printLine(name + std::string(width - characterCount(name), ' ') + textMember(app, "bundleID"));
    }
}

void printStats(const json& stats)
{
    std::int64_t total = 0;
    for (const char* key : {"databaseBytes", "segmentBytes", "meetingAudioBytes"}) {
        const auto it = stats.find(key);
        if (it != stats.end() && it->is_number_integer())
            total += it->get<std::int64_t>();
    }
    const std::string memories = plainMember(stats, "memories", "0");
    printLine(memories + (memories == "1" ? " memory · " : " memories · ") + fileSize(total) + " on disk · oldest "
              + dateText(stats.value("oldest", json())));
}

// ---------------------------------------------------------------- watch

void printEvent(const std::string& name, json payload, bool jsonMode)
{
    if (jsonMode) {
        payload["type"] = name;
        try {
            printLine(payload.dump(-1, ' ', false, json::error_handler_t::replace));
        } catch (const json::exception&) {
            // An event that cannot be written is skipped; the watch goes on.
        }
        std::cout.flush();
        return;
    }
    const auto at = parseDate(payload.value("at", json()));
    const std::string t = at ? formatLocal(*at, "%H:%M:%S") : std::string();
    std::string line;
    if (name == "screen") {
        line = t + "  " + textMember(payload, "app") + "  " + textMember(payload, "title");
    } else if (name == "transcript") {
        line = t + "  [" + textMember(payload, "speaker") + "] " + textMember(payload, "text");
    } else if (name == "meeting") {
        line = t + "  meeting #" + plainMember(payload, "id") + " " + textMember(payload, "event");
    } else if (name == "agent") {
        line = t + "  agent #" + plainMember(payload, "agentID") + " " + textMember(payload, "status") + " — "
            + replaceAll(firstCharacters(textMember(payload, "output"), 120), "\n", " ");
    } else {
        line = t + "  " + name;
    }
    printLine(line);
    std::cout.flush();
}

// Cuts the byte stream into server-sent-event frames (a frame ends at two line
// feeds) and hands each complete event to `handle`.
class EventReader {
public:
    EventReader(std::function<void(const std::string&, json)> handle, std::function<void(const std::string&)> finished)
        : m_handle(std::move(handle))
        , m_finished(std::move(finished))
    {
    }

    void receive(const char* data, std::size_t size)
    {
        m_buffer.append(data, size);
        std::size_t end;
        while ((end = m_buffer.find("\n\n")) != std::string::npos) {
            const std::string frame = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 2);
            handleFrame(frame);
        }
    }

    [[noreturn]] void finish(const std::string& message)
    {
        m_finished(message);
        std::abort(); // `finished` ends the process
    }

private:
    void handleFrame(const std::string& frame)
    {
        std::string name = "message";
        std::string data;
        std::istringstream lines(frame);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("event: ", 0) == 0)
                name = line.substr(7);
            else if (line.rfind("data: ", 0) == 0)
                data += line.substr(6);
        }
        if (data.empty())
            return;
        json payload = json::parse(data, nullptr, false);
        if (!payload.is_object())
            return;
        m_handle(name, std::move(payload));
    }

    std::string m_buffer;
    std::function<void(const std::string&, json)> m_handle;
    std::function<void(const std::string&)> m_finished;
};

[[noreturn]] void watch(const std::optional<std::string>& types, bool jsonMode)
{
    const auto config = localapi::loadConfig();
    if (!config)
        fail(kApiOff);
    Query query;
    if (types)
        query.emplace_back("types", *types);
    EventReader reader([jsonMode](const std::string& name, json payload) { printEvent(name, std::move(payload), jsonMode); },
                       [](const std::string& message) { fail(message); });
    // Standard output carries events only, so the banner goes to standard error.
    if (!jsonMode)
        writeAll(STDERR_FILENO, "Watching Tavrik (Ctrl-C stops)…\n");
    try {
        localapi::exchange(
            *config, {"GET", localapi::target("/v1/stream", query), {"Accept: text/event-stream"}, std::nullopt, kStreamIdleTimeout},
            [&](int status) {
                if (status == 401)
                    reader.finish(kTokenRefused);
                if (status != 200)
                    reader.finish(kCancelled);
            },
            [&](const char* data, std::size_t n) { reader.receive(data, n); });
    } catch (const localapi::TransportError& e) {
        reader.finish(e.kind == localapi::TransportKind::refused ? std::string(kApiOff) : e.message);
    }
    reader.finish(kStreamClosed);
}

// ---------------------------------------------------------------- command line

std::string helpText()
{
    auto row = [](const std::string& usage, const std::string& what) {
        return usage + std::string(usage.size() < 60 ? 60 - usage.size() : 1, ' ') + what;
    };
    const std::string lines[] = {
        "tavrik — your computer's memory from the command line (everything stays on this computer)",
        "",
        row("  tavrik search <words> [--limit N] [--app Firefox] [--json]", "search what you saw and heard"),
        row("  tavrik recent [--limit N] [--minutes M] [--json]", "the newest memories"),
        row("  tavrik ask <question>", "ask the on-device model"),
        row("  tavrik context [--minutes M] [--limit N]", "the last minutes as plain text (for an AI tool)"),
        row("  tavrik memory <id>", "the full text of one moment"),
        row("  tavrik meetings [--limit N] [--json]", "transcribed meetings"),
        "  tavrik watch [--types screen,transcript,meeting,agent] [--json]",
        row("", "live events as they happen (Ctrl-C stops)"),
        "  tavrik apps | stats | health",
        "",
        "Needs the local API: connecting an AI tool in Tavrik → Settings → Connect → AI tools turns it on.",
    };
    std::string text;
    for (std::size_t i = 0; i < std::size(lines); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

struct Options {
    std::string command = "help";
    std::vector<std::string> words;
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> minutes;
    std::optional<std::string> app;
    std::optional<std::string> types;
    bool json = false;
};

// An optional sign and decimal digits only, inside the signed 64-bit range.
std::optional<std::int64_t> readInteger(const std::string& text)
{
    std::size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (start == text.size() || !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), [](unsigned char c) {
            return c >= '0' && c <= '9';
        }))
        return std::nullopt;
    std::int64_t value = 0;
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

Options parseOptions(const std::vector<std::string>& args)
{
    Options options;
    if (args.empty())
        return options;
    std::size_t i = 0;
    if (args[0].empty() || args[0][0] != '-') {
        options.command = args[0];
        i = 1;
    }
    auto next = [&](std::size_t at) -> std::optional<std::string> {
        return at + 1 < args.size() ? std::optional<std::string>(args[at + 1]) : std::nullopt;
    };
    while (i < args.size()) {
        const std::string& arg = args[i];
        if (arg == "--limit" || arg == "-n" || arg == "--minutes" || arg == "-m") {
            const auto value = next(i);
            auto& field = (arg == "--limit" || arg == "-n") ? options.limit : options.minutes;
            field = value ? readInteger(*value) : std::nullopt;
            i += 2;
        } else if (arg == "--app" || arg == "-a") {
            options.app = next(i);
            i += 2;
        } else if (arg == "--types" || arg == "-t") {
            options.types = next(i);
            i += 2;
        } else if (arg == "--json" || arg == "-j") {
            options.json = true;
            ++i;
        } else if (arg == "--help" || arg == "-h") {
            options.command = "help";
            ++i;
        } else {
            options.words.push_back(arg);
            ++i;
        }
    }
    return options;
}

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<std::string> resolveApp(const std::optional<std::string>& app)
{
    if (!app || app->empty())
        return std::nullopt;
    if (app->find('.') != std::string::npos)
        return *app;
    const json apps = listReply(request("GET", "/v1/apps", {}));
    const std::string wanted = lowercase(*app);
    const json* chosen = nullptr;
    for (const json& candidate : apps)
        if (!chosen && lowercase(textMember(candidate, "name")) == wanted)
            chosen = &candidate;
    for (const json& candidate : apps)
        if (!chosen && lowercase(textMember(candidate, "name")).rfind(wanted, 0) == 0)
            chosen = &candidate;
    if (chosen) {
        if (const auto bundle = optionalText(*chosen, "bundleID"))
            return bundle;
    }
    throw Failure{"No app called \"" + *app + "\" in your memory. See: tavrik apps"};
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i ? " " : "") + words[i];
    return text;
}

std::string minutesAgo(std::int64_t minutes)
{
    const std::int64_t capped = std::min<std::int64_t>(minutes, 1'000'000'000);
    return isoUTC(std::time(nullptr) - static_cast<std::time_t>(capped) * 60);
}

void run(const Options& o)
{
    const std::string& c = o.command;
    if (c == "help") {
        printLine(helpText());
    } else if (c == "health") {
        printJSON(request("GET", "/v1/health", {}));
    } else if (c == "stats") {
        const json reply = objectReply(request("GET", "/v1/stats", {}));
        o.json ? printJSON(reply) : printStats(reply);
    } else if (c == "apps") {
        const json reply = listReply(request("GET", "/v1/apps", {}));
        o.json ? printJSON(reply) : printApps(reply);
    } else if (c == "search" || c == "recent" || c == "context") {
        Query query;
        std::int64_t minutes = 0;
        if (c == "search") {
            const std::string words = joined(o.words);
            if (words.empty())
                fail("Usage: tavrik search <words>");
            query.emplace_back("q", words);
            query.emplace_back("limit", std::to_string(o.limit.value_or(20)));
        } else {
            minutes = o.minutes.value_or(c == "context" ? 15 : 0);
            query.emplace_back("limit", std::to_string(o.limit.value_or(c == "context" ? 40 : 20)));
            if (minutes >= 1)
                query.emplace_back("from", minutesAgo(minutes));
        }
        if (const auto bundle = resolveApp(o.app))
            query.emplace_back("app", *bundle);
        const json reply = listReply(request("GET", c == "search" ? "/v1/search" : "/v1/recent", query));
        if (o.json)
            printJSON(reply);
        else if (c == "context")
            printContext(reply, minutes);
        else
            printMemories(reply);
    } else if (c == "ask") {
        const std::string question = joined(o.words);
        if (question.empty())
            fail("Usage: tavrik ask <question>");
        const json reply = objectReply(request("POST", "/v1/ask", {}, json{{"question", question}}));
        o.json ? printJSON(reply) : printAsk(reply);
    } else if (c == "memory") {
        if (o.words.empty() || !readInteger(o.words[0]))
            fail("Usage: tavrik memory <id>");
        // The word is sign and digits only, so it stands in the path as typed.
        const json reply = objectReply(request("GET", "/v1/memories/" + o.words[0], {}));
        o.json ? printJSON(reply) : printMemory(reply);
    } else if (c == "watch") {
        watch(o.types, o.json);
    } else if (c == "meetings") {
        const json reply = listReply(request("GET", "/v1/meetings", {{"limit", std::to_string(o.limit.value_or(10))}}));
        o.json ? printJSON(reply) : printMeetings(reply);
    } else {
        fail("Unknown command \"" + c + "\".\n\n" + helpText());
    }
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        tavrik::run(tavrik::parseOptions(args));
    } catch (const tavrik::Failure& f) {
        tavrik::fail(f.message);
    } catch (const std::exception& e) {
        tavrik::fail(e.what());
    }
    std::cout.flush();
    return 0;
}
