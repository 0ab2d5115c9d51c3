#include "api/MCPRegistrar.h"

#include "common/Json.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace tavrik;
using namespace tavrik::MCPRegistrar;
using ojson = nlohmann::ordered_json;

namespace {

// Stands in for Claude Code's command line tool: records every call (one
// bracketed word per argument) and keeps ~/.claude.json the way the real tool
// does. ~/claude-mode picks a misbehaviour.
constexpr char kFakeClaude[] = R"(#!/bin/sh
printf '[%s]' "$@" >> "$HOME/claude-calls"; echo >> "$HOME/claude-calls"
config="$HOME/.claude.json"
mode=$(cat "$HOME/claude-mode" 2>/dev/null)
registered() { grep -q '"tavrik"' "$config" 2>/dev/null; }
case "$1 $2" in
"mcp remove")
    [ "$mode" = remove-fails-silently ] && exit 1
    if registered; then
        printf '{"numStartups":3,"mcpServers":{}}\n' > "$config"; echo "Removed MCP server tavrik"; exit 0
    fi
    echo "No user-scoped MCP server found with name: tavrik" >&2; exit 1 ;;
"mcp add")
    case "$mode" in
    add-fails-long) i=0; while [ $i -lt 30 ]; do printf 'error-text'; i=$((i+1)); done; echo; exit 1 ;;
    add-fails-silently) exit 1 ;;
    esac
    if registered; then echo "MCP server tavrik already exists in user config" >&2; exit 1; fi
    printf '{"numStartups":3,"mcpServers":{"tavrik":{"type":"stdio","command":"%s","args":[]}}}\n' "$7" > "$config"
    if [ "$mode" = add-warns ]; then echo "Warning: the server did not answer" >&2; exit 1; fi
    exit 0 ;;
esac
exit 2
)";

// Stands in for the user's login shell: records its arguments, prints ~/shell-output.
constexpr char kFakeShell[] = R"(#!/bin/sh
printf '[%s]' "$@" > "$HOME/shell-args"
cat "$HOME/shell-output" 2>/dev/null
)";

QString lines(std::initializer_list<const char*> items)
{
    QString text;
    for (const char* item : items)
        text += QString::fromUtf8(item) + u'\n';
    return text;
}

ojson entryFor(const QString& path)
{
    return ojson{{"command", path.toStdString()}, {"args", ojson::array()}};
}

class MCPRegistrarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_hadHome = qEnvironmentVariableIsSet("HOME");
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_home.path()));
    }

    void TearDown() override
    {
        if (m_hadHome)
            qputenv("HOME", m_oldHome);
        else
            qunsetenv("HOME");
    }

    static QString path(const QString& relative) { return QDir::homePath() + u'/' + relative; }

    static void write(const QString& relative, const QByteArray& bytes, QFileDevice::Permissions mode = {})
    {
        const QString file = path(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(bytes), bytes.size());
        out.close();
        if (mode) {
            ASSERT_TRUE(out.setPermissions(mode));
        }
    }

    static void writeScript(const QString& relative, const char* text)
    {
        write(relative, text, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    static std::optional<QByteArray> read(const QString& relative)
    {
        QFile in(path(relative));
        if (!in.open(QIODevice::ReadOnly))
            return std::nullopt;
        return in.readAll();
    }

    static ojson readJson(const QString& relative)
    {
        const auto bytes = read(relative);
        if (!bytes)
            return nullptr;
        return Json::parseOrdered(bytes->toStdString()).value_or(ojson("unparsable"));
    }

    // The fake claude in the first fixed place and a fake login shell.
    static ClaudeLookup lookup()
    {
        ClaudeLookup lookup;
        lookup.fixedPaths = {path(QStringLiteral(".local/bin/claude"))};
        lookup.shell = path(QStringLiteral("fake-shell"));
        lookup.timeout = std::chrono::seconds(20);
        return lookup;
    }

    static void installClaude(const char* mode = "")
    {
        writeScript(QStringLiteral(".local/bin/claude"), kFakeClaude);
        write(QStringLiteral("claude-mode"), mode);
    }

    QTemporaryDir m_home;
    bool m_hadHome = false;
    QByteArray m_oldHome;
};

// --- every tool together ----------------------------------------------------------

TEST_F(MCPRegistrarTest, RegisteringTwiceLeavesOneRegistrationEverywhereAndUnregisteringRemovesIt)
{
    installClaude();
    write(QStringLiteral(".codex/config.toml"), "model = \"o3\"\n");
    write(QStringLiteral(".cursor/mcp.json"), R"({"theme":"dark","mcpServers":{"other":{"command":"/usr/bin/other"}}})");
    const QString server = serverPath();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Outcome claude = registerClaude(lookup());
        EXPECT_TRUE(claude.ok) << claude.message.toStdString();
        EXPECT_TRUE(registerCodex().ok);
        for (const JSONClient client : kJSONClients) {
            const Outcome outcome = registerClient(client);
            EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
        }
    }

    const QByteArray remove = "[mcp][remove][--scope][user][tavrik]\n";
    const QByteArray add = "[mcp][add][--scope][user][tavrik][--][" + server.toUtf8() + "]\n";
    EXPECT_EQ(read(QStringLiteral("claude-calls")).value_or(""), remove + add + remove + add);
    EXPECT_TRUE(isClaudeRegistered());

    EXPECT_EQ(read(QStringLiteral(".codex/config.toml")).value_or(""), ("model = \"o3\"\n\n" + codexSection()).toUtf8());
    EXPECT_TRUE(isCodexRegistered());

    const ojson cursor = readJson(QStringLiteral(".cursor/mcp.json"));
    const ojson other{{"command", "/usr/bin/other"}};
    EXPECT_EQ(cursor, (ojson{{"theme", "dark"}, {"mcpServers", {{"other", other}, {"tavrik", entryFor(server)}}}}));
    EXPECT_EQ(readJson(QStringLiteral(".codeium/windsurf/mcp_config.json")), (ojson{{"mcpServers", {{"tavrik", entryFor(server)}}}}));
    // Slashes stay as they are, so the file reads like the path.
    EXPECT_TRUE(read(QStringLiteral(".gemini/settings.json")).value_or("").contains(server.toUtf8()));
    for (const JSONClient client : kJSONClients)
        EXPECT_TRUE(isRegistered(client)) << clientID(client).toStdString();

    EXPECT_TRUE(unregisterClaude(lookup()).ok);
    EXPECT_TRUE(unregisterCodex().ok);
    for (const JSONClient client : kJSONClients)
        EXPECT_TRUE(unregisterClient(client).ok);

    EXPECT_FALSE(isClaudeRegistered());
    EXPECT_FALSE(isCodexRegistered());
    EXPECT_EQ(read(QStringLiteral(".codex/config.toml")).value_or(""), "model = \"o3\"\n");
    for (const JSONClient client : kJSONClients)
        EXPECT_FALSE(isRegistered(client)) << clientID(client).toStdString();
    EXPECT_EQ(readJson(QStringLiteral(".cursor/mcp.json")), (ojson{{"theme", "dark"}, {"mcpServers", {{"other", other}}}}));
}

// --- texts for setting up by hand ------------------------------------------------------

