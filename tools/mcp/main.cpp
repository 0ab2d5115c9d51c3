// tavrik-mcp: the MCP server an AI tool starts as a child process.
//
// JSON-RPC 2.0 over standard input and output, one message per line, on one
// thread. Every tool call becomes one or two HTTP requests to the application's
// local API on 127.0.0.1, whose port and token are read from api.json before
// each request, so a restarted application is reached without restarting us.
// Nothing is written to disk, standard error or any log.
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
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tavrik {
namespace {

using json = nlohmann::json;

constexpr const char* kApiOff =
    "Tavrik's local API is off. Connecting an AI tool in Tavrik → Settings → Connect → AI tools turns it on, as does "
    "\"Local API\" in Settings → Connect → Command line. Then try again.";
constexpr const char* kNoPicture = "No picture for that moment.";
constexpr const char* kProtocolVersion = "2025-06-18";
constexpr const char* kInstructions =
    "Tavrik is the user's private screen and meeting memory on this computer. Use search_memory / ask_tavrik for "
    "questions about what the user saw, read, wrote or discussed; get_memory for the full text of a moment; "
    "query_sql for anything structured. To check your own work in an app or browser, use screen_changes / "
    "find_on_screen / screen_errors first and see_screen only when you need the picture.";
constexpr const char* kDateTime = "ISO 8601 date-time (e.g. 2026-09-24T09:00:00+03:00)";

constexpr std::chrono::seconds kRequestTimeout{120};
constexpr std::chrono::seconds kCustomToolTimeout{600};
// A workflow run writes with the model, then delivers to notes, an outside
// app and a plugin (up to 300 s) before it answers.
constexpr std::chrono::seconds kWorkflowRunTimeout{600};
constexpr std::chrono::seconds kFrameTimeout{60};
// A screen wait keeps the application silent for up to 120 seconds; the
// transport must outlast it, or the longest wait would always end in our own
// time-out.
constexpr std::chrono::seconds kScreenWaitTimeout{150};
constexpr std::size_t kErrorTextLimit = 4000; // user-perceived characters
// As deep as the application's own JSON reader goes. Deeper lines are refused
// before parsing: copying or writing such a value recurses once per level.
constexpr int kMaxDepth = 512;

using ToolError = localapi::Failure;
using localapi::Query;

// ---------------------------------------------------------------- local API

// How one exchange reaches the application; the fuzz target swaps in a fake.
localapi::Reply (*g_send)(const localapi::Config&, const localapi::Request&) = localapi::fetch;

json request(const std::string& method, const std::string& path, const Query& query = {}, const json* body = nullptr,
             std::chrono::seconds idleTimeout = kRequestTimeout)
{
    localapi::Request call{method, localapi::target(path, query), {}, std::nullopt, idleTimeout};
    if (body) {
        call.headers.emplace_back("Content-Type: application/json");
        call.body = body->dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return localapi::request(call, kApiOff, g_send);
}

// A refused connection is the transport's own sentence here, not "API is off".
std::string fetchFrame(const std::string& path)
{
    const auto config = localapi::loadConfig();
    if (!config)
        throw ToolError{kApiOff};
    localapi::Reply reply;
    try {
        reply = g_send(*config, {"GET", path, {}, std::nullopt, kFrameTimeout});
    } catch (const localapi::TransportError& e) {
        throw ToolError{e.kind == localapi::TransportKind::notHttp ? std::string(kNoPicture) : e.message};
    }
    if (reply.status >= 400 || reply.body.empty())
        throw ToolError{kNoPicture};
    return reply.body;
}

// ---------------------------------------------------------------- arguments

std::optional<std::string> plainNumber(const json& v)
{
    if (v.is_number_unsigned())
        return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer())
        return std::to_string(v.get<std::int64_t>());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The size first: casting a double beyond long long's range is undefined.
        if (std::isfinite(d) && std::abs(d) < 1e15 && d == static_cast<double>(static_cast<long long>(d)))
            return std::to_string(static_cast<long long>(d));
        return v.dump();
    }
    return std::nullopt;
}

std::optional<std::string> stringArg(const json& args, const char* key)
{
    const auto it = args.find(key);
    if (it == args.end())
        return std::nullopt;
    if (it->is_string()) {
        if (it->get_ref<const std::string&>().empty())
            return std::nullopt;
        return it->get<std::string>();
    }
    if (it->is_boolean())
        return std::string(it->get<bool>() ? "1" : "0");
    return plainNumber(*it);
}

void addIfPresent(Query& query, const json& args, const char* key, const char* name = nullptr)
{
    if (auto value = stringArg(args, key))
        query.emplace_back(name ? name : key, std::move(*value));
}

Query commonQuery(const json& args)
{
    Query q;
    for (const char* key : {"from", "to", "app", "limit"})
        addIfPresent(q, args, key);
    return q;
}

Query screenTarget(const json& args)
{
    Query q;
    for (const char* key : {"app", "title", "display"})
        addIfPresent(q, args, key);
    return q;
}

bool isTrue(const json& args, const char* key)
{
    const auto it = args.find(key);
    if (it == args.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() == 1.0;
    return false;
}

// A record id goes into the route's path, so only a decimal integer is let
// through; anything else could walk the path (a "/" or "..") or smuggle in a
// query. An absent id still asks for record 0 and lets the application answer.
std::string recordId(const json& args)
{
    const auto it = args.find("id");
    if (it == args.end() || it->is_null())
        return "0";
    std::optional<std::int64_t> value;
    if (it->is_number_integer() && !it->is_number_unsigned()) {
        value = it->get<std::int64_t>();
    } else if (it->is_number_unsigned()) {
        if (it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
            value = static_cast<std::int64_t>(it->get<std::uint64_t>());
    } else if (it->is_number_float()) {
        const double d = it->get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9e15)
            value = static_cast<std::int64_t>(d);
    } else if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        const bool digits = !text.empty()
            && std::all_of(text.begin() + (text[0] == '-' ? 1 : 0), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
        std::int64_t parsed = 0;
        if (digits && text != "-") {
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
            if (ec == std::errc() && end == text.data() + text.size())
                value = parsed;
        }
    }
    if (!value)
        throw ToolError{"The id must be a whole number, such as an id from the search results."};
    return std::to_string(*value);
}

// Length in bytes of the first `limit` user-perceived characters. Combining
// marks, variation selectors, zero-width joiners (and what they join), emoji
// modifiers and tags stay with the character before them; CR LF and a pair of
// regional indicators count as one.
std::size_t graphemePrefixBytes(const std::string& s, std::size_t limit)
{
    auto decode = [&](std::size_t i, std::size_t& len) -> std::uint32_t {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > s.size())
            len = 1;
        std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        return cp;
    };
    auto extends = [](std::uint32_t cp) {
        return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF)
            || (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0xFE00 && cp <= 0xFE0F)
            || (cp >= 0xE0100 && cp <= 0xE01EF) || (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0020 && cp <= 0xE007F) || cp == 0x200D;
    };
    auto regional = [](std::uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; };

    std::size_t i = 0, count = 0;
    while (i < s.size()) {
        if (count == limit)
            return i;
        std::size_t len;
        std::uint32_t cp = decode(i, len);
        i += len;
        ++count;
        if (cp == '\r' && i < s.size() && s[i] == '\n') {
            ++i;
            continue;
        }
        if (regional(cp) && i < s.size()) {
            std::size_t l2;
            if (regional(decode(i, l2)))
                i += l2;
        }
        while (i < s.size()) {
            std::size_t l2;
            const std::uint32_t next = decode(i, l2);
            if (!extends(next))
                break;
            i += l2;
            if (next == 0x200D && i < s.size()) {
                decode(i, l2);
                i += l2;
            }
        }
    }
    return i;
}

