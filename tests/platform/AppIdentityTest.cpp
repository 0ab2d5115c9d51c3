#include "platform/identity/AppIdentity.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <unistd.h>

namespace tavrik {
namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

class AppIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString user = dir.filePath(QStringLiteral("user"));
        const QString system = dir.filePath(QStringLiteral("system"));
        writeFile(user + "/code.desktop",
                  "[Desktop Entry]\nType=Application\nName=Visual Studio Code\nExec=/usr/share/code/code --unity-launch %F\n"
                  "StartupWMClass=Code\n[Desktop Action new-empty-window]\nName=New Empty Window\nExec=/usr/bin/other\n");
        writeFile(
            system + "/firefox-esr.desktop",
            "[Desktop Entry]\nType=Application\nName=Firefox ESR\nName[de]=Firefox ESR Deutsch\nExec=/usr/lib/firefox-esr/firefox-esr %u\n");
        writeFile(system + "/kde/org.kde.kate.desktop",
                  "[Desktop Entry]\nType=Application\nName=Kate\nExec=env QT_SCALE=1 \"/usr/bin/kate\" -b %U\n");
        writeFile(system + "/hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nStartupWMClass=SecretClass\n");
        writeFile(system + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nStartupWMClass=LinkClass\nURL=https://example.org\n");
        writeFile(user + "/dup.desktop", "[Desktop Entry]\nType=Application\nName=From the user folder\nExec=dup\n");
        writeFile(system + "/dup.desktop", "[Desktop Entry]\nType=Application\nName=From the system folder\nExec=dup\n");
        identity = std::make_unique<AppIdentity>(std::make_shared<DesktopEntryIndex>(QStringList{user, system}));
    }

    QTemporaryDir dir;
    std::unique_ptr<AppIdentity> identity;
};

