#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tavrik {

// Makes the tavrik-mcp server known to the user's AI coding tools under the
// name "tavrik", tells whether each tool knows it, and removes it again.
// Claude Code is driven through its own `claude` command (its ~/.claude.json is
// only read); Codex gets a table in ~/.codex/config.toml; Cursor, Windsurf and
// Gemini CLI get an entry in their JSON files.
//
// Nothing is kept between calls: every answer is read from the tools' files at
// the moment of the call. Every operation blocks on file access and, for Claude
// Code, on child processes, so callers run them off the main thread. Any
// thread will do; no state is shared.
//
// Files are replaced whole and atomically (a temporary file in the same folder,
// then rename). A symbolic link is followed, so the link stays and the file it
// names is replaced; that file keeps its permission bits. A file we create is
// owner-only (0600), like the folders we create (0700). A file that exists but
// cannot be read or parsed is reported and never overwritten.
namespace MCPRegistrar {

// The tools configured through a JSON file, in the order they are listed.
enum class JSONClient { cursor, windsurf, gemini };

inline constexpr std::array<JSONClient, 3> kJSONClients{JSONClient::cursor, JSONClient::windsurf, JSONClient::gemini};

// "cursor", "windsurf", "gemini": the raw value and identifier of a client.
QString clientID(JSONClient client);
std::optional<JSONClient> clientFromID(QStringView id);
// "Cursor", "Windsurf", "Gemini CLI".
QString clientName(JSONClient client);
// The configuration file relative to the home folder, e.g. ".cursor/mcp.json".
QString relativeConfigPath(JSONClient client);

// Success, or failure with one sentence shown to the user unchanged.
struct Outcome {
    bool ok = true;
    QString message;

    static Outcome success() { return {}; }
    static Outcome failure(QString message) { return {false, std::move(message)}; }
};

// The output of a child process: its exit status and its merged standard output
// and error, decoded as UTF-8 and trimmed.
struct RunResult {
    int status = 0;
    QString output;
};

// Exit statuses `run` reports for a program that never ran or was stopped.
inline constexpr int kStartFailedStatus = 127;
inline constexpr int kTimedOutStatus = 124;
inline constexpr std::chrono::milliseconds kRunTimeout{60'000};

// Where `claude` is looked for. `standard()` is what the application uses;
// tests give their own list and shell so a real install never matters.
struct ClaudeLookup {
    // Tried in order; the first executable file wins.
    QStringList fixedPaths;
    // Asked only when no fixed path is executable, as a login shell; empty: not asked.
    QString shell;
    std::chrono::milliseconds timeout = kRunTimeout;

    // ~/.local/bin, Homebrew on Linux, /usr/local/bin, the installer's own
    // folder and an npm prefix under the home folder; the shell is $SHELL, or
    // /bin/sh when that is unset.
    static ClaudeLookup standard();
};

// The "tavrik-mcp" beside the running executable when there is one, else the
// one on PATH, else the path beside the executable anyway.
QString serverPath();
// "tavrik-cli", the command-line client, found the same way.
QString cliPath();

// `value` as one word for a POSIX shell: in double quotes as long as nothing
// inside them is special to an interactive shell, otherwise in single quotes,
// which pass everything literally (`$(…)` included).
QString shellQuoted(const QString& value);

// Texts for setting the server up by hand.
// A line to paste in a terminal; the path is quoted so the shell passes it unchanged.
QString claudeCommand(const QString& path = serverPath());
// The Codex table, its lines ended by `lineEnd`.
QString codexSection(const QString& path = serverPath(), QStringView lineEnd = u"\n");
// "mcpServers": { "tavrik": { "command": "<path>" } }
QString jsonSnippet(const QString& path = serverPath());

// Status checks: a missing, unreadable or oddly shaped file answers false.
bool isClaudeRegistered();
bool isCodexRegistered();
// `file` empty: the client's own configuration file.
bool isRegistered(JSONClient client, const QString& file = {});

Outcome registerClaude(const ClaudeLookup& lookup = ClaudeLookup::standard());
Outcome unregisterClaude(const ClaudeLookup& lookup = ClaudeLookup::standard());
Outcome registerCodex();
Outcome unregisterCodex();
// `file` empty: the client's own configuration file.
Outcome registerClient(JSONClient client, const QString& file = {});
Outcome unregisterClient(JSONClient client, const QString& file = {});

// The pieces the operations above are made of.

QString configPath(JSONClient client);
QString codexConfigPath();
QString claudeConfigPath();

std::optional<QString> claudeExecutable(const ClaudeLookup& lookup);

// Runs `program` with `arguments` (never through a shell of ours), standard
// input from /dev/null, the application's environment with PATH led by the
// folders user-installed tools live in. A program that cannot be started gives
// kStartFailedStatus and the reason; one still running after `timeout` is
// killed with its process group and gives kTimedOutStatus.
RunResult run(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout = kRunTimeout);

// The TOML text without the server's table. The table runs from its header line
// (spaces and tabs around it ignored, a CR before the line feed too) to the next
// line that begins with "[", a sub-table of its own included. Kept lines keep
// their own line ends; afterwards every three line breaks in a row become two.
QString removingCodexSection(const QString& text);

// A JSON configuration file that exists but is not a JSON object.
class JSONConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's top-level object; nothing when the file is missing or unreadable;
// an empty object for a file of white space only. Throws JSONConfigError.
std::optional<nlohmann::ordered_json> readJSONConfig(const QString& file);

// Reads the file (missing: an empty object), hands its "mcpServers" object to
// `change`, and writes the whole file back. Other members and servers stay.
Outcome updateJSONConfig(JSONClient client, const QString& file, const std::function<void(nlohmann::ordered_json& servers)>& change);

} // namespace MCPRegistrar
} // namespace tavrik