TEST_F(MCPRegistrarTest, HandTextsQuoteThePathForTheirReader)
{
    EXPECT_EQ(claudeCommand(QStringLiteral("/usr/lib/tavrik/tavrik-mcp")),
              QStringLiteral("claude mcp add --scope user tavrik -- \"/usr/lib/tavrik/tavrik-mcp\""));
    EXPECT_EQ(jsonSnippet(QStringLiteral("/usr/lib/tavrik/tavrik-mcp")),
              QStringLiteral(R"("mcpServers": { "tavrik": { "command": "/usr/lib/tavrik/tavrik-mcp" } })"));

    // Pasted into a real shell, the command hands claude the path unchanged.
    writeScript(QStringLiteral(".local/bin/claude"), "#!/bin/sh\nprintf '%s' \"$7\"\n");
    for (const char* raw : {"/home/a b/tavrik-mcp", "/x/\"q\"/tavrik-mcp", "/x/$HOME/tavrik-mcp", "/x/`id`/tavrik-mcp",
                            "/x/it's/tavrik-mcp", "/x/back\\slash/tavrik-mcp", "/x/bang!/tavrik-mcp"}) {
        const QString server = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        const RunResult pasted = run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), claudeCommand(server)});
        EXPECT_EQ(pasted.status, 0);
        EXPECT_EQ(pasted.output, server);

        const auto snippet = Json::parse(("{" + jsonSnippet(server) + "}").toStdString());
        ASSERT_TRUE(snippet);
        EXPECT_EQ((*snippet)["mcpServers"]["tavrik"]["command"], server.toStdString());
    }
}

TEST(MCPRegistrarText, CodexSectionWritesTheCommandAsATomlBasicString)
{
    const struct {
        const char* path;
        const char* commandLine;
    } cases[] = {
        {"/usr/bin/tavrik-mcp", R"(command = "/usr/bin/tavrik-mcp")"},
        {R"(/opt/My "Apps"/tavrik-mcp)", R"(command = "/opt/My \"Apps\"/tavrik-mcp")"},
        {R"(/mnt/c\tools\tavrik-mcp)", R"(command = "/mnt/c\\tools\\tavrik-mcp")"},
        {"/x\n[evil]\n/tavrik-mcp", R"(command = "/x\n[evil]\n/tavrik-mcp")"},
        {"/x\t\x01\x7f/tavrik-mcp", R"(command = "/x\t\u0001\u007F/tavrik-mcp")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(codexSection(QString::fromUtf8(c.path)),
                  QStringLiteral("[mcp_servers.tavrik]\n") + QString::fromUtf8(c.commandLine) + u'\n');
    }
    EXPECT_EQ(codexSection(QStringLiteral("/usr/bin/tavrik-mcp"), u"\r\n"),
              QStringLiteral("[mcp_servers.tavrik]\r\ncommand = \"/usr/bin/tavrik-mcp\"\r\n"));
}

// --- Codex -------------------------------------------------------------------------------