// ---------------------------------------------------------------- tools

using ToolValue = std::variant<json, std::string>; // a JSON value, or raw JPEG bytes

struct Tool {
    std::string name;
    std::string description;
    json properties;
    json required;
    std::function<ToolValue(const json&)> run;
};

json prop(const char* type, const char* description = nullptr)
{
    json p = {{"type", type}};
    if (description)
        p["description"] = description;
    return p;
}

json screenProperties(json own = json::object())
{
    own["app"] = prop("string", "App name or bundle id (e.g. Safari, Simulator, Terminal). Omit for the whole display.");
    own["title"] = prop("string", "Part of the window title, when the app has several windows");
    own["display"] = prop("integer", "Display index when app is omitted (0 = main)");
    return own;
}

std::string textArg(const json& args, const char* key)
{
    return stringArg(args, key).value_or(std::string());
}

std::vector<Tool> makeBuiltinTools()
{
    const std::string after = std::string("Only after this ") + kDateTime;
    const std::string before = std::string("Only before this ") + kDateTime;
    const json none = json::object();
    const json noneRequired = json::array();
    auto get = [](const char* path) { return [path](const json&) -> ToolValue { return request("GET", path); }; };

    std::vector<Tool> tools;
    tools.push_back({"search_memory",
                     "Full-text search over everything the user saw on screen and heard in meetings. Returns moments "
                     "with app, window title, URL, time and a snippet (matches in **bold**).",
                     {{"query", prop("string", "Words to look for (any language)")},
                      {"from", prop("string", after.c_str())},
                      {"to", prop("string", before.c_str())},
                      {"app", prop("string", "Bundle id to restrict to, from list_apps")},
                      {"limit", prop("integer", "Max results (default 50)")}},
                     {"query"},
                     [](const json& a) -> ToolValue {
                         Query q{{"q", textArg(a, "query")}};
                         for (auto& item : commonQuery(a))
                             q.push_back(std::move(item));
                         return request("GET", "/v1/search", q);
                     }});
    tools.push_back({"recent_memories",
                     "The newest moments, optionally in a time window or for one app.",
                     {{"from", prop("string", kDateTime)},
                      {"to", prop("string", kDateTime)},
                      {"app", prop("string", "Bundle id")},
                      {"limit", prop("integer", "Max results (default 50)")}},
                     noneRequired,
                     [](const json& a) -> ToolValue { return request("GET", "/v1/recent", commonQuery(a)); }});
    tools.push_back({"get_memory",
                     "The full captured text of one moment by id (from search results).",
                     {{"id", prop("integer", "Memory id")}},
                     {"id"},
                     [](const json& a) -> ToolValue { return request("GET", "/v1/memories/" + recordId(a)); }});
    tools.push_back({"get_frame",
                     "The screenshot Tavrik kept for a moment (JPEG). Use after search_memory / recent_memories when "
                     "the user asks what something looked like.",
                     {{"id", prop("integer", "Memory id")}},
                     {"id"},
                     [](const json& a) -> ToolValue { return fetchFrame("/v1/frames/" + recordId(a)); }});
    tools.push_back({"list_apps", "Apps that appear in the memory, with bundle ids for filtering.", none, noneRequired, get("/v1/apps")});
    tools.push_back({"list_meetings",
                     "Recorded meetings with titles, times and summaries.",
                     {{"limit", prop("integer", "Max results (default 50)")}},
                     noneRequired,
                     [](const json& a) -> ToolValue { return request("GET", "/v1/meetings", commonQuery(a)); }});
    tools.push_back({"get_meeting",
                     "One meeting with its full transcript (speaker, time, text).",
                     {{"id", prop("integer", "Meeting id")}},
                     {"id"},
                     [](const json& a) -> ToolValue { return request("GET", "/v1/meetings/" + recordId(a)); }});
    tools.push_back({"daily_digests",
                     "Daily digests Tavrik wrote (headline, summary, highlights), newest first.",
                     {{"limit", prop("integer", "Days (default 30)")}},
                     noneRequired,
                     [](const json& a) -> ToolValue { return request("GET", "/v1/digests", commonQuery(a)); }});
    tools.push_back(
        {"user_profile", "Stable facts Tavrik learned about the user (projects, tools, people).", none, noneRequired, get("/v1/profile")});
    tools.push_back({"ask_tavrik",
                     "Ask Tavrik's on-device model a question about the user's history; returns the answer and the "
                     "moments it used. Understands period words (yesterday, last week) and explicit from/to.",
                     {{"question", prop("string")}, {"from", prop("string", kDateTime)}, {"to", prop("string", kDateTime)}},
                     {"question"},
                     [](const json& a) -> ToolValue {
                         json body = {{"question", textArg(a, "question")}};
                         for (const char* key : {"from", "to"})
                             if (auto v = stringArg(a, key))
                                 body[key] = *v;
                         return request("POST", "/v1/ask", {}, &body);
                     }});
    tools.push_back({"query_sql",
                     "Run a read-only SQL statement on Tavrik's SQLite database. Tables: capture(id, capturedAt, "
                     "bundleID, appName, windowTitle, url, source, text), meeting(id, startedAt, endedAt, title, "
                     "language, summary, decisions, actionItems), transcript(id, meetingID, at, endAt, speaker, text), "
                     "digest(day, headline, summary, highlights), profileNote(text, createdAt, source). FTS: "
                     "capture_ft(text, bundleID), transcript_ft(text).",
                     {{"sql", prop("string")}, {"limit", prop("integer", "Max rows (default 200)")}},
                     {"sql"},
                     [](const json& a) -> ToolValue {
                         json body = {{"sql", textArg(a, "sql")}};
                         if (const auto it = a.find("limit"); it != a.end()) {
                             if (it->is_number_integer())
                                 body["limit"] = *it;
                             else if (it->is_number_float() && std::isfinite(it->get<double>())
                                      && it->get<double>() == std::floor(it->get<double>()) && std::abs(it->get<double>()) < 9e15)
                                 body["limit"] = static_cast<std::int64_t>(it->get<double>());
                         }
                         return request("POST", "/v1/sql", {}, &body);
                     }});
    tools.push_back({"list_skills",
                     "Reusable how-tos Tavrik wrote from the user's own work (name, description, steps). Use one when "
                     "the user asks to repeat something they did before.",
                     none, noneRequired, get("/v1/skills")});
    tools.push_back({"get_skill",
                     "One skill in full, as SKILL.md Markdown.",
                     {{"id", prop("integer", "Skill id from list_skills")}},
                     {"id"},
                     [](const json& a) -> ToolValue { return request("GET", "/v1/skills/" + recordId(a)); }});
    tools.push_back({"run_workflow",
                     "Run one of the user's workflows (agents) now over its look-back window and return the output. "
                     "Ids from workflow_outputs.",
                     {{"id", prop("integer", "Workflow id")}},
                     {"id"},
                     [](const json& a) -> ToolValue {
                         const json body = json::object();
                         return request("POST", "/v1/workflows/" + recordId(a) + "/run", {}, &body, kWorkflowRunTimeout);
                     }});
    tools.push_back({"workflow_outputs", "The user's scheduled workflows (morning briefing, weekly review, …) with their latest outputs.",
                     none, noneRequired, get("/v1/workflows")});
    {
        json kind = prop("string", "Only promises, decisions, or customer requests");
        kind["enum"] = {"promise", "decision", "request"};
        tools.push_back({"open_loops",
                         "Promises, decisions and customer requests from the user's meetings: who promised what and by "
                         "when, which are still open, what was decided, and what customers asked for. Use for "
                         "follow-ups, standups, meeting prep and 'what did we decide about X'.",
                         {{"kind", kind},
                          {"open", prop("boolean", "Only promises not done yet")},
                          {"query", prop("string", "Words to look for (person, topic, meeting)")}},
                         noneRequired,
                         [](const json& a) -> ToolValue {
                             Query q;
                             addIfPresent(q, a, "kind");
                             if (isTrue(a, "open"))
                                 q.emplace_back("open", "1");
                             addIfPresent(q, a, "query", "q");
                             return request("GET", "/v1/commitments", q);
                         }});
    }
    tools.push_back({"project_context",
                     "What the user has been doing on a project lately, from their screen memory: time spent per day, "
                     "the files and windows they had open, the pages they read while working on it, meetings that "
                     "mention it, and errors still open. Call it at the start of a session with the repository's "
                     "folder path; it costs a few hundred tokens.",
                     {{"path", prop("string", "The repository folder (the working directory)")},
                      {"days", prop("integer", "How far back (default 7, max 90)")}},
                     {"path"},
                     [](const json& a) -> ToolValue {
                         Query q{{"path", textArg(a, "path")}};
                         addIfPresent(q, a, "days");
                         return request("GET", "/v1/context/project", q);
                     }});
    tools.push_back({"similar_errors",
                     "Has the user seen this error before, and what fixed it? Pass the error text (one line or a whole "
                     "log). Returns past occurrences with app, counts, whether it was fixed, and the windows the user "
                     "went through before the fix (titles, URLs, memory ids for get_memory). Check this before "
                     "debugging an error from scratch.",
                     {{"error", prop("string", "The error message or log")}},
                     {"error"},
                     [](const json& a) -> ToolValue {
                         std::string text = textArg(a, "error");
                         text.resize(graphemePrefixBytes(text, kErrorTextLimit));
                         return request("GET", "/v1/errors", {{"q", text}});
                     }});
    tools.push_back({"screen_changes",
                     "What changed on screen since your last look at the same app (lines added / removed). The "
                     "cheapest way to check the result of an action, e.g. after a rebuild or reload. First call "
                     "returns the visible text.",
                     screenProperties(), noneRequired,
                     [](const json& a) -> ToolValue { return request("GET", "/v1/screen/changes", screenTarget(a)); }});
    tools.push_back({"find_on_screen",
                     "Where a word or phrase is on screen right now (its center in screen points), or found: false. "
                     "Use to check that a button, label or message is visible.",
                     screenProperties({{"text", prop("string", "Text to look for")}}),
                     {"text"},
                     [](const json& a) -> ToolValue {
                         Query q = screenTarget(a);
                         q.emplace_back("text", textArg(a, "text"));
                         return request("GET", "/v1/screen/find", q);
                     }});
    tools.push_back({"screen_errors",
                     "Only the lines on screen that look like errors or warnings (error, exception, failed, 4xx/5xx, "
                     "…), for checking an app, a browser page or a terminal after a change.",
                     screenProperties(), noneRequired,
                     [](const json& a) -> ToolValue { return request("GET", "/v1/screen/errors", screenTarget(a)); }});
    tools.push_back({"read_screen",
                     "The visible text of an app's front window (or the whole display), top to bottom. Set boxes to "
                     "true for each line's center in screen points.",
                     screenProperties({{"boxes", prop("boolean", "Include line centers")}}), noneRequired, [](const json& a) -> ToolValue {
                         Query q = screenTarget(a);
                         if (isTrue(a, "boxes"))
                             q.emplace_back("boxes", "1");
                         return request("GET", "/v1/screen/text", q);
                     }});
    tools.push_back({"see_screen",
                     "A picture of an app's front window or the display, now (JPEG, 1024 px wide by default). Costs "
                     "many more tokens than the text tools: use it for layout, colors and images. Crop with x, y, "
                     "width, height in screen points.",
                     screenProperties({{"x", prop("number")},
                                       {"y", prop("number")},
                                       {"width", prop("number")},
                                       {"height", prop("number")},
                                       {"maxWidth", prop("integer", "320–2048, default 1024")}}),
                     noneRequired, [](const json& a) -> ToolValue {
                         Query q = screenTarget(a);
                         for (const char* key : {"x", "y", "width", "height", "maxWidth"})
                             addIfPresent(q, a, key);
                         return request("GET", "/v1/screen/shot", q);
                     }});
    tools.push_back(
        {"list_windows", "The visible app windows (app, title, frame) and the front app.", none, noneRequired, get("/v1/screen/windows")});
    tools.push_back({"wait_for_text",
                     "Wait until a word or phrase appears on screen (up to timeout seconds, default 15, max 120), e.g. "
                     "a build finishing or a page loading. One call instead of polling.",
                     screenProperties({{"text", prop("string")}, {"timeout", prop("integer")}}),
                     {"text"},
                     [](const json& a) -> ToolValue {
                         json body = {{"text", textArg(a, "text")}};
                         for (const char* key : {"app", "title", "display", "timeout"})
                             if (auto v = stringArg(a, key))
                                 body[key] = *v;
                         return request("POST", "/v1/screen/wait", {}, &body, kScreenWaitTimeout);
                     }});
    tools.push_back({"memory_stats", "How much Tavrik remembers: counts, bytes, oldest moment, recording state.", none, noneRequired,
                     [](const json&) -> ToolValue {
                         json stats = request("GET", "/v1/stats");
                         json health = request("GET", "/v1/health");
                         return json{{"stats", std::move(stats)}, {"health", std::move(health)}};
                     }});
    return tools;
}

