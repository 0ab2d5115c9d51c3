// Approving plugins and running their programs: real /bin/sh scripts in a
// temporary plugins folder.
#include "PluginFixture.h"

#include <QFileInfo>
#include <QSettings>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavrik {
namespace {

using Approval = Plugins::Approval;

QString runFailure(const Plugin& plugin, const PluginApprovals& approvals, const std::optional<QString>& apiConfig = std::nullopt)
{
    try {
        Plugins::run(plugin, "{}", apiConfig, approvals);
    } catch (const PluginFailure& failure) {
        return failure.sentence();
    }
    return u"(it ran)"_s;
}

using PluginApprovalTest = PluginFixture;

TEST_F(PluginApprovalTest, AnyChangeToTheProgramOrAHelperNeedsApprovalAgainButAgentMdDoesNot)
{
    const QByteArray script = "#!/bin/sh\n. ./lib.sh\nhello\n";
    const Plugin plugin = makePlugin(u"greeter"_s, script);
    writeFile(plugin.folder + u"/lib.sh"_s, "hello() { echo hello; }\n");
    writeFile(plugin.folder + u"/agent.md"_s, "---\nname: Greeter\n---\nGreet\n");
    EXPECT_EQ(Plugins::approval(plugin, m_approvals), Approval::notApproved);
    EXPECT_EQ(runFailure(plugin, m_approvals), u"Tool has not been approved yet (Settings → Automation → Plugins)."_s);

    Plugins::approve(plugin, m_approvals);
    EXPECT_EQ(Plugins::run(plugin, "{}", std::nullopt, m_approvals).stdoutText, u"hello"_s);

    struct Edit {
        const char* name;
        QString file;
        QByteArray changed;
        QByteArray original;
        Approval whileChanged;
    };
    const Edit edits[] = {
        {"one byte of the program", u"main.sh"_s, "#!/bin/sh\n. ./lib.sh\nhellO\n", script, Approval::changed},
        {"the sourced helper", u"lib.sh"_s, "hello() { echo HELLO; }\n", "hello() { echo hello; }\n", Approval::changed},
        {"the manifest", u"plugin.md"_s, manifest("timeout: 5\n"), manifest(), Approval::changed},
        {"agent.md", u"agent.md"_s, "---\nname: Other\n---\nGreet\n", "---\nname: Greeter\n---\nGreet\n", Approval::approved},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        const QString path = plugin.folder + u'/' + edit.file;
        const auto permissions = QFileInfo(path).permissions();
        writeFile(path, edit.changed);
        QFile::setPermissions(path, permissions);
        EXPECT_EQ(Plugins::approval(plugin, m_approvals), edit.whileChanged);
        EXPECT_EQ(Plugins::approval(plugin, m_approvals, true), edit.whileChanged) << "the cached digest sees it too";
        if (edit.whileChanged == Approval::changed) {
            EXPECT_EQ(runFailure(plugin, m_approvals),
                      u"Tool changed since you approved it. Approve it again in Settings → Automation → Plugins."_s);
        }
        writeFile(path, edit.original);
        QFile::setPermissions(path, permissions);
        EXPECT_EQ(Plugins::approval(plugin, m_approvals), Approval::approved) << "restored without a new approval";
        EXPECT_EQ(Plugins::approval(plugin, m_approvals, true), Approval::approved);
    }

    writeFile(plugin.folder + u"/extra.sh"_s, "echo more\n");
    EXPECT_EQ(Plugins::approval(plugin, m_approvals), Approval::changed) << "a file added beside the program";
}

TEST_F(PluginApprovalTest, TheCachedDigestSeesChangesTheSizeAndModificationTimeHide)
{
    const Plugin plugin = makePlugin(u"greeter"_s, "#!/bin/sh\n");
    const QString a = plugin.folder + u"/a.sh"_s;
    const QString b = plugin.folder + u"/b.sh"_s;
    writeFile(a, "echo a\n");
    writeFile(b, "echo b\n");
    Plugins::approve(plugin, m_approvals);
    ASSERT_EQ(Plugins::approval(plugin, m_approvals, true), Approval::approved);

    const auto swap = [&] {
        ASSERT_TRUE(QFile::rename(a, a + u".tmp"_s));
        ASSERT_TRUE(QFile::rename(b, a));
        ASSERT_TRUE(QFile::rename(a + u".tmp"_s, b));
    };
    const auto rewriteKeepingTime = [&](const QByteArray& bytes) {
        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &before), 0);
        writeFile(a, bytes);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), times, 0), 0);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"two files of one size swapped by renames", swap, swap},
        {"rewritten in place, same size, modification time put back", [&] { rewriteKeepingTime("echo A\n"); },
         [&] { rewriteKeepingTime("echo a\n"); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.change();
        EXPECT_EQ(Plugins::approval(plugin, m_approvals), Approval::changed);
        EXPECT_EQ(Plugins::approval(plugin, m_approvals, true), Approval::changed);
        test.undo();
        EXPECT_EQ(Plugins::approval(plugin, m_approvals, true), Approval::approved);
    }
}