TEST(MCPRegistrarText, RemovingCodexSection)
{
    const struct {
        const char* name;
        const char* text;
        const char* expected;
    } cases[] = {
        {"table between others", "a = 1\n\n[mcp_servers.tavrik]\ncommand = \"x\"\n\n[other]\nb = 2\n", "a = 1\n\n[other]\nb = 2\n"},
        {"table last", "a = 1\n\n[mcp_servers.tavrik]\ncommand = \"x\"\n", "a = 1\n"},
        {"header padded with spaces and tabs", " \t[mcp_servers.tavrik]\t \ncommand = \"x\"\n", ""},
        {"header with a comment is not ours", "[mcp_servers.tavrik] # mine\ncommand = \"x\"\n",
         "[mcp_servers.tavrik] # mine\ncommand = \"x\"\n"},
        {"sub-table ends the table and stays", "[mcp_servers.tavrik]\ncommand = \"x\"\n[mcp_servers.tavrik.env]\nKEY = \"v\"\n",
         "[mcp_servers.tavrik.env]\nKEY = \"v\"\n"},
        {"kept lines are not trimmed", "  a = 1  \n[mcp_servers.tavrik]\n", "  a = 1  "},
        {"three line feeds become two", "a\n\n\nb", "a\n\nb"},
        {"four become three", "a\n\n\n\nb", "a\n\n\nb"},
        {"six become four", "a\n\n\n\n\n\nb", "a\n\n\n\nb"},
        {"CRLF header is recognised and the line ends stay",
         "a = 1\r\n\r\n[mcp_servers.tavrik] \r\ncommand = \"x\"\r\n\r\n[other]\r\nb = 2\r\n", "a = 1\r\n\r\n[other]\r\nb = 2\r\n"},
        {"CRLF table last", "a = 1\r\n\r\n[mcp_servers.tavrik]\r\ncommand = \"x\"\r\n", "a = 1\r\n"},
        {"three CRLF breaks become two", "a\r\n\r\n\r\nb", "a\r\n\r\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(removingCodexSection(QString::fromUtf8(c.text)).toStdString(), c.expected);
    }
}

TEST_F(MCPRegistrarTest, RegisteringWithCodexLeavesOneTableLastAfterOneBlankLine)
{
    const QString section = codexSection();
    const QString crlfSection = codexSection(serverPath(), u"\r\n");
    const struct {
        const char* name;
        std::optional<QByteArray> before;
        QString after;
    } cases[] = {
        {"no file yet", std::nullopt, section},
        {"no final line feed", "model = 1", "model = 1\n\n" + section},
        {"old table between others",
         lines({"[a]", "x = 1", "", "[mcp_servers.tavrik]", "command = \"/old/tavrik-mcp\"", "", "[b]", "y = 2"}).toUtf8(),
         lines({"[a]", "x = 1", "", "[b]", "y = 2", ""}) + section},
        {"sub-table of the old table stays",
         lines({"[mcp_servers.tavrik]", "command = \"/old/tavrik-mcp\"", "[mcp_servers.tavrik.env]", "K = \"v\""}).toUtf8(),
         lines({"[mcp_servers.tavrik.env]", "K = \"v\"", ""}) + section},
        {"CRLF file stays CRLF", "model = 1\r\n[mcp_servers.tavrik]\r\ncommand = \"/old/tavrik-mcp\"\r\n",
         "model = 1\r\n\r\n" + crlfSection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path(QStringLiteral(".codex"))).removeRecursively();
        if (c.before)
            write(QStringLiteral(".codex/config.toml"), *c.before);
        for (int round = 0; round < 2; ++round) {
            const Outcome outcome = registerCodex();
            EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
            EXPECT_EQ(QString::fromUtf8(read(QStringLiteral(".codex/config.toml")).value_or("")).toStdString(), c.after.toStdString());
        }
    }
}

TEST_F(MCPRegistrarTest, CodexFilesThatAreMissingOrNotTextAreNeverWritten)
{
    EXPECT_TRUE(unregisterCodex().ok);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral(".codex"))));

    const QByteArray latin1 = "model = \"caf\xe9\"\n[mcp_servers.tavrik]\ncommand = \"/x/tavrik-mcp\"\n";
    write(QStringLiteral(".codex/config.toml"), latin1);
    const Outcome outcome = registerCodex();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("~/.codex/config.toml"))) << outcome.message.toStdString();
    EXPECT_TRUE(unregisterCodex().ok);
    EXPECT_EQ(read(QStringLiteral(".codex/config.toml")), latin1);

    // Unregistering rewrites the file even when the table is absent.
    write(QStringLiteral(".codex/config.toml"), "a\n\n\n\nb\n");
    EXPECT_TRUE(unregisterCodex().ok);
    EXPECT_EQ(read(QStringLiteral(".codex/config.toml")), "a\n\n\nb\n");

    // A file where the folder should be.
    QDir(path(QStringLiteral(".codex"))).removeRecursively();
    write(QStringLiteral(".codex"), "not a folder");
    const Outcome blocked = registerCodex();
    EXPECT_FALSE(blocked.ok);
    EXPECT_FALSE(blocked.message.isEmpty());
    EXPECT_EQ(read(QStringLiteral(".codex")), "not a folder");
}

