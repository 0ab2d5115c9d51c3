#pragma once

#include "common/UserFacingError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tavrik {

// A program of the user's choosing that an agent hands its output to. Each
// lives in its own folder under the data folder's "plugins": plugin.md (the
// manifest), the program it names, and optionally agent.md (a ready-made
// agent that uses it).
struct Plugin {
    QString slug; // the folder name; the key of approvals and "plugin:" destinations
    QString name; // the manifest's, else the folder name
    QString description;
    QString run; // the program, relative to the folder, as written
    int timeout = 60; // seconds, 1 … 300
    QString folder; // absolute path
    bool hasAgent = false;

    QString programPath() const; // folder + "/" + run
    bool operator==(const Plugin& other) const = default;
};

// The failures of plugin folders, approval and runs; sentence() is the user's.
class PluginFailure : public SentenceError {
public:
    using SentenceError::SentenceError;
};

// Approvals: plugin slug → the digest of the files the user read and
// approved, kept as JSON text under "approvedPlugins" in Tavrik.ini through
// its own QSettings, so any thread may ask. A value of another shape counts
// as no approvals at all.
class PluginApprovals {
public:
    static constexpr const char* kKey = "approvedPlugins";

    explicit PluginApprovals(QString iniPath);

    std::map<QString, QString> all() const;
    std::optional<QString> digest(const QString& slug) const;
    void set(const QString& slug, const QString& digest);
    void remove(const QString& slug);

private:
    void write(const std::map<QString, QString>& approvals);

    QString m_iniPath;
    mutable std::mutex m_mutex;
};

namespace Plugins {

enum class Approval { approved, notApproved, changed };

struct Listing {
    QList<Plugin> plugins; // by folder name
    QList<std::pair<QString, QString>> problems; // (folder name, sentence)
};

struct Installed {
    Plugin plugin;
    std::optional<QString> agentText; // agent.md, when there is a readable one
};

struct Output {
    QString stdoutText; // decoded, trimmed; at most 65,536 bytes were kept
    int status = 0;
    bool operator==(const Output&) const = default;
};

// The plugins folder (the data folder's "plugins"); set once at start-up.
// While unset no plugin is found, listed or installed. Any thread.
void setFolder(std::optional<QString> folder);
std::optional<QString> folder();
// The gallery page: the build's gallery address + "/gallery"; empty when the
// build names none (its button is then hidden).
QString galleryURL();

// 1 … 64 ASCII letters, digits, "-" and "_", not starting with "-".
bool isValidSlug(QStringView name);
// The folder a "plugin:<folder>" destination names, when it is well formed.
std::optional<QString> destinationSlug(QStringView sendTo);

Plugin parseManifest(const QString& text, const QString& slug, const QString& folder); // throws PluginFailure
Plugin load(const QString& folder); // throws PluginFailure
// By exact folder name, else the first folder whose name matches ignoring case.
std::optional<Plugin> plugin(const QString& name);
Listing all();
// Validates, moves an earlier folder of the name to the trash, copies
// (links as links), loads the copy. Throws PluginFailure or
// std::system_error for file-system failures.
Installed install(const QString& sourceFolder);

// SHA-256 over every file of the folder but agent.md (sorted paths, kinds,
// execute bits, contents, link targets), as 64 lowercase hex digits; nothing
// when a file cannot be read or a link leads out of the folder. Always
// hashes afresh.
std::optional<QString> digest(const Plugin& plugin);
// The same, remembered per file (path, size, modification time, inode) for
// views that ask for every row on every draw. Any thread.
std::optional<QString> cachedDigest(const Plugin& plugin);

Approval approval(const Plugin& plugin, const PluginApprovals& approvals, bool cached = false);
void approve(const Plugin& plugin, PluginApprovals& approvals); // throws PluginFailure
void revoke(const QString& slug, PluginApprovals& approvals);
void moveToTrash(const Plugin& plugin, PluginApprovals& approvals); // throws PluginFailure

// The JSON document on the program's standard input: compact, keys sorted.
QByteArray input(const QString& agent, const QString& trigger, const QString& title, const QString& output, const QDateTime& from,
                 const QDateTime& to);
// The program's whole environment: PATH, HOME, LANG, TAVRIK_PLUGIN_DIR and,
// with a readable api.json at `apiConfig`, TAVRIK_API_URL, TAVRIK_API_TOKEN
// and TAVRIK_API_CONFIG.
std::map<QString, QString> environment(const Plugin& plugin, const std::optional<QString>& apiConfig);

// Checks approval, then executes. Blocking: call off the main thread.
Output run(const Plugin& plugin, const QByteArray& input, const std::optional<QString>& apiConfig, const PluginApprovals& approvals);
Output execute(const Plugin& plugin, const QByteArray& input, const std::optional<QString>& apiConfig);

// Quit: every running program gets SIGTERM, then SIGKILL; waits at most
// `grace` in all. Runs that end this way report stoppedForQuit().
void stopAll(std::chrono::milliseconds grace = std::chrono::seconds(3));
bool stoppedForQuit();

} // namespace Plugins
} // namespace tavrik
