#include "api/MCPRegistrar.h"

#include "common/Json.h"
#include "common/Text.h"
#include "storage/FileOps.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrik::MCPRegistrar {

namespace {

constexpr auto kServerName = "tavrik";
constexpr auto kCodexHeader = "[mcp_servers.tavrik]";
constexpr auto kServerProgram = "tavrik-mcp";
constexpr auto kCliProgram = "tavrik-cli";
constexpr auto kMcpServers = "mcpServers";
constexpr qsizetype kMessageLength = 200; // characters of a tool's output shown to the user
constexpr qint64 kMaxConfigBytes = 64 * 1024 * 1024;

// --- files -------------------------------------------------------------------

enum class ReadState { ok, missing, failed };

struct ReadResult {
    ReadState state = ReadState::missing;
    QByteArray bytes;
    int error = 0;
};

// Reads through links: the tools' files are often links into a dotfiles folder.
ReadResult readBytes(const QString& path)
{
    ReadResult result;
    fileops::Fd fd(::open(fileops::native(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        result.error = errno;
        result.state = result.error == ENOENT ? ReadState::missing : ReadState::failed;
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        result.error = errno;
    else if (S_ISDIR(info.st_mode))
        result.error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        result.error = EINVAL; // a device or pipe is no configuration file
    else if (info.st_size > kMaxConfigBytes)
        result.error = EFBIG;
    if (result.error != 0) {
        result.state = ReadState::failed;
        return result;
    }
    try {
        QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
        bytes.resize(qsizetype(fileops::readUpTo(fd.get(), bytes.data(), std::size_t(bytes.size()), path)));
        // A file that grew while we read it: take the rest too, within the limit.
        char chunk[4096];
        while (std::size_t n = fileops::readUpTo(fd.get(), chunk, sizeof chunk, path)) {
            if (bytes.size() + qsizetype(n) > kMaxConfigBytes)
                fileops::throwErrno(EFBIG, "cannot read", path);
            bytes.append(chunk, qsizetype(n));
        }
        result.bytes = std::move(bytes);
        result.state = ReadState::ok;
    } catch (const std::system_error& e) {
        result.error = e.code().value();
        result.state = ReadState::failed;
    }
    return result;
}

QString describe(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// The file a chain of symbolic links ends at (which need not exist yet).
QString resolveLinks(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(fileops::native(current).constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::vector<char> buffer(std::size_t(info.st_size > 0 ? info.st_size : 4096) + 1);
        const ssize_t length = ::readlink(fileops::native(current).constData(), buffer.data(), buffer.size());
        if (length < 0)
            fileops::throwErrno(errno, "cannot read the link", current);
        const QString target = QFile::decodeName(QByteArray(buffer.data(), qsizetype(length)));
        current = QDir::cleanPath(QDir::isAbsolutePath(target) ? target : QFileInfo(current).absolutePath() + u'/' + target);
    }
    fileops::throwErrno(ELOOP, "cannot follow", path);
}

// Replaces the file atomically. Throws std::system_error.
void replaceFile(const QString& path, const QByteArray& bytes)
{
    const QString target = resolveLinks(path);
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    fileops::makeFolders(folder);

    mode_t mode = 0600;
    struct stat existing {};
    if (::stat(fileops::native(target).constData(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            fileops::throwErrno(EISDIR, "cannot replace", target);
        mode = existing.st_mode & 0777;
    }

    // The folder may itself be reached through a link (a dotfiles checkout), so
    // it is opened following links; the temporary file never follows one.
    fileops::Fd dir(::open(fileops::native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        fileops::throwErrno(errno, "cannot open folder", folder);
    QString temporary;
    fileops::Fd out = fileops::createTemporaryAt(dir.get(), targetInfo.fileName(), temporary, folder);
    try {
        fileops::writeAll(out.get(), bytes, target);
        if (::fchmod(out.get(), mode) != 0)
            fileops::throwErrno(errno, "cannot set the mode of", target);
        fileops::syncFile(out.get(), target);
        out.close(target);
        if (::renameat(dir.get(), fileops::native(temporary).constData(), dir.get(), fileops::native(targetInfo.fileName()).constData())
            != 0)
            fileops::throwErrno(errno, "cannot replace", target);
    } catch (...) {
        ::unlinkat(dir.get(), fileops::native(temporary).constData(), 0);
        throw;
    }
    ::fsync(dir.get());
}

// Text of a whole file, when it is valid UTF-8. A byte-order mark is kept as a
// character so a rewrite gives back the same bytes.
std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString homeRelative(const QString& relative)
{
    return QDir::homePath() + u'/' + relative;
}

// --- texts -------------------------------------------------------------------

// A TOML basic string: quotes, backslashes and control characters escaped.
QString tomlString(const QString& value)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'"':
            out += QLatin1StringView("\\\"");
            break;
        case u'\\':
            out += QLatin1StringView("\\\\");
            break;
        case u'\b':
            out += QLatin1StringView("\\b");
            break;
        case u'\t':
            out += QLatin1StringView("\\t");
            break;
        case u'\n':
            out += QLatin1StringView("\\n");
            break;
        case u'\f':
            out += QLatin1StringView("\\f");
            break;
        case u'\r':
            out += QLatin1StringView("\\r");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

QString jsonString(const QString& value)
{
    return QString::fromStdString(Json::tryWrite(nlohmann::json(value.toStdString())).value_or("\"\""));
}

// --- JSON shapes ---------------------------------------------------------------

bool isOurEntry(const nlohmann::ordered_json& root)
{
    if (!root.is_object())
        return false;
    const auto servers = root.find(kMcpServers);
    if (servers == root.end() || !servers->is_object())
        return false;
    const auto entry = servers->find(kServerName);
    if (entry == servers->end() || !entry->is_object())
        return false;
    const auto command = entry->find("command");
    return command != entry->end() && command->is_string()
        && QString::fromStdString(command->get<std::string>()).endsWith(QLatin1StringView(kServerProgram));
}

bool isBlank(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    return true;
}

nlohmann::ordered_json parseConfig(const QByteArray& bytes)
{
    if (isBlank(bytes))
        return nlohmann::ordered_json::object();
    std::string error;
    auto value = Json::parseOrdered(std::string_view(bytes.constData(), std::size_t(bytes.size())), &error);
    if (!value) {
        // The parser's own tag means nothing to the user; its position does.
        if (const auto end = error.find("] "); error.rfind("[json.exception", 0) == 0 && end != std::string::npos)
            error.erase(0, end + 2);
        throw JSONConfigError(error.empty() ? "not valid JSON" : error);
    }
    if (!value->is_object())
        throw JSONConfigError("the file is corrupt: its top level is not a JSON object");
    return std::move(*value);
}

// --- Claude Code -----------------------------------------------------------------

const QString kClaudeMissing = QStringLiteral("Claude Code's command line tool was not found.");

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

QStringList claudeArguments(std::initializer_list<const char*> verb)
{
    QStringList arguments{QStringLiteral("mcp")};
    for (const char* word : verb)
        arguments += QString::fromLatin1(word);
    arguments += {QStringLiteral("--scope"), QStringLiteral("user"), QString::fromLatin1(kServerName)};
    return arguments;
}

} // namespace

// --- names -----------------------------------------------------------------------

QString clientID(JSONClient client)
{
    switch (client) {
    case JSONClient::cursor:
        return QStringLiteral("cursor");
    case JSONClient::windsurf:
        return QStringLiteral("windsurf");
    case JSONClient::gemini:
        return QStringLiteral("gemini");
    }
    return {};
}

std::optional<JSONClient> clientFromID(QStringView id)
{
    for (const JSONClient client : kJSONClients)
        if (id == clientID(client))
            return client;
    return std::nullopt;
}

QString clientName(JSONClient client)
{
    switch (client) {
    case JSONClient::cursor:
        return QStringLiteral("Cursor");
    case JSONClient::windsurf:
        return QStringLiteral("Windsurf");
    case JSONClient::gemini:
        return QStringLiteral("Gemini CLI");
    }
    return {};
}

QString relativeConfigPath(JSONClient client)
{
    switch (client) {
    case JSONClient::cursor:
        return QStringLiteral(".cursor/mcp.json");
    case JSONClient::windsurf:
        return QStringLiteral(".codeium/windsurf/mcp_config.json");
    case JSONClient::gemini:
        return QStringLiteral(".gemini/settings.json");
    }
    return {};
}

QString configPath(JSONClient client)
{
    return homeRelative(relativeConfigPath(client));
}

QString codexConfigPath()
{
    return homeRelative(QStringLiteral(".codex/config.toml"));
}

QString claudeConfigPath()
{
    return homeRelative(QStringLiteral(".claude.json"));
}

namespace {

QString companionPath(const char* program)
{
    const QString beside = QCoreApplication::applicationDirPath() + u'/' + QLatin1StringView(program);
    if (QFileInfo::exists(beside))
        return beside;
    const QString onPath = QStandardPaths::findExecutable(QString::fromLatin1(program));
    return onPath.isEmpty() ? beside : onPath;
}

} // namespace

QString serverPath()
{
    return companionPath(kServerProgram);
}

QString cliPath()
{
    return companionPath(kCliProgram);
}

QString shellQuoted(const QString& value)
{
    bool plain = true;
    for (const QChar c : value)
        plain = plain && c.unicode() >= 0x20 && c != u'"' && c != u'\\' && c != u'$' && c != u'`' && c != u'!';
    if (plain)
        return u'"' + value + u'"';
    QString quoted = value;
    quoted.replace(u'\'', QLatin1StringView("'\\''"));
    return u'\'' + quoted + u'\'';
}

// --- texts -------------------------------------------------------------------------

QString claudeCommand(const QString& path)
{
    return QStringLiteral("claude mcp add --scope user tavrik -- ") + shellQuoted(path);
}

QString codexSection(const QString& path, QStringView lineEnd)
{
    QString section = QString::fromLatin1(kCodexHeader);
    section += lineEnd;
    section += QStringLiteral("command = ") + tomlString(path);
    section += lineEnd;
    return section;
}

QString jsonSnippet(const QString& path)
{
    return QStringLiteral("\"mcpServers\": { \"tavrik\": { \"command\": ") + jsonString(path) + QStringLiteral(" } }");
}

// --- Codex ---------------------------------------------------------------------------

QString removingCodexSection(const QString& text)
{
    struct Line {
        QStringView content; // without its line end
        QStringView end; // "\n", "\r\n", or empty for the last piece
    };
    std::vector<Line> lines;
    const QStringView all(text);
    for (qsizetype start = 0;;) {
        const qsizetype feed = all.indexOf(u'\n', start);
        if (feed < 0) {
            lines.push_back({all.sliced(start), {}});
            break;
        }
        const qsizetype contentEnd = feed > start && all[feed - 1] == u'\r' ? feed - 1 : feed;
        lines.push_back({all.sliced(start, contentEnd - start), all.sliced(contentEnd, feed + 1 - contentEnd)});
        start = feed + 1;
    }

    std::vector<Line> kept;
    bool skipping = false;
    for (const Line& line : lines) {
        const QStringView bare = trimmedSpacesAndTabs(line.content);
        if (bare == QLatin1StringView(kCodexHeader)) {
            skipping = true;
        } else if (skipping && bare.startsWith(u'[')) {
            skipping = false;
            kept.push_back(line);
        } else if (!skipping) {
            kept.push_back(line);
        }
    }

    // Joined the way the pieces were split: each kept line but the last is
    // followed by its own line end, so a CRLF file stays CRLF.
    QString joined;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        joined += kept[i].content;
        if (i + 1 < kept.size())
            joined += kept[i].end.isEmpty() ? QStringView(u"\n") : kept[i].end;
    }

    // Three line breaks in a row become two, left to right without overlap; a
    // CR before a line feed is part of its break.
    QString result;
    result.reserve(joined.size());
    int breaksInRun = 0;
    for (qsizetype i = 0; i < joined.size();) {
        const qsizetype breakLength = joined[i] == u'\n'                              ? 1
            : (joined[i] == u'\r' && i + 1 < joined.size() && joined[i + 1] == u'\n') ? 2
                                                                                      : 0;
        if (breakLength == 0) {
            breaksInRun = 0;
            result += joined[i++];
            continue;
        }
        if (++breaksInRun % 3 != 0)
            result += QStringView(joined).sliced(i, breakLength);
        i += breakLength;
    }
    return result;
}

bool isCodexRegistered()
{
    const ReadResult read = readBytes(codexConfigPath());
    if (read.state != ReadState::ok)
        return false;
    const std::optional<QString> text = decodeUtf8(read.bytes);
    return text && text->contains(QLatin1StringView(kCodexHeader)) && text->contains(QLatin1StringView(kServerProgram));
}

Outcome registerCodex()
{
    const QString file = codexConfigPath();
    try {
        fileops::makeFolders(QFileInfo(file).absolutePath());
    } catch (const std::system_error& e) {
        return Outcome::failure(describe(e.code().value()));
    }

    const ReadResult read = readBytes(file);
    if (read.state == ReadState::failed)
        return Outcome::failure(describe(read.error));
    // A file missing is empty text; one we cannot decode is left alone.
    const std::optional<QString> original = read.state == ReadState::ok ? decodeUtf8(read.bytes) : QString();
    if (!original)
        return Outcome::failure(QStringLiteral("~/.codex/config.toml is not UTF-8 text, so it was left as it is."));

    // New lines follow the file's own style: a CRLF file stays CRLF.
    const qsizetype firstFeed = original->indexOf(u'\n');
    const QStringView lineEnd = firstFeed > 0 && original->at(firstFeed - 1) == u'\r' ? QStringView(u"\r\n") : QStringView(u"\n");
    QString text = removingCodexSection(*original);
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += lineEnd;
    if (!text.isEmpty())
        text += lineEnd;
    text += codexSection(serverPath(), lineEnd);

    try {
        replaceFile(file, text.toUtf8());
    } catch (const std::system_error& e) {
        return Outcome::failure(describe(e.code().value()));
    }
    return Outcome::success();
}

Outcome unregisterCodex()
{
    const QString file = codexConfigPath();
    const ReadResult read = readBytes(file);
    if (read.state != ReadState::ok)
        return Outcome::success();
    const std::optional<QString> text = decodeUtf8(read.bytes);
    if (!text)
        return Outcome::success();
    try {
        replaceFile(file, removingCodexSection(*text).toUtf8());
    } catch (const std::system_error& e) {
        return Outcome::failure(describe(e.code().value()));
    }
    return Outcome::success();
}

// --- JSON clients ----------------------------------------------------------------------

std::optional<nlohmann::ordered_json> readJSONConfig(const QString& file)
{
    const ReadResult read = readBytes(file);
    if (read.state != ReadState::ok)
        return std::nullopt;
    return parseConfig(read.bytes);
}

bool isRegistered(JSONClient client, const QString& file)
{
    try {
        const auto root = readJSONConfig(file.isEmpty() ? configPath(client) : file);
        return root && isOurEntry(*root);
    } catch (const std::exception&) {
        return false;
    }
}

Outcome updateJSONConfig(JSONClient client, const QString& file, const std::function<void(nlohmann::ordered_json& servers)>& change)
{
    const auto failure = [client](const QString& description) {
        return Outcome::failure(QStringLiteral("~/") + relativeConfigPath(client) + QStringLiteral(" could not be updated (") + description
                                + QStringLiteral("). Add the server by hand: ") + jsonSnippet());
    };

    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    const ReadResult read = readBytes(file);
    // A file we cannot read may hold the user's other settings: never replace it blind.
    if (read.state == ReadState::failed)
        return failure(describe(read.error));
    if (read.state == ReadState::ok) {
        try {
            root = parseConfig(read.bytes);
        } catch (const JSONConfigError& e) {
            return failure(QString::fromStdString(e.what()));
        }
    }

    const auto found = root.find(kMcpServers);
    nlohmann::ordered_json servers = found != root.end() && found->is_object() ? *found : nlohmann::ordered_json::object();
    change(servers);
    root[kMcpServers] = std::move(servers);

    try {
        replaceFile(file, QByteArray::fromStdString(Json::write(root, JsonForm{.pretty = true}) + '\n'));
    } catch (const std::system_error& e) {
        return failure(describe(e.code().value()));
    } catch (const JsonError& e) {
        return failure(QString::fromStdString(e.what()));
    }
    return Outcome::success();
}

Outcome registerClient(JSONClient client, const QString& file)
{
    const QString path = serverPath();
    return updateJSONConfig(client, file.isEmpty() ? configPath(client) : file, [&path](nlohmann::ordered_json& servers) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["command"] = path.toStdString();
        entry["args"] = nlohmann::ordered_json::array();
        servers[kServerName] = std::move(entry);
    });
}

Outcome unregisterClient(JSONClient client, const QString& file)
{
    const QString path = file.isEmpty() ? configPath(client) : file;
    if (!QFileInfo::exists(path))
        return Outcome::success();
    return updateJSONConfig(client, path, [](nlohmann::ordered_json& servers) { servers.erase(kServerName); });
}

// --- Claude Code -------------------------------------------------------------------------

ClaudeLookup ClaudeLookup::standard()
{
    const QString home = QDir::homePath();
    ClaudeLookup lookup;
    lookup.fixedPaths = {
        home + QStringLiteral("/.local/bin/claude"),      QStringLiteral("/home/linuxbrew/.linuxbrew/bin/claude"),
        QStringLiteral("/usr/local/bin/claude"),          home + QStringLiteral("/.claude/local/claude"),
        home + QStringLiteral("/.npm-global/bin/claude"),
    };
    lookup.shell = qEnvironmentVariable("SHELL");
    if (lookup.shell.isEmpty())
        lookup.shell = QStringLiteral("/bin/sh");
    return lookup;
}

RunResult run(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString inherited = environment.value(QStringLiteral("PATH"));
    environment.insert(QStringLiteral("PATH"),
                       QStringList{QDir::homePath() + QStringLiteral("/.local/bin"), QStringLiteral("/home/linuxbrew/.linuxbrew/bin"),
                                   QStringLiteral("/usr/local/bin"), inherited.isEmpty() ? QStringLiteral("/usr/bin:/bin") : inherited}
                           .join(u':'));

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so a timeout also stops what it started (node, a
    // login shell's children).
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    const QDeadlineTimer deadline(timeout);
    process.start();
    if (!process.waitForStarted(int(deadline.remainingTime()))) {
        if (process.state() == QProcess::NotRunning)
            return {kStartFailedStatus, process.errorString()};
    }
    if (!process.waitForFinished(int(deadline.remainingTime()))) {
        if (const qint64 pid = process.processId(); pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        process.waitForFinished(5'000);
        return {kTimedOutStatus,
                QStringLiteral("%1 did not finish within %2 seconds.")
                    .arg(QFileInfo(program).fileName())
                    .arg(double(timeout.count()) / 1000.0)};
    }
    const QString output = QString::fromUtf8(process.readAll()).trimmed();
    // A program killed by a signal has no exit status of its own.
    const int status = process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
    return {status, output};
}

std::optional<QString> claudeExecutable(const ClaudeLookup& lookup)
{
    for (const QString& path : lookup.fixedPaths)
        if (isExecutableFile(path))
            return path;
    if (lookup.shell.isEmpty())
        return std::nullopt;
    // The name goes in as a positional argument, never pasted into the script.
    const RunResult found =
        run(lookup.shell, {QStringLiteral("-lc"), QStringLiteral("command -v -- \"$1\""), QStringLiteral("sh"), QStringLiteral("claude")},
            lookup.timeout);
    const QString first = found.output.split(u'\n', Qt::SkipEmptyParts).value(0);
    if (isExecutableFile(first))
        return first;
    return std::nullopt;
}

bool isClaudeRegistered()
{
    const ReadResult read = readBytes(claudeConfigPath());
    if (read.state != ReadState::ok)
        return false;
    const auto root = Json::parseOrdered(std::string_view(read.bytes.constData(), std::size_t(read.bytes.size())));
    return root && isOurEntry(*root);
}

Outcome registerClaude(const ClaudeLookup& lookup)
{
    const std::optional<QString> claude = claudeExecutable(lookup);
    if (!claude)
        return Outcome::failure(kClaudeMissing + QStringLiteral(" Install it, or run the command below in a terminal."));
    // Removing first makes a second registration replace the first rather than fail.
    run(*claude, claudeArguments({"remove"}), lookup.timeout);
    const RunResult added = run(*claude, claudeArguments({"add"}) + QStringList{QStringLiteral("--"), serverPath()}, lookup.timeout);
    // `claude` may exit non-zero with a warning after writing the entry.
    if (added.status == 0 || isClaudeRegistered())
        return Outcome::success();
    return Outcome::failure(added.output.isEmpty() ? QStringLiteral("claude mcp add failed")
                                                   : graphemePrefix(added.output, kMessageLength));
}

Outcome unregisterClaude(const ClaudeLookup& lookup)
{
    const std::optional<QString> claude = claudeExecutable(lookup);
    if (!claude)
        return Outcome::failure(kClaudeMissing);
    const RunResult removed = run(*claude, claudeArguments({"remove"}), lookup.timeout);
    if (removed.status == 0 || !isClaudeRegistered())
        return Outcome::success();
    return Outcome::failure(graphemePrefix(removed.output, kMessageLength));
}

} // namespace tavrik::MCPRegistrar