TEST_F(MCPRegistrarTest, CodexCountsAsRegisteredWithTheHeaderAndTheProgramNameAnywhere)
{
    const struct {
        const char* text;
        bool registered;
    } cases[] = {
        {"[mcp_servers.tavrik]\ncommand = \"/opt/tavrik/tavrik-mcp\"\n", true},
        {"# tavrik-mcp lives in /opt\n[other]\n[mcp_servers.tavrik]\ncommand = \"/x\"\n", true},
        {"[mcp_servers.tavrik]\ncommand = \"/x\"\n", false},
        {"[other]\ncommand = \"/opt/tavrik-mcp\"\n", false},
    };
    EXPECT_FALSE(isCodexRegistered());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write(QStringLiteral(".codex/config.toml"), c.text);
        EXPECT_EQ(isCodexRegistered(), c.registered);
    }
}

// --- JSON clients ----------------------------------------------------------------------------

TEST_F(MCPRegistrarTest, JsonClientFileChanges)
{
    const ojson ours{{"mcpServers", {{"tavrik", entryFor(serverPath())}}}};
    enum class Op { add, remove };
    const struct {
        const char* name;
        std::optional<QByteArray> before;
        Op op;
        std::optional<ojson> after; // nothing: a failure that leaves the file as it was
    } cases[] = {
        {"missing file", std::nullopt, Op::add, ours},
        {"empty file", "", Op::add, ours},
        {"white space only", " \t\r\n \n", Op::add, ours},
        {"top-level array", "[1, 2]", Op::add, std::nullopt},
        {"not JSON", "mcpServers = {}", Op::add, std::nullopt},
        {"not JSON, removing", "{\"mcpServers\": ", Op::remove, std::nullopt},
        {"entry with more members is replaced whole",
         R"({"theme":"dark","mcpServers":{"tavrik":{"command":"/old/tavrik-mcp","args":["-v"],"env":{}},"x":{}}})", Op::add,
         ojson{{"theme", "dark"}, {"mcpServers", {{"tavrik", entryFor(serverPath())}, {"x", ojson::object()}}}}},
        {"mcpServers of another type", R"({"mcpServers": 5})", Op::add, ours},
        {"removing without mcpServers", R"({"theme":"dark"})", Op::remove, ojson{{"theme", "dark"}, {"mcpServers", ojson::object()}}},
        {"removing keeps other servers", R"({"mcpServers":{"x":{"command":"/x"},"tavrik":{"command":"/t"}}})", Op::remove,
         ojson{{"mcpServers", {{"x", {{"command", "/x"}}}}}}},
        {"removing from a missing file", std::nullopt, Op::remove, std::nullopt},
    };
    const QString file = QStringLiteral(".cursor/mcp.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path(file));
        if (c.before)
            write(file, *c.before);

        const Outcome outcome = c.op == Op::add ? registerClient(JSONClient::cursor) : unregisterClient(JSONClient::cursor);
        if (c.after) {
            EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
            EXPECT_EQ(readJson(file), *c.after);
        } else if (!c.before) {
            EXPECT_TRUE(outcome.ok);
            EXPECT_FALSE(QFileInfo::exists(path(file)));
        } else {
            EXPECT_FALSE(outcome.ok);
            EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("~/.cursor/mcp.json could not be updated (")))
                << outcome.message.toStdString();
            EXPECT_TRUE(outcome.message.endsWith(QStringLiteral("). Add the server by hand: ") + jsonSnippet()));
            EXPECT_EQ(read(file), *c.before);
        }
    }
}

