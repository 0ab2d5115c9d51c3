#include "platform/identity/AppIdentity.h"

#include "platform/identity/DesktopExec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

#include <unistd.h>

namespace tavrik {

namespace {

// The program of an Exec line, skipping an `env VAR=value ...` prefix; empty
// when the line cannot be read.
QString execProgram(const QString& exec)
{
    const QStringList words = desktopExecArguments(exec).value_or(QStringList());
    qsizetype i = 0;
    if (i < words.size() && QFileInfo(words.at(i)).fileName() == u"env") {
        ++i;
        while (i < words.size() && words.at(i).contains(u'=') && !words.at(i).startsWith(u'/'))
            ++i;
    }
    return i < words.size() ? words.at(i) : QString();
}

// The escapes of a string value: \s \n \t \r and \\; any other backslash stays.
QString unescapeValue(const QString& value)
{
    if (!value.contains(u'\\'))
        return value;
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 >= value.size()) {
            result += c;
            continue;
        }
        const QChar next = value.at(i + 1);
        const QChar plain = next == u's' ? QChar(u' ')
            : next == u'n'               ? QChar(u'\n')
            : next == u't'               ? QChar(u'\t')
            : next == u'r'               ? QChar(u'\r')
            : next == u'\\'              ? QChar(u'\\')
                                         : QChar();
        if (plain.isNull()) {
            result += c;
        } else {
            result += plain;
            ++i;
        }
    }
    return result;
}

struct ParsedEntry {
    DesktopEntry entry;
    bool hidden = false;
    bool application = false;
};

std::optional<ParsedEntry> parseDesktopFile(const QString& path, const QString& id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    // Desktop files are small; a huge one is not a desktop file.
    if (file.size() > 1024 * 1024)
        return std::nullopt;

    const QString localeFull = QLocale().name(); // de_DE
    const QString localeLang = localeFull.section(u'_', 0, 0); // de
    QString name;
    QString nameFull;
    QString nameLang;
    ParsedEntry parsed;
    parsed.entry.id = id;
    parsed.entry.filePath = path;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"Name")
            name = value;
        else if (key == QStringLiteral("Name[") + localeFull + u']')
            nameFull = value;
        else if (key == QStringLiteral("Name[") + localeLang + u']')
            nameLang = value;
        else if (key == u"StartupWMClass")
            parsed.entry.startupWMClass = value;
        else if (key == u"Exec")
            parsed.entry.exec = unescapeValue(value);
        else if (key == u"TryExec")
            parsed.entry.tryExec = unescapeValue(value);
        else if (key == u"Icon")
            parsed.entry.icon = unescapeValue(value);
        else if (key == u"Path")
            parsed.entry.workingDirectory = unescapeValue(value);
        else if (key == u"Terminal")
            parsed.entry.terminal = value == u"true";
        else if (key == u"NoDisplay")
            parsed.entry.noDisplay = value == u"true";
        else if (key == u"Hidden")
            parsed.hidden = value == u"true";
        else if (key == u"Type")
            parsed.application = value == u"Application";
    }
    parsed.entry.executable = execProgram(parsed.entry.exec);
    parsed.entry.name = !nameFull.isEmpty() ? nameFull : !nameLang.isEmpty() ? nameLang : name;
    return parsed;
}

struct ForeignEntry {
    const char* foreignID;
    std::optional<BrowserFamily> family;
    std::vector<const char*> linuxIDs;
};