TEST_F(PluginApprovalTest, ApprovingMakesTheProgramExecutableAndRevokingOrTrashingForgetsIt)
{
    const Plugin plugin = makePlugin(u"greeter"_s, "#!/bin/sh\necho hi\n");
    QFile::setPermissions(plugin.programPath(), QFile::ReadOwner | QFile::WriteOwner);
    Plugins::approve(plugin, m_approvals);
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(plugin.programPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(Plugins::run(plugin, {}, std::nullopt, m_approvals).stdoutText, u"hi"_s);

    Plugins::revoke(plugin.slug, m_approvals);
    EXPECT_EQ(Plugins::approval(plugin, m_approvals), Approval::notApproved);

    Plugins::approve(plugin, m_approvals);
    Plugins::moveToTrash(plugin, m_approvals);
    EXPECT_FALSE(QFileInfo::exists(plugin.folder));
    EXPECT_TRUE(QFileInfo::exists(trashed(u"greeter"_s) + u"/main.sh"_s));
    EXPECT_TRUE(m_approvals.all().empty());
}

TEST_F(PluginApprovalTest, LinksStayInsideTheFolderAndTheProgramIsNeverALink)
{
    const Plugin linked = makePlugin(u"linked"_s, "#!/bin/sh\necho real\n");
    ASSERT_TRUE(QFile::link(u"lib"_s, linked.folder + u"/inside"_s));
    writeFile(linked.folder + u"/lib/real.sh"_s, "#!/bin/sh\necho through a link\n", true);
    writeFile(linked.folder + u"/plugin.md"_s, manifest().replace("run: main.sh", "run: inside/real.sh"));
    const Plugin throughLink = Plugins::load(linked.folder);
    Plugins::approve(throughLink, m_approvals);
    EXPECT_EQ(runFailure(throughLink, m_approvals),
              u"inside/real.sh could not be started: Too many levels of symbolic links. Is it a script with a #! line?"_s);

    const Plugin leaking = makePlugin(u"leaking"_s, "#!/bin/sh\n");
    writeFile(m_dir.filePath(u"secret.txt"_s), "secret");
    ASSERT_TRUE(QFile::link(u"../../secret.txt"_s, leaking.folder + u"/notes"_s));
    EXPECT_FALSE(Plugins::digest(leaking));
    EXPECT_THROW(Plugins::approve(leaking, m_approvals), PluginFailure);
    try {
        Plugins::load(leaking.folder);
        ADD_FAILURE() << "loaded a folder with a link leading out";
    } catch (const PluginFailure& failure) {
        EXPECT_EQ(failure.sentence(), u"“notes” in “leaking” links to a place outside the plugin folder."_s);
    }
}

TEST_F(PluginApprovalTest, ApprovalsOfAnotherShapeCountAsNone)
{
    const Plugin plugin = makeApproved(u"greeter"_s, "#!/bin/sh\n");
    EXPECT_EQ(m_approvals.all().size(), 1u);
    for (const QString& stored : {u"[\"greeter\"]"_s, u"{\"greeter\":5}"_s, u"not json"_s}) {
        SCOPED_TRACE(stored.toStdString());
        QSettings(m_dir.filePath(u"Tavrik.ini"_s), QSettings::IniFormat).setValue(PluginApprovals::kKey, stored);
        EXPECT_TRUE(m_approvals.all().empty());
        EXPECT_EQ(Plugins::approval(plugin, m_approvals), Approval::notApproved);
    }
    Plugins::approve(plugin, m_approvals);
    EXPECT_EQ(Plugins::approval(plugin, m_approvals), Approval::approved);
}

using PluginExecutionTest = PluginFixture;

TEST_F(PluginExecutionTest, TheProgramReadsTheInputDocumentByteForByte)
{
    const QDateTime from(QDate(2025, 1, 31), QTime(8, 0), QTimeZone::utc());
    const QByteArray input = Plugins::input(u"Daily"_s, u"Schedule"_s, u"Notes 1/2"_s, u"a/b \"é\"\nnext"_s, from,
                                            from.addSecs(3600).toTimeZone(QTimeZone(3600)));
    EXPECT_EQ(input,
              R"({"agent":"Daily","output":"a\/b \"é\"\nnext","period":{"from":"2025-01-31T08:00:00Z","to":"2025-01-31T09:00:00Z"},)"
              R"("title":"Notes 1\/2","trigger":"Schedule"})");

    const Plugin plugin = makePlugin(u"echo"_s, "#!/bin/sh\ncat > received\necho '  printed  '\n");
    EXPECT_EQ(Plugins::execute(plugin, input, std::nullopt), (Plugins::Output{u"printed"_s, 0}));
    EXPECT_EQ(readFile(plugin.folder + u"/received"_s), input);
}