TEST_F(MCPRegistrarTest, JsonFileKeepsItsLinkAndModeAndANewFileIsOwnerOnly)
{
    write(QStringLiteral("dotfiles/cursor.json"), R"({"theme":"dark"})",
          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral(".cursor"))));
    ASSERT_EQ(::symlink("../dotfiles/cursor.json", QFile::encodeName(path(QStringLiteral(".cursor/mcp.json")))), 0);
    // A link whose file does not exist yet.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral(".gemini"))));
    ASSERT_EQ(::symlink("../dotfiles/gemini.json", QFile::encodeName(path(QStringLiteral(".gemini/settings.json")))), 0);

    EXPECT_TRUE(registerClient(JSONClient::cursor).ok);
    EXPECT_TRUE(registerClient(JSONClient::gemini).ok);
    EXPECT_TRUE(registerClient(JSONClient::windsurf).ok);

    for (const char* link : {".cursor/mcp.json", ".gemini/settings.json"}) {
        SCOPED_TRACE(link);
        EXPECT_TRUE(QFileInfo(path(QString::fromUtf8(link))).isSymLink());
    }
    EXPECT_EQ(readJson(QStringLiteral("dotfiles/cursor.json"))["theme"], "dark");
    EXPECT_TRUE(isRegistered(JSONClient::cursor));
    EXPECT_TRUE(isRegistered(JSONClient::gemini, path(QStringLiteral("dotfiles/gemini.json"))));

    const auto mode = [](const QString& relative) {
        struct stat info {};
        return ::stat(QFile::encodeName(path(relative)).constData(), &info) == 0 ? info.st_mode & 0777 : 0u;
    };
    EXPECT_EQ(mode(QStringLiteral("dotfiles/cursor.json")), 0640u);
    EXPECT_EQ(mode(QStringLiteral(".codeium/windsurf/mcp_config.json")), 0600u);
    // No temporary file is left beside the one replaced.
    EXPECT_EQ(QDir(path(QStringLiteral("dotfiles"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(MCPRegistrarTest, JsonFailuresNameTheClientsOwnFileAndTouchNothing)
{
    // The folder cannot be made: a file stands where it should be.
    write(QStringLiteral(".gemini"), "x");
    const Outcome noFolder = registerClient(JSONClient::gemini);
    EXPECT_FALSE(noFolder.ok);
    EXPECT_TRUE(noFolder.message.startsWith(QStringLiteral("~/.gemini/settings.json could not be updated (")))
        << noFolder.message.toStdString();

    // Another file was given, yet the message names the client's own path.
    const Outcome elsewhere = registerClient(JSONClient::cursor, path(QStringLiteral(".gemini/other.json")));
    EXPECT_FALSE(elsewhere.ok);
    EXPECT_TRUE(elsewhere.message.startsWith(QStringLiteral("~/.cursor/mcp.json could not be updated (")));
    EXPECT_EQ(read(QStringLiteral(".gemini")), "x");

    // Something that exists but cannot be read as a file is never replaced.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral(".cursor/mcp.json"))));
    EXPECT_FALSE(registerClient(JSONClient::cursor).ok);
    EXPECT_FALSE(unregisterClient(JSONClient::cursor).ok);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral(".cursor/mcp.json"))).isDir());

    if (::geteuid() != 0) {
        write(QStringLiteral(".codeium/windsurf/mcp_config.json"), R"({"theme":"dark"})", QFileDevice::WriteOwner);
        EXPECT_FALSE(registerClient(JSONClient::windsurf).ok);
        QFile::setPermissions(path(QStringLiteral(".codeium/windsurf/mcp_config.json")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(read(QStringLiteral(".codeium/windsurf/mcp_config.json")), R"({"theme":"dark"})");
    }
}

TEST_F(MCPRegistrarTest, RegisteredOnlyWithAnEntryWhoseCommandEndsWithTheProgramName)
{
    const struct {
        const char* text;
        bool registered;
    } cases[] = {
        {R"({"mcpServers":{"tavrik":{"command":"/opt/elsewhere/tavrik-mcp","args":[]}}})", true},
        {R"({"mcpServers":{"tavrik":{"command":"/usr/bin/tavrik-mcp-old"}}})", false},
        {R"({"mcpServers":{"tavrik":{"command":5}}})", false},
        {R"({"mcpServers":{"tavrik":"/usr/bin/tavrik-mcp"}})", false},
        {R"({"mcpServers":[{"tavrik":{"command":"/usr/bin/tavrik-mcp"}}]})", false},
        {R"([{"mcpServers":{"tavrik":{"command":"/usr/bin/tavrik-mcp"}}}])", false},
        {"mcpServers.tavrik.command = tavrik-mcp", false},
    };
    const QString other = path(QStringLiteral("elsewhere/settings.json"));
    EXPECT_FALSE(isClaudeRegistered());
    EXPECT_FALSE(isRegistered(JSONClient::cursor));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write(QStringLiteral(".claude.json"), c.text);
        write(QStringLiteral(".cursor/mcp.json"), c.text);
        write(QStringLiteral("elsewhere/settings.json"), c.text);
        EXPECT_EQ(isClaudeRegistered(), c.registered);
        EXPECT_EQ(isRegistered(JSONClient::cursor), c.registered);
        EXPECT_EQ(isRegistered(JSONClient::gemini, other), c.registered);
    }
}

// --- Claude Code ------------------------------------------------------------------------------

TEST_F(MCPRegistrarTest, ClaudeOutcomesFollowTheRegistrationAfterTheCommand)
{
    const QByteArray registered = R"({"mcpServers":{"tavrik":{"command":"/opt/tavrik/tavrik-mcp"}}})";
    enum class Op { add, remove };
    const struct {
        const char* mode;
        std::optional<QByteArray> config;
        Op op;
        bool ok;
        QString message;
    } cases[] = {
        {"add-warns", std::nullopt, Op::add, true, {}},
        {"add-fails-long", std::nullopt, Op::add, false, QStringLiteral("error-text").repeated(20)},
        {"add-fails-silently", std::nullopt, Op::add, false, QStringLiteral("claude mcp add failed")},
        {"", registered, Op::remove, true, {}},
        {"", std::nullopt, Op::remove, true, {}},
        {"remove-fails-silently", registered, Op::remove, false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.op == Op::add ? " add" : " remove"));
        installClaude(c.mode);
        QFile::remove(path(QStringLiteral(".claude.json")));
        if (c.config)
            write(QStringLiteral(".claude.json"), *c.config);

        const Outcome outcome = c.op == Op::add ? registerClaude(lookup()) : unregisterClaude(lookup());
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.message.toStdString(), c.message.toStdString());
    }
}