// ---------------------------------------------------------------- results

std::string base64(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8)
            | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    if (i + 1 == bytes.size()) {
        const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

// nlohmann's objects keep their keys sorted and never escape "/".
std::string dumpText(const json& value, int indent)
{
    try {
        return value.dump(indent, ' ', false, json::error_handler_t::replace);
    } catch (const json::exception&) {
        return std::string();
    }
}

json toolResult(const ToolValue& value, bool isError)
{
    if (const auto* bytes = std::get_if<std::string>(&value)) {
        return {{"content", json::array({{{"type", "image"}, {"data", base64(*bytes)}, {"mimeType", "image/jpeg"}}})}, {"isError", false}};
    }
    const json& v = std::get<json>(value);
    if (v.is_object() && v.contains("picture") && v["picture"].is_string()) {
        json rest = v;
        const std::string picture = rest["picture"].get<std::string>();
        rest.erase("picture");
        return {{"content",
                 json::array({{{"type", "image"}, {"data", picture}, {"mimeType", "image/jpeg"}},
                              {{"type", "text"}, {"text", dumpText(rest, -1)}}})},
                {"isError", false}};
    }
    return {{"content", json::array({{{"type", "text"}, {"text", dumpText(v, 2)}}})}, {"isError", isError}};
}

// ---------------------------------------------------------------- server

// Whether brackets outside strings nest deeper than `limit` anywhere in the line.
bool nestsDeeperThan(const std::string& line, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

class Server {
public:
    Server()
        : m_builtinTools(makeBuiltinTools())
    {
    }

    void handleLine(const std::string& line)
    {
        if (line.empty())
            return;
        if (nestsDeeperThan(line, kMaxDepth)) {
            writeError(nullptr, -32700, "Parse error: the message nests deeper than " + std::to_string(kMaxDepth) + " levels.");
            return;
        }
        const json message = json::parse(line, nullptr, false);
        if (!message.is_object())
            return;
        const auto methodIt = message.find("method");
        const std::string method = methodIt != message.end() && methodIt->is_string() ? methodIt->get<std::string>() : "";
        const auto idIt = message.find("id");
        const bool hasId = idIt != message.end();
        const json id = hasId ? *idIt : json(nullptr);
        const auto paramsIt = message.find("params");
        const json params = paramsIt != message.end() && paramsIt->is_object() ? *paramsIt : json::object();

        if (method == "initialize") {
            const auto version = params.find("protocolVersion");
            writeResult(id,
                        {{"protocolVersion",
                          version != params.end() && version->is_string() ? version->get<std::string>() : std::string(kProtocolVersion)},
                         {"capabilities", {{"tools", json::object()}}},
                         {"serverInfo", {{"name", "tavrik"}, {"version", "0.1.0"}}},
                         {"instructions", kInstructions}});
        } else if (method == "notifications/initialized" || method == "notifications/cancelled") {
            return;
        } else if (method == "ping") {
            writeResult(id, json::object());
        } else if (method == "tools/list") {
            writeResult(id, {{"tools", listTools()}});
        } else if (method == "tools/call") {
            callTool(id, params);
        } else if (hasId) {
            writeError(id, -32601, "Method not found: " + method);
        }
    }

private:
    json listTools()
    {
        json tools = json::array();
        for (const Tool& tool : m_builtinTools) {
            tools.push_back({{"name", tool.name},
                             {"description", tool.description},
                             {"inputSchema", {{"type", "object"}, {"properties", tool.properties}, {"required", tool.required}}}});
        }
        json custom;
        try {
            custom = request("GET", "/v1/tools");
        } catch (const ToolError&) {
            return tools;
        }
        if (!custom.is_array())
            return tools;
        for (const json& element : custom) {
            if (!element.is_object())
                continue;
            const auto name = element.find("name");
            const auto id = element.find("id");
            if (name == element.end() || !name->is_string() || id == element.end() || !id->is_number_integer())
                continue;
            m_customToolIDs[name->get<std::string>()] = id->get<std::int64_t>();
            const auto description = element.find("description");
            std::string text = description != element.end() && description->is_string() ? description->get<std::string>() : std::string();
            tools.push_back(
                {{"name", *name},
                 {"description", text + " (custom Tavrik tool)"},
                 {"inputSchema",
                  {{"type", "object"}, {"properties", {{"input", prop("string", "What to look for or do")}}}, {"required", {"input"}}}}});
        }
        return tools;
    }

    void callTool(const json& id, const json& params)
    {
        const auto nameIt = params.find("name");
        const std::string name = nameIt != params.end() && nameIt->is_string() ? nameIt->get<std::string>() : "";
        const auto argsIt = params.find("arguments");
        const json args = argsIt != params.end() && argsIt->is_object() ? *argsIt : json::object();

        std::function<ToolValue(const json&)> run;
        if (const auto custom = m_customToolIDs.find(name); custom != m_customToolIDs.end()) {
            const std::int64_t toolId = custom->second;
            run = [toolId](const json& a) -> ToolValue {
                const json body = {{"input", textArg(a, "input")}};
                // The user's own tools wait on the model for as long as it takes.
                return request("POST", "/v1/tools/" + std::to_string(toolId) + "/run", {}, &body, kCustomToolTimeout);
            };
        } else {
            const auto tool = std::find_if(m_builtinTools.begin(), m_builtinTools.end(), [&](const Tool& t) { return t.name == name; });
            if (tool == m_builtinTools.end()) {
                writeError(id, -32602, "Unknown tool " + name);
                return;
            }
            run = tool->run;
        }
        try {
            writeResult(id, toolResult(run(args), false));
        } catch (const ToolError& e) {
            writeResult(id, toolResult(json{{"error", e.message}}, true));
        }
    }

    static void writeResult(const json& id, json result) { writeLine({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}); }

    static void writeError(const json& id, int code, const std::string& message)
    {
        writeLine({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
    }

    // One write per reply, so a reader never sees half a message.
    static void writeLine(const json& reply)
    {
        std::string line;
        try {
            line = reply.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
        } catch (const json::exception&) {
            return;
        }
        for (std::size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                std::exit(0); // the AI tool went away; nothing left to serve
            done += static_cast<std::size_t>(n);
        }
    }

    std::vector<Tool> m_builtinTools;
    std::map<std::string, std::int64_t> m_customToolIDs;
};

// Answers every line of `in` until it ends.
void serve(std::istream& in)
{
    Server server;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        server.handleLine(line);
    }
}

} // namespace
} // namespace tavrik

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    tavrik::serve(std::cin);
    return 0;
}
