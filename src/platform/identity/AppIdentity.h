#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrik {

// What a window tells about the application that owns it; any field may be
// empty.
struct WindowIdentityHints {
    QString gtkApplicationID; // _GTK_APPLICATION_ID
    QString wmClassInstance; // WM_CLASS, first string (res_name)
    QString wmClassClass; // WM_CLASS, second string (res_class)
    QString executablePath; // target of /proc/<pid>/exe
    qint64 pid = 0; // _NET_WM_PID, 0 when unknown
};

// One application entry of a .desktop file.
struct DesktopEntry {
    QString id; // the desktop-file id: relative path, '/' -> '-', without ".desktop"
    QString name; // Name, localised for the current locale when the file has it
    QString startupWMClass; // StartupWMClass
    QString executable; // first word of Exec (after env assignments), as written
    // For starting the application (DesktopExec.h); escapes of the values undone.
    QString exec; // the whole Exec line
    QString tryExec; // TryExec: the entry counts only when this program is there
    QString icon; // Icon: a theme icon name, or an absolute file path
    QString workingDirectory; // Path
    bool terminal = false; // Terminal: runs in a terminal emulator
    bool noDisplay = false; // NoDisplay: kept out of menus and app lists
    QString filePath; // the .desktop file
};

// The .desktop files of the XDG application folders, read once and kept.
// Earlier folders win over later ones for the same id, as the XDG menu rules
// say; a Hidden entry hides the id. Thread-safe.
class DesktopEntryIndex {
public:
    // `directories` are "applications" folders, most important first.
    explicit DesktopEntryIndex(QStringList directories = defaultDirectories());

    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS/applications.
    static QStringList defaultDirectories();

    std::optional<DesktopEntry> byID(const QString& id) const;
    std::optional<DesktopEntry> byIDIgnoringCase(const QString& id) const;
    std::optional<DesktopEntry> byStartupWMClass(const QString& wmClass) const;
    // Matches the executable's full path against Exec, then its file name.
    std::optional<DesktopEntry> byExecutable(const QString& executablePath) const;

    // Every entry, in folder order and then by file name.
    std::vector<DesktopEntry> entries() const;

    // Reads the folders again (after software was installed).
    void reload();

private:
    void loadLocked() const;

    QStringList m_directories;
    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable std::vector<DesktopEntry> m_entries;
};

enum class BrowserFamily { safari, chromium, firefox };

// The application identity of this system: what other platforms call a bundle
// identifier. On Linux it is the desktop-file id of the window's application,
// found from _GTK_APPLICATION_ID, from WM_CLASS matched to StartupWMClass (or
// to the desktop-file id itself), or from the executable matched to Exec; else
// the lower-cased WM_CLASS class. This process's own windows are always
// kOwnAppID.
//
// Every table of application ids the system ships (browsers, meeting apps,
// default exclusions, ...) is written here, in Linux ids.
class AppIdentity {
public:
    static const QString& ownAppID(); // "com.tavrik.Tavrik"

    explicit AppIdentity(std::shared_ptr<const DesktopEntryIndex> index = nullptr);

    // Empty when the window gives nothing to go on.
    QString appID(const WindowIdentityHints& hints) const;
    // The desktop entry's Name, else the WM_CLASS class, else the id.
    QString appName(const QString& appID, const WindowIdentityHints& hints = {}) const;

    // The 20 browser entries by Linux app id (native packages and Flatpak ids).
    static const QHash<QString, BrowserFamily>& browsers();
    static std::optional<BrowserFamily> browserFamily(const QString& appID);
    // Names that Chromium-family browsers put at the end of window titles.
    static const QStringList& chromiumNames();

    // The desktop call apps (Zoom, Teams, Webex, Skype, Discord, Slack) by
    // Linux app id, native packages and Flatpaks.
    static const QSet<QString>& meetingApps();

    // The app of a browser or call app known only by its program's file name
    // (an audio client's "application.process.binary"), for those whose
    // desktop entry starts them through a wrapper of another name, so that
    // matching Exec cannot find them ("chrome" is google-chrome); nullopt for
    // any other name.
    static std::optional<QString> appIDForProgram(const QString& programName);

    // Apps never remembered unless the user changes the list: password
    // managers, the keyring manager and the system settings.
    static const QStringList& defaultExcludedAppIDs();

    // An IDE of the JetBrains family by its id prefix, whichever IDE it is.
    static bool isJetBrainsID(const QString& appID);

    // The Linux ids standing for an application id written for another
    // platform (as in imported settings); empty when the application has no
    // Linux counterpart (Safari, Arc) or is unknown. Ids of this system's own
    // ("com.tavrik.Tavrik", "tavrik.meeting", "tavrik.file") map to themselves.
    static QStringList translateForeignID(const QString& foreignID);

private:
    std::shared_ptr<const DesktopEntryIndex> m_index;
};

} // namespace tavrik