TEST_F(MCPRegistrarTest, ClaudeNotFoundOrNotStartable)
{
    const Outcome add = registerClaude(lookup());
    EXPECT_EQ(add.message.toStdString(),
              "Claude Code's command line tool was not found. Install it, or run the command below in a terminal.");
    EXPECT_FALSE(add.ok);
    const Outcome remove = unregisterClaude(lookup());
    EXPECT_FALSE(remove.ok);
    EXPECT_EQ(remove.message.toStdString(), "Claude Code's command line tool was not found.");

    // Executable, but its interpreter is missing: the start error is the message.
    writeScript(QStringLiteral(".local/bin/claude"), "#!/nonexistent/interpreter\n");
    const Outcome broken = registerClaude(lookup());
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(broken.message.isEmpty());
    EXPECT_NE(broken.message, QStringLiteral("claude mcp add failed"));
}

TEST_F(MCPRegistrarTest, LoginShellIsAskedOnlyWhenNoFixedPathIsExecutable)
{
    writeScript(QStringLiteral("fake-shell"), kFakeShell);
    writeScript(QStringLiteral("tools/claude"), "#!/bin/sh\n");
    write(QStringLiteral("notes.txt"), "");
    const QString fixed = path(QStringLiteral(".local/bin/claude"));
    const QString viaShell = path(QStringLiteral("tools/claude"));
    const struct {
        const char* name;
        bool fixedExecutable;
        QString shellOutput;
        std::optional<QString> found;
        bool shellAsked;
    } cases[] = {
        {"fixed path executable", true, viaShell, fixed, false},
        {"shell names claude", false, u'\n' + viaShell + u'\n', viaShell, true},
        {"first line is an alias", false, QStringLiteral("claude: aliased to npx claude\n") + viaShell, std::nullopt, true},
        {"shell names a plain file", false, path(QStringLiteral("notes.txt")), std::nullopt, true},
        {"shell prints nothing", false, {}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path(QStringLiteral("shell-args")));
        // Present either way; only its mode differs.
        write(QStringLiteral(".local/bin/claude"), "#!/bin/sh\n",
              c.fixedExecutable ? QFileDevice::ReadOwner | QFileDevice::ExeOwner : QFileDevice::ReadOwner);
        write(QStringLiteral("shell-output"), c.shellOutput.toUtf8());

        EXPECT_EQ(claudeExecutable(lookup()), c.found);
        const auto args = read(QStringLiteral("shell-args"));
        EXPECT_EQ(args.has_value(), c.shellAsked);
        if (args) {
            EXPECT_EQ(*args, "[-lc][command -v -- \"$1\"][sh][claude]");
        }
    }

    ClaudeLookup noShell = lookup();
    noShell.shell = path(QStringLiteral("no-such-shell"));
    EXPECT_EQ(claudeExecutable(noShell), std::nullopt);
}

