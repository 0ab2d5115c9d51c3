// Plugin folders: the manifest, listing, lookup by name and installing.
#include "PluginFixture.h"

#include <QFileInfo>

#include <system_error>

using namespace Qt::StringLiterals;

namespace tavrik {
namespace {

struct ManifestCase {
    const char* name;
    QString text;
    QString error; // empty: it parses
    int timeout = 60;
    QString description{};
    QString pluginName = u"tool"_s;
};

TEST(PluginManifestTest, ReadsTheFrontMatterOrSaysWhatIsWrong)
{
    const QString runError = u"run: must name a file inside the plugin folder, like run: main.sh"_s;
    const QString timeoutError = u"timeout must be a number of seconds."_s;
    const QString frontMatterError = u"plugin.md must start with front matter between two --- lines."_s;
    const ManifestCase cases[] = {
        {"no timeout", u"---\nrun: main.sh\n---\n"_s, {}, 60},
        {"seconds with s", u"---\nrun: main.sh\ntimeout: 30s\n---\n"_s, {}, 30},
        {"plain seconds", u"---\nrun: main.sh\ntimeout: 30\n---\n"_s, {}, 30},
        {"every s removed", u"---\nrun: main.sh\ntimeout: 3s0S\n---\n"_s, {}, 30},
        {"capped", u"---\nrun: main.sh\ntimeout: 600\n---\n"_s, {}, 300},
        {"zero", u"---\nrun: main.sh\ntimeout: 0\n---\n"_s, timeoutError},
        {"negative", u"---\nrun: main.sh\ntimeout: -5\n---\n"_s, timeoutError},
        {"fraction", u"---\nrun: main.sh\ntimeout: 1.5\n---\n"_s, timeoutError},
        {"parent", u"---\nrun: ../x.sh\n---\n"_s, runError},
        {"absolute", u"---\nrun: /bin/sh\n---\n"_s, runError},
        {"parent inside", u"---\nrun: tools/../../x\n---\n"_s, runError},
        {"no run", u"---\nname: Tool\n---\n"_s, runError},
        {"dots in a name", u"---\nrun: tools/x..sh\n---\n"_s, {}},
        {"description from the body",
         u"---\nrun: main.sh\n---\n\nPosts the output to my team chat.\nMore.\n"_s,
         {},
         60,
         u"Posts the output to my team chat."_s},
        {"empty description from the body",
         u"---\r\nrun: main.sh\r\ndescription:\r\n---\r\nFrom the body\r\n"_s,
         {},
         60,
         u"From the body"_s},
        {"given description and name, comments and ignored keys",
         u"---\n# a note\n  Name :  Daily Report \ndescription: Sends it\nauthor: Me\nversion: 2\nhomepage: x\nrun: main.sh\n---\nBody\n"_s,
         {},
         60,
         u"Sends it"_s,
         u"Daily Report"_s},
        {"unknown key", u"---\nrun: main.sh\nColour: red\n---\n"_s, u"Unknown key “colour” in plugin.md."_s},
        {"no colon", u"---\nrun: main.sh\n  just words \n---\n"_s, u"Line “just words” needs key: value."_s},
        {"no front matter", u"run: main.sh\n"_s, frontMatterError},
        {"unclosed", u"---\nrun: main.sh\n"_s, frontMatterError},
        {"opening line is not the closing one", u"---\n"_s, frontMatterError},
    };
    for (const ManifestCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const Plugin plugin = Plugins::parseManifest(c.text, u"tool"_s, u"/plugins/tool"_s);
            EXPECT_TRUE(c.error.isEmpty());
            EXPECT_EQ(plugin.timeout, c.timeout);
            EXPECT_EQ(plugin.description, c.description);
            EXPECT_EQ(plugin.name, c.pluginName);
            EXPECT_EQ(plugin.slug, u"tool"_s);
            EXPECT_FALSE(plugin.hasAgent);
        } catch (const PluginFailure& failure) {
            EXPECT_EQ(failure.sentence(), c.error);
        }
    }
}

using PluginFoldersTest = PluginFixture;

TEST_F(PluginFoldersTest, ListsGoodFoldersInNameOrderAndReportsTheOthers)
{
    const QString plugins = pluginsFolder();
    const QString longName(65, u'a');
    for (const QString& slug : {u"b-tool"_s, u"A-tool"_s, u"-tool"_s, u"my tool"_s, u"wérk"_s, longName, u".hidden"_s})
        makeFolder(plugins, slug, "#!/bin/sh\n");
    writeFile(plugins + u"/broken/main.sh"_s, "#!/bin/sh\n", true);
    writeFile(plugins + u"/unfinished/plugin.md"_s, manifest());
    writeFile(plugins + u"/notes.txt"_s, "a plain file");
    writeFile(plugins + u"/A-tool/agent.md"_s, "---\nname: A\n---\nDo it\n");

    const Plugins::Listing listing = Plugins::all();
    ASSERT_EQ(listing.plugins.size(), 2);
    EXPECT_EQ(listing.plugins[0].slug, u"A-tool"_s);
    EXPECT_TRUE(listing.plugins[0].hasAgent);
    EXPECT_EQ(listing.plugins[0].folder, plugins + u"/A-tool"_s);
    EXPECT_EQ(listing.plugins[1].slug, u"b-tool"_s);
    EXPECT_FALSE(listing.plugins[1].hasAgent);

    const auto nameSentence = [](const QString& slug) {
        return u"The folder name “"_s + slug + u"” may only use letters, digits, - and _."_s;
    };
    const QList<std::pair<QString, QString>> problems = {
        {u"-tool"_s, nameSentence(u"-tool"_s)},
        {longName, nameSentence(longName)},
        {u"broken"_s, u"No plugin.md in “broken”."_s},
        {u"my tool"_s, nameSentence(u"my tool"_s)},
        {u"unfinished"_s, u"main.sh is missing from the plugin folder."_s},
        {u"wérk"_s, nameSentence(u"wérk"_s)},
    };
    EXPECT_EQ(listing.problems, problems);

    Plugins::setFolder(std::nullopt);
    EXPECT_TRUE(Plugins::all().plugins.isEmpty());
    EXPECT_FALSE(Plugins::plugin(u"b-tool"_s));
}

TEST_F(PluginFoldersTest, FindsAFolderByExactNameElseIgnoringCase)
{
    makeFolder(pluginsFolder(), u"Daily_Report"_s, "#!/bin/sh\n");
    makeFolder(pluginsFolder(), u"daily_REPORT"_s, "#!/bin/sh\n");
    makeFolder(pluginsFolder(), u"tool"_s, "#!/bin/sh\n");
    ASSERT_TRUE(QFile::link(pluginsFolder() + u"/tool"_s, pluginsFolder() + u"/alias"_s));
    struct Case {
        QString asked;
        std::optional<QString> found;
    };
    const Case cases[] = {
        {u"daily_REPORT"_s, u"daily_REPORT"_s},
        {u"Daily_Report"_s, u"Daily_Report"_s},
        {u"daily_report"_s, u"Daily_Report"_s}, // the first in folder order
        {u"TOOL"_s, u"tool"_s},
        {u"missing"_s, std::nullopt},
        {u"alias"_s, std::nullopt}, // a link to a folder is no plugin
        {u"../plugins"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.toStdString());
        const auto plugin = Plugins::plugin(c.asked);
        EXPECT_EQ(plugin ? std::optional(plugin->slug) : std::nullopt, c.found);
    }
}

TEST_F(PluginFoldersTest, InstallCopiesLinksAsLinksAndHandsBackTheAgent)
{
    const QString source = makeFolder(m_dir.filePath(u"downloads"_s), u"poster"_s, "#!/bin/sh\necho posted\n");
    writeFile(source + u"/agent.md"_s, "---\nname: Poster\n---\nPost it\n");
    writeFile(source + u"/lib/helper.sh"_s, "echo helping\n");
    ASSERT_TRUE(QFile::link(u"lib/helper.sh"_s, source + u"/helper"_s));

    const Plugins::Installed installed = Plugins::install(source);
    const QString destination = pluginsFolder() + u"/poster"_s;
    EXPECT_EQ(installed.plugin.folder, destination);
    EXPECT_EQ(installed.agentText, u"---\nname: Poster\n---\nPost it\n"_s);
    EXPECT_EQ(readFile(destination + u"/lib/helper.sh"_s), "echo helping\n");
    EXPECT_TRUE(QFileInfo(destination + u"/helper"_s).isSymLink());
    EXPECT_EQ(QFile::symLinkTarget(destination + u"/helper"_s), destination + u"/lib/helper.sh"_s);
    EXPECT_TRUE(QFileInfo(destination + u"/main.sh"_s).isExecutable());
}

TEST_F(PluginFoldersTest, InstallOverATakenNameTrashesTheOldFolderAndKeepsAnApprovalOfTheSameBytes)
{
    makeApproved(u"poster"_s, "#!/bin/sh\necho old\n");
    const QString source = makeFolder(m_dir.filePath(u"downloads"_s), u"poster"_s, "#!/bin/sh\necho new\n");

    const Plugins::Installed installed = Plugins::install(source);
    EXPECT_FALSE(installed.agentText);
    EXPECT_EQ(readFile(installed.plugin.programPath()), "#!/bin/sh\necho new\n");
    EXPECT_EQ(readFile(trashed(u"poster"_s) + u"/main.sh"_s), "#!/bin/sh\necho old\n");
    EXPECT_EQ(Plugins::approval(installed.plugin, m_approvals), Plugins::Approval::changed);

    // The approved bytes again: approved without asking.
    const QString again = makeFolder(m_dir.filePath(u"again"_s), u"poster"_s, "#!/bin/sh\necho old\n");
    EXPECT_EQ(Plugins::approval(Plugins::install(again).plugin, m_approvals), Plugins::Approval::approved);
}

TEST_F(PluginFoldersTest, InstallingAnInstalledFolderReloadsItInPlace)
{
    const Plugin plugin = makePlugin(u"poster"_s, "#!/bin/sh\n");
    const Plugins::Installed installed = Plugins::install(pluginsFolder() + u"/./poster"_s);
    EXPECT_EQ(installed.plugin, plugin);
    EXPECT_FALSE(QFileInfo::exists(trashed(u"poster"_s)));
    EXPECT_EQ(readFile(plugin.programPath()), "#!/bin/sh\n");
}

TEST_F(PluginFoldersTest, InstallRefusesBeforeCopyingAnything)
{
    writeFile(m_dir.filePath(u"downloads/poster/plugin.md"_s), manifest());
    try {
        Plugins::install(m_dir.filePath(u"downloads/poster"_s));
        ADD_FAILURE() << "installed a folder without its program";
    } catch (const PluginFailure& failure) {
        EXPECT_EQ(failure.sentence(), u"main.sh is missing from the plugin folder."_s);
    }
    EXPECT_FALSE(QFileInfo::exists(pluginsFolder()));

    Plugins::setFolder(std::nullopt);
    const QString source = makeFolder(m_dir.filePath(u"downloads"_s), u"ready"_s, "#!/bin/sh\n");
    try {
        Plugins::install(source);
        ADD_FAILURE() << "installed without a plugins folder";
    } catch (const PluginFailure& failure) {
        EXPECT_EQ(failure.sentence(), u"Tavrik's data folder is not ready."_s);
    }
}

TEST_F(PluginFoldersTest, InstallPassesFileSystemErrorsOn)
{
    writeFile(pluginsFolder(), "a file where the folder should be");
    const QString source = makeFolder(m_dir.filePath(u"downloads"_s), u"poster"_s, "#!/bin/sh\n");
    EXPECT_THROW(Plugins::install(source), std::system_error);
}

} // namespace
} // namespace tavrik
