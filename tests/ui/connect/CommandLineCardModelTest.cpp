// The command-line card in a temporary home folder: real links, a fake
// pkexec that records its arguments and ends as told (and links for real
// when told to succeed), and the copied line pasted into a real shell.
#include "ui/connect/CommandLineCardModel.h"

#include "api/MCPRegistrar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using Card = CommandLineCardModel;

class CommandLineCardModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(home());
        m_cli = m_dir.filePath(u"app/tavrik-cli"_s);
        const QString pkexec = m_dir.filePath(u"pkexec"_s);
        QFile script(pkexec);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '[%s]' \"$@\" > '" + QFile::encodeName(m_dir.filePath(u"pkexec-args"_s)) + "'\n" + "status=$(cat '"
                     + QFile::encodeName(m_dir.filePath(u"pkexec-status"_s)) + "')\n"
                     + "if [ \"$status\" = 0 ]; then \"$@\"; fi\nexit \"$status\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_services.cliPath = m_cli;
        m_services.home = home();
        m_services.pkexec = pkexec;
        m_services.run = [](const QString& program, const QStringList& arguments) {
            const MCPRegistrar::RunResult result = MCPRegistrar::run(program, arguments);
            return Card::Result{result.status, result.output};
        };
        m_services.copyText = [this](const QString& text) { m_copies << text; };
        m_services.runner = [](std::function<void()> job) { job(); };
    }

    QString home() const { return m_dir.filePath(u"home"_s); }
    QString userLink() const { return home() + u"/.local/bin/tavrik"_s; }

    std::unique_ptr<Card> make() { return std::make_unique<Card>(m_services); }

    // Installs and waits for the result to come back to the main thread.
    void install(Card& card)
    {
        card.install();
        EXPECT_TRUE(card.installing());
        EXPECT_EQ(card.installLabel(), u"Installing…"_s);
        QCoreApplication::processEvents();
        EXPECT_FALSE(card.installing());
    }

    void pkexecEnds(int status)
    {
        QFile file(m_dir.filePath(u"pkexec-status"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::number(status));
    }

    QString pkexecArguments() const
    {
        QFile file(m_dir.filePath(u"pkexec-args"_s));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Makes the link under the home folder impossible, even for root.
    void blockUserLink()
    {
        QDir().mkpath(userLink()); // a folder is never removed
    }

    QTemporaryDir m_dir;
    QString m_cli;
    Card::Services m_services;
    QStringList m_copies;
};

TEST_F(CommandLineCardModelTest, LinksIntoTheHomeFolderAndReplacesWhateverLinkWasThere)
{
    struct Case {
        const char* name;
        QString before; // the link's destination beforehand; empty: none
        bool onPath;
        QString message;
    };
    const Case cases[] = {
        {"nothing there, on PATH", {}, true, Card::kInstalled},
        {"nothing there, not on PATH", {}, false, Card::kInstalledOffPath},
        {"another copy", u"/other/Tavrik/tavrik-cli"_s, true, Card::kInstalled},
        {"a dangling link", u"/gone/tavrik-cli"_s, true, Card::kInstalled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home()).removeRecursively();
        if (!c.before.isEmpty()) {
            QDir().mkpath(home() + u"/.local/bin"_s);
            ASSERT_EQ(::symlink(QFile::encodeName(c.before).constData(), QFile::encodeName(userLink()).constData()), 0);
        }
        m_services.path = c.onPath ? QStringList{u"/usr/bin"_s, home() + u"/.local/bin/"_s} : QStringList{u"/usr/bin"_s};
        auto card = make();
        EXPECT_FALSE(card->installed());
        EXPECT_EQ(card->detail(), u"Not installed yet"_s);
        EXPECT_EQ(card->installLabel(), u"Install"_s);

        install(*card);
        EXPECT_EQ(QFile::symLinkTarget(userLink()), m_cli);
        EXPECT_EQ(card->message(), c.message);
        EXPECT_TRUE(card->installed());
        EXPECT_EQ(card->installedPath(), u"~/.local/bin/tavrik"_s);
        EXPECT_EQ(card->installLabel(), u"Reinstall"_s);
        EXPECT_TRUE(card->detail().isEmpty());
        EXPECT_TRUE(make()->installed()) << "a new card recognises the link";
        EXPECT_TRUE(pkexecArguments().isEmpty()) << "no password asked";
        EXPECT_TRUE(m_copies.isEmpty());
    }
}

TEST_F(CommandLineCardModelTest, WhenTheHomeFolderRefusesPkexecLinksTheSystemFolder)
{
    struct Case {
        const char* name;
        std::function<void()> block;
    };
    std::vector<Case> cases{{"a folder at the link's place", [this] { blockUserLink(); }},
                            {"~/.local/bin is a file", [this] {
                                 QDir().mkpath(home() + u"/.local"_s);
                                 QFile file(home() + u"/.local/bin"_s);
                                 ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                             }}};
    if (::geteuid() != 0)
        cases.push_back({"a read-only ~/.local/bin", [this] {
                             QDir().mkpath(home() + u"/.local/bin"_s);
                             ::chmod(QFile::encodeName(home() + u"/.local/bin"_s).constData(), 0555);
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(QFile::encodeName(home() + u"/.local/bin"_s).constData(), 0755);
        QDir(home()).removeRecursively();
        c.block();
        pkexecEnds(126);
        auto card = make();
        install(*card);
        EXPECT_EQ(pkexecArguments(), u"[/bin/ln][-sfT][--][%1][/usr/local/bin/tavrik]"_s.arg(m_cli));
        EXPECT_EQ(card->message(), Card::kCancelled);
        EXPECT_TRUE(m_copies.isEmpty()) << "a dismissed prompt leaves the clipboard alone";
        EXPECT_FALSE(card->installed());
    }
    ::chmod(QFile::encodeName(home() + u"/.local/bin"_s).constData(), 0755);
}

TEST_F(CommandLineCardModelTest, AnAdministratorsLinkCountsAsInstalled)
{
    blockUserLink();
    m_services.systemLink = m_dir.filePath(u"system/tavrik"_s);
    QDir().mkpath(m_dir.filePath(u"system"_s));
    pkexecEnds(0); // the fake runs ln itself
    auto card = make();
    install(*card);
    EXPECT_EQ(QFile::symLinkTarget(m_services.systemLink), m_cli);
    EXPECT_EQ(card->message(), Card::kInstalled);
    EXPECT_EQ(card->installedPath(), m_services.systemLink);
    EXPECT_TRUE(m_copies.isEmpty());
}

TEST_F(CommandLineCardModelTest, WithoutAnyoneToAskTheQuotedLineIsCopiedAndRunsNothingWhenPasted)
{
    // A path holding a quote and a command substitution.
    m_cli = m_dir.filePath(u"it's $(touch pwned)/tavrik-cli"_s);
    m_services.cliPath = m_cli;
    blockUserLink();
    for (const bool noPkexec : {false, true}) {
        SCOPED_TRACE(noPkexec ? "no pkexec" : "no agent");
        m_copies.clear();
        pkexecEnds(127);
        if (noPkexec)
            m_services.pkexec = m_dir.filePath(u"missing/pkexec"_s);
        auto card = make();
        install(*card);
        EXPECT_EQ(card->message(), Card::kCopiedAfterFailure);
        ASSERT_EQ(m_copies.size(), 1);
        const QString line = m_copies[0];
        EXPECT_EQ(line,
                  u"sudo mkdir -p /usr/local/bin && sudo ln -sfT -- "_s + MCPRegistrar::shellQuoted(m_cli) + u" /usr/local/bin/tavrik"_s);

        // Pasted into a shell whose sudo only prints what it was given.
        const MCPRegistrar::RunResult pasted =
            MCPRegistrar::run(u"/bin/sh"_s, {u"-c"_s, u"cd '%1' && sudo() { printf '[%s]' \"$@\"; }; "_s.arg(m_dir.path()) + line});
        EXPECT_EQ(pasted.status, 0);
        EXPECT_EQ(pasted.output, u"[mkdir][-p][/usr/local/bin][ln][-sfT][--][%1][/usr/local/bin/tavrik]"_s.arg(m_cli));
        EXPECT_FALSE(QFile::exists(m_dir.filePath(u"pwned"_s)));
    }
}

// The note says to turn the local API on "below" only where the switch is.
TEST_F(CommandLineCardModelTest, TheNoteNamesTheLocalAPIsSwitch)
{
    auto without = make();
    EXPECT_FALSE(without->hasAPISwitch());
    EXPECT_EQ(without->note(), Card::kNoteWithoutSwitch);
    without->setAPIEnabled(true);

    bool enabled = true;
    int stores = 0;
    m_services.localAPIEnabled = [&] { return enabled; };
    m_services.setLocalAPIEnabled = [&](bool on) {
        ++stores;
        enabled = on;
    };
    auto card = make();
    EXPECT_TRUE(card->hasAPISwitch());
    EXPECT_EQ(card->note(), Card::kNote);
    EXPECT_TRUE(card->apiEnabled());
    card->setAPIEnabled(true);
    EXPECT_EQ(stores, 0) << "already on";
    card->setAPIEnabled(false);
    EXPECT_EQ(stores, 1);
    EXPECT_FALSE(card->apiEnabled());
}

TEST_F(CommandLineCardModelTest, CopyCommandTouchesNoLink)
{
    QDir().mkpath(home() + u"/.local/bin"_s);
    ASSERT_EQ(::symlink(QFile::encodeName(m_cli).constData(), QFile::encodeName(userLink()).constData()), 0);
    auto card = make();
    ASSERT_TRUE(card->installed());
    card->copyCommand();
    EXPECT_EQ(m_copies, QStringList{card->sudoLine()});
    EXPECT_EQ(card->message(), Card::kCopied);
    EXPECT_TRUE(card->installed());
    EXPECT_EQ(QFile::symLinkTarget(userLink()), m_cli);
}

} // namespace
} // namespace tavrik