TEST_F(PluginExecutionTest, TheProgramGetsOnlyItsOwnEnvironmentAndThreePipes)
{
    const Plugin plugin =
        makePlugin(u"env"_s, "#!/bin/sh\ntr '\\0' '\\n' < /proc/$$/environ | LC_ALL=C sort\nexec sh -c 'ls /proc/$$/fd; :'\n");
    const QString home = m_dir.filePath(u"home"_s);
    const QString config = m_dir.filePath(u"api.json"_s);
    const QString base = u"HOME="_s + home
        + u"\nLANG=%1\nPATH=/usr/local/bin:/home/linuxbrew/.linuxbrew/bin:/usr/bin:/bin:/usr/sbin:/sbin\n"_s.arg(
            Plugins::environment(plugin, std::nullopt).at(u"LANG"_s))
        + u"TAVRIK_PLUGIN_DIR="_s + plugin.folder + u'\n';
    const QString api = u"TAVRIK_API_CONFIG="_s + config + u"\nTAVRIK_API_TOKEN=secret\nTAVRIK_API_URL=http://127.0.0.1:8123\n"_s;
    struct Case {
        const char* name;
        QByteArray config; // empty: no file
        QString variables;
    };
    const Case cases[] = {
        {"local API off", {}, base},
        {"a port that is no number", R"({"port":"8123","token":"secret"})", base},
        {"no object", R"([8123,"secret"])", base},
        {"local API on", R"({"port":8123,"token":"secret"})",
         base.left(base.indexOf(u"TAVRIK")) + api + base.sliced(base.indexOf(u"TAVRIK"))},
    };
    const int leaky = ::open("/dev/null", O_RDONLY); // without close-on-exec on purpose
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(config);
        if (!c.config.isEmpty())
            writeFile(config, c.config);
        EXPECT_EQ(Plugins::execute(plugin, {}, config).stdoutText.toStdString(), (c.variables + u"0\n1\n2"_s).toStdString());
    }
    ::close(leaky);
    EXPECT_TRUE(Plugins::environment(plugin, std::nullopt).at(u"LANG"_s) == u"en_US.UTF-8"_s
                || Plugins::environment(plugin, std::nullopt).at(u"LANG"_s) == u"C.UTF-8"_s);
}