// Application ids of the other platform the system was first written for, and
// what stands for each on Linux: the desktop-file ids of the native packages
// (which are also the lower-cased WM_CLASS classes) and of the Flatpaks.
const std::vector<ForeignEntry>& foreignTable()
{
    static const std::vector<ForeignEntry> table = {
        // Browsers. Safari and Arc have no Linux build.
        {"com.apple.Safari", BrowserFamily::safari, {}},
        {"com.apple.SafariTechnologyPreview", BrowserFamily::safari, {}},
        {"com.google.Chrome", BrowserFamily::chromium, {"google-chrome", "com.google.Chrome"}},
        {"com.google.Chrome.canary", BrowserFamily::chromium, {"google-chrome-canary"}},
        {"com.google.Chrome.beta", BrowserFamily::chromium, {"google-chrome-beta"}},
        {"com.google.Chrome.dev", BrowserFamily::chromium, {"google-chrome-unstable"}},
        {"org.chromium.Chromium", BrowserFamily::chromium, {"chromium", "chromium-browser", "org.chromium.Chromium"}},
        {"com.brave.Browser", BrowserFamily::chromium, {"brave-browser", "com.brave.Browser"}},
        {"com.brave.Browser.beta", BrowserFamily::chromium, {"brave-browser-beta"}},
        {"com.brave.Browser.nightly", BrowserFamily::chromium, {"brave-browser-nightly"}},
        {"com.microsoft.edgemac", BrowserFamily::chromium, {"microsoft-edge", "com.microsoft.Edge"}},
        {"com.microsoft.edgemac.Beta", BrowserFamily::chromium, {"microsoft-edge-beta"}},
        {"com.microsoft.edgemac.Dev", BrowserFamily::chromium, {"microsoft-edge-dev"}},
        {"company.thebrowser.Browser", BrowserFamily::chromium, {}},
        {"com.vivaldi.Vivaldi", BrowserFamily::chromium, {"vivaldi-stable", "com.vivaldi.Vivaldi"}},
        {"com.operasoftware.Opera", BrowserFamily::chromium, {"opera", "com.opera.Opera"}},
        {"org.mozilla.firefox", BrowserFamily::firefox, {"firefox", "firefox-esr", "org.mozilla.firefox"}},
        {"org.mozilla.firefoxdeveloperedition", BrowserFamily::firefox, {"firefox-developer-edition", "firefox-devedition"}},
        {"org.mozilla.nightly", BrowserFamily::firefox, {"firefox-nightly"}},
        {"app.zen-browser.zen", BrowserFamily::firefox, {"zen", "zen-browser", "app.zen_browser.zen"}},
        // Meeting apps. Native packages install the first id of each entry;
        // the Flatpak id follows. Zoom's package has shipped its desktop file
        // as both "Zoom" and "zoom" (also its WM_CLASS), so both are listed;
        // the same goes for Webex's. Teams has no current Linux build of its
        // own: "teams"/"teams-insiders" are the retired ones, teams-for-linux
        // is the client people use. FaceTime, Loom and Around have no Linux
        // build, and Google Meet is a web page here (the browser rules).
        {"us.zoom.xos", std::nullopt, {"Zoom", "zoom", "us.zoom.Zoom"}},
        {"com.microsoft.teams2", std::nullopt, {"teams-for-linux", "com.github.IsmaelMartinez.teams_for_linux", "teams", "teams-insiders"}},
        {"com.microsoft.teams", std::nullopt, {"teams-for-linux", "com.github.IsmaelMartinez.teams_for_linux", "teams", "teams-insiders"}},
        {"com.apple.FaceTime", std::nullopt, {}},
        {"com.cisco.webexmeetingsapp", std::nullopt, {"webex", "Webex"}},
        {"com.webex.meetingmanager", std::nullopt, {"webex", "Webex"}},
        {"com.skype.skype", std::nullopt, {"skypeforlinux", "com.skype.Client"}},
        {"com.hnc.Discord", std::nullopt, {"discord", "com.discordapp.Discord"}},
        {"com.tinyspeck.slackmacgap", std::nullopt, {"slack", "com.slack.Slack"}},
        {"com.google.meet", std::nullopt, {}},
        {"com.loom.desktop", std::nullopt, {}},
        {"com.around.Around", std::nullopt, {}},
        // Developer tools. The system terminal stands for every desktop's own
        // terminal; Xcode, the iOS simulator and Nova have no Linux build.
        // JetBrains IDEs are also known by their id prefixes (isDeveloperTool).
        {"com.apple.Terminal", std::nullopt, {"org.gnome.Terminal", "org.gnome.Console", "org.kde.konsole", "xterm"}},
        {"com.googlecode.iterm2", std::nullopt, {"com.gexperts.Tilix"}},
        {"com.mitchellh.ghostty", std::nullopt, {"com.mitchellh.ghostty"}},
        {"dev.warp.Warp-Stable", std::nullopt, {"dev.warp.Warp"}},
        {"net.kovidgoyal.kitty", std::nullopt, {"kitty"}},
        {"org.alacritty", std::nullopt, {"Alacritty"}},
        {"com.github.wez.wezterm", std::nullopt, {"org.wezfurlong.wezterm"}},
        {"com.apple.dt.Xcode", std::nullopt, {}},
        {"com.microsoft.VSCode", std::nullopt, {"code", "code-oss", "codium", "com.visualstudio.code"}},
        {"com.todesktop.230313mzl4w4u92", std::nullopt, {"cursor"}},
        {"dev.zed.Zed", std::nullopt, {"dev.zed.Zed"}},
        {"com.exafunction.windsurf", std::nullopt, {"windsurf"}},
        {"com.sublimetext.4", std::nullopt, {"sublime_text"}},
        {"com.panic.Nova", std::nullopt, {}},
        {"com.apple.iphonesimulator", std::nullopt, {}},
        {"com.jetbrains.intellij", std::nullopt, {"jetbrains-idea", "com.jetbrains.IntelliJ-IDEA-Ultimate"}},
        {"com.jetbrains.pycharm", std::nullopt, {"jetbrains-pycharm", "com.jetbrains.PyCharm-Professional"}},
        {"com.jetbrains.WebStorm", std::nullopt, {"jetbrains-webstorm", "com.jetbrains.WebStorm"}},
        {"com.google.android.studio", std::nullopt, {"android-studio"}},
        // Default exclusions: password managers, the keychain's manager, the
        // system settings.
        {"com.1password.1password", std::nullopt, {"1password"}},
        {"com.agilebits.onepassword7", std::nullopt, {"1password"}},
        {"com.apple.keychainaccess",
         std::nullopt,
         {"org.gnome.seahorse.Application", "seahorse", "org.kde.kwalletmanager5", "kwalletmanager5"}},
        {"com.apple.systempreferences",
         std::nullopt,
         {"gnome-control-center", "org.gnome.Settings", "systemsettings", "org.kde.systemsettings"}},
    };
    return table;
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex(QStringList directories)
    : m_directories(std::move(directories))
{
}

QStringList DesktopEntryIndex::defaultDirectories()
{
    // GenericDataLocation is $XDG_DATA_HOME followed by $XDG_DATA_DIRS.
    QStringList result;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        result << QDir(dir).filePath(QStringLiteral("applications"));
    result.removeDuplicates();
    return result;
}

void DesktopEntryIndex::loadLocked() const
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_entries.clear();
    QSet<QString> seen;
    for (const QString& dirPath : m_directories) {
        const QDir dir(dirPath);
        if (!dir.exists())
            continue;
        QStringList files;
        QDirIterator it(dirPath, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort(); // a stable order whatever the file system returns
        for (const QString& path : files) {
            QString id = dir.relativeFilePath(path);
            id.chop(int(sizeof(".desktop") - 1));
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const auto parsed = parseDesktopFile(path, id);
            if (!parsed || parsed->hidden || !parsed->application)
                continue;
            m_entries.push_back(parsed->entry);
        }
    }
}

void DesktopEntryIndex::reload()
{
    std::lock_guard lock(m_mutex);
    m_loaded = false;
    loadLocked();
}

std::optional<DesktopEntry> DesktopEntryIndex::byID(const QString& id) const
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    for (const DesktopEntry& e : m_entries)
        if (e.id == id)
            return e;
    return std::nullopt;
}