TEST_F(MCPRegistrarTest, RealLoginShellFindsClaudeOnTheProfilesPath)
{
    writeScript(QStringLiteral("tools/claude"), "#!/bin/sh\n");
    write(QStringLiteral(".profile"), "PATH=\"$HOME/tools:$PATH\"\n");
    ClaudeLookup real;
    real.shell = QStringLiteral("/bin/sh");
    EXPECT_EQ(claudeExecutable(real), path(QStringLiteral("tools/claude")));
}

TEST_F(MCPRegistrarTest, RunMergesOutputPassesArgumentsAsTheyAreAndLeadsPathWithUserFolders)
{
    const RunResult result = run(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"),
                                  QStringLiteral("echo out; echo err >&2; printf '[%s]' \"$@\"; echo; "
                                                 "printf '%s\\n' \"$PATH\"; exit 3"),
                                  QStringLiteral("sh"), QStringLiteral("a b"), QStringLiteral("$(touch pwned)")});
    EXPECT_EQ(result.status, 3);
    const QString inherited = qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin"));
    EXPECT_EQ(result.output.toStdString(),
              QStringLiteral("out\nerr\n[a b][$(touch pwned)]\n%1/.local/bin:/home/linuxbrew/.linuxbrew/bin:"
                             "/usr/local/bin:%2")
                  .arg(QDir::homePath(), inherited.isEmpty() ? QStringLiteral("/usr/bin:/bin") : inherited)
                  .toStdString());

    const RunResult missing = run(path(QStringLiteral("no-such-program")), {});
    EXPECT_EQ(missing.status, kStartFailedStatus);
    EXPECT_FALSE(missing.output.isEmpty());
}

TEST_F(MCPRegistrarTest, RunStopsAProgramAndWhatItStartedAtTheTimeLimit)
{
    const QString childFile = path(QStringLiteral("child"));
    QDeadlineTimer whole(std::chrono::seconds(20));
    const RunResult result =
        run(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("sleep 30 & echo $! > \"$1\"; wait"), QStringLiteral("sh"), childFile},
            std::chrono::milliseconds(500));
    EXPECT_FALSE(whole.hasExpired());
    EXPECT_EQ(result.status, kTimedOutStatus);
    EXPECT_TRUE(result.output.contains(QStringLiteral("did not finish"))) << result.output.toStdString();

    const auto pidText = read(QStringLiteral("child"));
    ASSERT_TRUE(pidText);
    const pid_t child = pid_t(pidText->trimmed().toInt());
    ASSERT_GT(child, 0);
    // Dead, or a zombie waiting for a reaper that may never come in a container.
    const auto gone = [child] {
        if (::kill(child, 0) != 0)
            return errno == ESRCH;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
    };
    QDeadlineTimer grace(std::chrono::seconds(5));
    while (!gone() && !grace.hasExpired())
        QThread::msleep(10);
    EXPECT_TRUE(gone());
}

} // namespace