TEST_F(PluginExecutionTest, OutcomesOfARunBecomeTheirSentences)
{
    struct Case {
        const char* name;
        QByteArray script;
        bool executable;
        QString result; // the output, or the failure's sentence
    };
    const Case cases[] = {
        {"clean exit", "#!/bin/sh\nprintf '\\n  done \\n\\n'\n", true, u"done"_s},
        {"status with a line", "#!/bin/sh\necho first >&2\necho 'bad input' >&2\n\nexit 2\n", true,
         u"Tool exited with status 2: bad input"_s},
        {"status without a line", "#!/bin/sh\necho out\nexit 2\n", true, u"Tool exited with status 2."_s},
        {"no #! line", "echo hi\n", true, u"main.sh could not be started: Exec format error. Is it a script with a #! line?"_s},
        {"no execute permission", "#!/bin/sh\necho hi\n", false,
         u"main.sh could not be started: Permission denied. Is it a script with a #! line?"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Plugin plugin = makePlugin(u"tool"_s, c.script);
        if (!c.executable)
            QFile::setPermissions(plugin.programPath(), QFile::ReadOwner | QFile::WriteOwner);
        try {
            EXPECT_EQ(Plugins::execute(plugin, {}, std::nullopt).stdoutText, c.result);
        } catch (const PluginFailure& failure) {
            EXPECT_EQ(failure.sentence(), c.result);
        }
    }
}

TEST_F(PluginExecutionTest, OnlyTheFirst65536BytesOfOutputAreKept)
{
    const Plugin plugin = makePlugin(u"chatty"_s, "#!/bin/sh\nhead -c 100000 /dev/zero | tr '\\0' a\n");
    EXPECT_EQ(Plugins::execute(plugin, {}, std::nullopt).stdoutText, QString(65536, u'a'));
}

TEST_F(PluginExecutionTest, ACapitalisedFolderRunsFromALowerCaseName)
{
    makeApproved(u"Daily_Report"_s, "#!/bin/sh\necho reported\n");
    const auto plugin = Plugins::plugin(u"daily_report"_s);
    ASSERT_TRUE(plugin);
    EXPECT_EQ(Plugins::run(*plugin, {}, std::nullopt, m_approvals).stdoutText, u"reported"_s);
}

TEST_F(PluginExecutionTest, AProgramIgnoringSigtermWithABackgroundChildIsStoppedWithItsWholeGroup)
{
    const Plugin plugin =
        makePlugin(u"stuck"_s, "#!/bin/sh\ntrap '' TERM\necho $$ > group\nsleep 60 &\nwhile :; do sleep 1; done\n", "timeout: 1\n");
    const auto start = std::chrono::steady_clock::now();
    try {
        Plugins::execute(plugin, {}, std::nullopt);
        ADD_FAILURE() << "it finished";
    } catch (const PluginFailure& failure) {
        EXPECT_EQ(failure.sentence(), u"Tool did not finish within 1 s and was stopped."_s);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));

    const pid_t group = readFile(plugin.folder + u"/group"_s).trimmed().toInt();
    ASSERT_GT(group, 0);
    // Killed members are gone once their new parent has reaped them.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::kill(-group, 0) == 0 && std::chrono::steady_clock::now() < until)
        ::usleep(10'000);
    EXPECT_NE(::kill(-group, 0), 0) << "a member of the group is left";
}

} // namespace
} // namespace tavrik