std::vector<DesktopEntry> DesktopEntryIndex::entries() const
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    return m_entries;
}

std::optional<DesktopEntry> DesktopEntryIndex::byIDIgnoringCase(const QString& id) const
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    for (const DesktopEntry& e : m_entries)
        if (e.id.compare(id, Qt::CaseInsensitive) == 0)
            return e;
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntryIndex::byStartupWMClass(const QString& wmClass) const
{
    if (wmClass.isEmpty())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    loadLocked();
    for (const DesktopEntry& e : m_entries)
        if (e.startupWMClass == wmClass)
            return e;
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntryIndex::byExecutable(const QString& executablePath) const
{
    if (executablePath.isEmpty())
        return std::nullopt;
    const QString fileName = QFileInfo(executablePath).fileName();
    std::lock_guard lock(m_mutex);
    loadLocked();
    for (const DesktopEntry& e : m_entries)
        if (e.executable == executablePath)
            return e;
    for (const DesktopEntry& e : m_entries)
        if (!e.executable.isEmpty() && QFileInfo(e.executable).fileName() == fileName)
            return e;
    return std::nullopt;
}

const QString& AppIdentity::ownAppID()
{
    static const QString id = QStringLiteral(TAVRIK_BUNDLE_ID);
    return id;
}

AppIdentity::AppIdentity(std::shared_ptr<const DesktopEntryIndex> index)
    : m_index(index ? std::move(index) : std::make_shared<const DesktopEntryIndex>())
{
}

QString AppIdentity::appID(const WindowIdentityHints& hints) const
{
    if (hints.pid != 0 && hints.pid == ::getpid())
        return ownAppID();
    if (!hints.gtkApplicationID.isEmpty())
        return hints.gtkApplicationID;
    for (const QString& cls : {hints.wmClassClass, hints.wmClassInstance}) {
        if (const auto e = m_index->byStartupWMClass(cls))
            return e->id;
    }
    for (const QString& cls : {hints.wmClassClass, hints.wmClassInstance}) {
        if (cls.isEmpty())
            continue;
        if (const auto e = m_index->byID(cls))
            return e->id;
        if (const auto e = m_index->byIDIgnoringCase(cls))
            return e->id;
    }
    if (const auto e = m_index->byExecutable(hints.executablePath))
        return e->id;
    if (!hints.wmClassClass.isEmpty())
        return hints.wmClassClass.toLower();
    return hints.wmClassInstance.toLower();
}

QString AppIdentity::appName(const QString& appID, const WindowIdentityHints& hints) const
{
    if (appID == ownAppID())
        return QStringLiteral("Tavrik");
    if (const auto e = m_index->byID(appID); e && !e->name.isEmpty())
        return e->name;
    if (!hints.wmClassClass.isEmpty())
        return hints.wmClassClass;
    return appID;
}

const QHash<QString, BrowserFamily>& AppIdentity::browsers()
{
    static const QHash<QString, BrowserFamily> table = [] {
        QHash<QString, BrowserFamily> t;
        for (const ForeignEntry& e : foreignTable()) {
            if (!e.family)
                continue;
            for (const char* id : e.linuxIDs)
                t.insert(QString::fromLatin1(id), *e.family);
        }
        return t;
    }();
    return table;
}

std::optional<BrowserFamily> AppIdentity::browserFamily(const QString& appID)
{
    const auto it = browsers().constFind(appID);
    if (it == browsers().constEnd())
        return std::nullopt;
    return *it;
}

const QStringList& AppIdentity::chromiumNames()
{
    static const QStringList names = {QStringLiteral("Google Chrome"),  QStringLiteral("Chromium"), QStringLiteral("Brave"),
                                      QStringLiteral("Microsoft Edge"), QStringLiteral("Arc"),      QStringLiteral("Vivaldi"),
                                      QStringLiteral("Opera")};
    return names;
}

const QStringList& AppIdentity::defaultExcludedAppIDs()
{
    static const QStringList ids = [] {
        QStringList result;
        for (const char* foreign :
             {"com.1password.1password", "com.agilebits.onepassword7", "com.apple.keychainaccess", "com.apple.systempreferences"})
            result << translateForeignID(QString::fromLatin1(foreign));
        // The password manager most Linux desktops carry.
        result << QStringLiteral("org.keepassxc.KeePassXC");
        result.removeDuplicates();
        return result;
    }();
    return ids;
}

const QSet<QString>& AppIdentity::meetingApps()
{
    static const QSet<QString> ids = [] {
        QSet<QString> result;
        for (const char* foreign : {"us.zoom.xos", "com.microsoft.teams2", "com.microsoft.teams", "com.apple.FaceTime",
                                    "com.cisco.webexmeetingsapp", "com.webex.meetingmanager", "com.skype.skype", "com.hnc.Discord",
                                    "com.tinyspeck.slackmacgap", "com.google.meet", "com.loom.desktop", "com.around.Around"})
            for (const QString& id : translateForeignID(QString::fromLatin1(foreign)))
                result.insert(id);
        return result;
    }();
    return ids;
}

std::optional<QString> AppIdentity::appIDForProgram(const QString& programName)
{
    // Only programs whose name differs from their app id and from every Exec
    // that starts them. The beta and nightly channels share the stable
    // channel's program name and count as it.
    static const QHash<QString, QString> programs = {
        {QStringLiteral("chrome"), QStringLiteral("google-chrome")},
        {QStringLiteral("msedge"), QStringLiteral("microsoft-edge")},
        {QStringLiteral("brave"), QStringLiteral("brave-browser")},
        {QStringLiteral("vivaldi-bin"), QStringLiteral("vivaldi-stable")},
        {QStringLiteral("Discord"), QStringLiteral("discord")},
        {QStringLiteral("CiscoCollabHost"), QStringLiteral("webex")},
    };
    const auto it = programs.constFind(programName);
    if (it == programs.constEnd())
        return std::nullopt;
    return *it;
}

bool AppIdentity::isJetBrainsID(const QString& appID)
{
    // Flatpaks use the reverse-DNS prefix, Toolbox entries "jetbrains-<ide>".
    return appID.startsWith(u"com.jetbrains.") || appID.startsWith(u"jetbrains-");
}

QStringList AppIdentity::translateForeignID(const QString& foreignID)
{
    if (foreignID == ownAppID() || foreignID == u"tavrik.meeting" || foreignID == u"tavrik.file")
        return {foreignID};
    for (const ForeignEntry& e : foreignTable()) {
        if (foreignID == QLatin1String(e.foreignID)) {
            QStringList result;
            for (const char* id : e.linuxIDs)
                result << QString::fromLatin1(id);
            return result;
        }
    }
    return {};
}

} // namespace tavrik