TEST_F(AppIdentityTest, ResolvesWindowsToDesktopFileIDs)
{
    const struct {
        const char* name;
        WindowIdentityHints hints;
        const char* expected;
    } cases[] = {
        {"GTK application id wins",
         {QStringLiteral("org.gnome.Nautilus"), QStringLiteral("code"), QStringLiteral("Code"), {}, 0},
         "org.gnome.Nautilus"},
        {"WM_CLASS matched to StartupWMClass", {{}, QStringLiteral("code"), QStringLiteral("Code"), {}, 0}, "code"},
        {"WM_CLASS matched to the id, ignoring case",
         {{}, QStringLiteral("Navigator"), QStringLiteral("Firefox-esr"), {}, 0},
         "firefox-esr"},
        {"executable matched to Exec behind env and quotes",
         {{}, QStringLiteral("kate-x"), QStringLiteral("KateX"), QStringLiteral("/usr/bin/kate"), 0},
         "kde-org.kde.kate"},
        {"executable matched by file name", {{}, {}, {}, QStringLiteral("/opt/elsewhere/firefox-esr"), 0}, "firefox-esr"},
        {"hidden entries do not count", {{}, QStringLiteral("secret"), QStringLiteral("SecretClass"), {}, 0}, "secretclass"},
        {"links do not count", {{}, {}, QStringLiteral("LinkClass"), {}, 0}, "linkclass"},
        {"no desktop file: lower-cased class", {{}, QStringLiteral("xterm"), QStringLiteral("XTerm"), {}, 0}, "xterm"},
        {"only an instance name", {{}, QStringLiteral("Xmessage"), {}, {}, 0}, "xmessage"},
        {"nothing to go on", {}, ""},
        {"this process", {{}, QStringLiteral("code"), QStringLiteral("Code"), {}, ::getpid()}, TAVRIK_BUNDLE_ID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(identity->appID(c.hints), QString::fromLatin1(c.expected));
    }
}

TEST_F(AppIdentityTest, NamesComeFromTheFirstFolderAndTheLocale)
{
    EXPECT_EQ(identity->appName(QStringLiteral("dup")), u"From the user folder");
    EXPECT_EQ(identity->appName(QStringLiteral("code")), u"Visual Studio Code"); // not the action's Name
    WindowIdentityHints hints;
    hints.wmClassClass = QStringLiteral("XTerm");
    EXPECT_EQ(identity->appName(QStringLiteral("xterm"), hints), u"XTerm");
    EXPECT_EQ(identity->appName(QStringLiteral("unknown")), u"unknown");
    EXPECT_EQ(identity->appName(AppIdentity::ownAppID()), u"Tavrik");

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    AppIdentity german(std::make_shared<DesktopEntryIndex>(QStringList{dir.filePath(QStringLiteral("system"))}));
    EXPECT_EQ(german.appName(QStringLiteral("firefox-esr")), u"Firefox ESR Deutsch");
    QLocale::setDefault(QLocale::c());
}

TEST(AppIdentityTablesTest, BrowsersExclusionsAndTranslations)
{
    EXPECT_EQ(AppIdentity::browserFamily(QStringLiteral("google-chrome")), BrowserFamily::chromium);
    EXPECT_EQ(AppIdentity::browserFamily(QStringLiteral("org.chromium.Chromium")), BrowserFamily::chromium);
    EXPECT_EQ(AppIdentity::browserFamily(QStringLiteral("firefox-esr")), BrowserFamily::firefox);
    EXPECT_EQ(AppIdentity::browserFamily(QStringLiteral("app.zen_browser.zen")), BrowserFamily::firefox);
    EXPECT_FALSE(AppIdentity::browserFamily(QStringLiteral("com.apple.Safari"))); // no Linux build
    EXPECT_FALSE(AppIdentity::browserFamily(QStringLiteral("Google-chrome"))); // ids compare exactly
    EXPECT_FALSE(AppIdentity::browserFamily(QStringLiteral("code")));
    EXPECT_EQ(AppIdentity::chromiumNames().size(), 7);

    EXPECT_TRUE(AppIdentity::translateForeignID(QStringLiteral("com.apple.Safari")).isEmpty());
    EXPECT_TRUE(AppIdentity::translateForeignID(QStringLiteral("com.google.Chrome")).contains(u"google-chrome"));
    EXPECT_EQ(AppIdentity::translateForeignID(QStringLiteral("tavrik.meeting")), QStringList{u"tavrik.meeting"_qs});
    EXPECT_EQ(AppIdentity::translateForeignID(QStringLiteral(TAVRIK_BUNDLE_ID)), QStringList{QStringLiteral(TAVRIK_BUNDLE_ID)});
    EXPECT_TRUE(AppIdentity::translateForeignID(QStringLiteral("com.example.Unknown")).isEmpty());

    // Programs started through a wrapper of another name, named by the app
    // they belong to; every other name is left alone.
    EXPECT_EQ(AppIdentity::appIDForProgram(QStringLiteral("chrome")), u"google-chrome"_qs);
    EXPECT_EQ(AppIdentity::appIDForProgram(QStringLiteral("Discord")), u"discord"_qs);
    EXPECT_EQ(AppIdentity::appIDForProgram(QStringLiteral("discord")), std::nullopt);
    EXPECT_EQ(AppIdentity::appIDForProgram(QStringLiteral("pacat")), std::nullopt);
    for (const char* program : {"chrome", "msedge", "brave", "vivaldi-bin", "Discord", "CiscoCollabHost"}) {
        const QString id = *AppIdentity::appIDForProgram(QString::fromLatin1(program));
        EXPECT_TRUE(AppIdentity::browsers().contains(id) || AppIdentity::meetingApps().contains(id)) << program;
    }

    const QStringList excluded = AppIdentity::defaultExcludedAppIDs();
    for (const char* id : {"1password", "org.gnome.seahorse.Application", "gnome-control-center", "org.keepassxc.KeePassXC"})
        EXPECT_TRUE(excluded.contains(QString::fromLatin1(id))) << id;
    EXPECT_EQ(excluded.count(u"1password"_qs), 1);
}

} // namespace
} // namespace tavrik
