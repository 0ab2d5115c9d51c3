// Throw-away stand-in for the plugin and agent-file logic while it is written
// elsewhere; deleted once the real parts are in the tree.
#include "agents/AgentMarkdown.h"
#include "agents/Plugins.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

namespace tavrik {

QString Plugin::programPath() const
{
    return folder + u'/' + run;
}

PluginApprovals::PluginApprovals(QString iniPath)
    : m_iniPath(std::move(iniPath))
{
}

std::map<QString, QString> PluginApprovals::all() const
{
    std::lock_guard lock(m_mutex);
    QSettings settings(m_iniPath, QSettings::IniFormat);
    std::map<QString, QString> out;
    const QJsonObject object = QJsonDocument::fromJson(settings.value(kKey).toString().toUtf8()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        out[it.key()] = it.value().toString();
    return out;
}

std::optional<QString> PluginApprovals::digest(const QString& slug) const
{
    const auto approvals = all();
    const auto it = approvals.find(slug);
    return it == approvals.end() ? std::nullopt : std::optional(it->second);
}

void PluginApprovals::set(const QString& slug, const QString& digest)
{
    auto approvals = all();
    approvals[slug] = digest;
    write(approvals);
}

void PluginApprovals::remove(const QString& slug)
{
    auto approvals = all();
    approvals.erase(slug);
    write(approvals);
}

void PluginApprovals::write(const std::map<QString, QString>& approvals)
{
    std::lock_guard lock(m_mutex);
    QJsonObject object;
    for (const auto& [k, v] : approvals)
        object[k] = v;
    QSettings settings(m_iniPath, QSettings::IniFormat);
    settings.setValue(kKey, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    settings.sync();
}

namespace {
std::mutex g_mutex;
std::optional<QString> g_folder;
} // namespace

namespace Plugins {

void setFolder(std::optional<QString> folder)
{
    std::lock_guard lock(g_mutex);
    g_folder = std::move(folder);
}

std::optional<QString> folder()
{
    std::lock_guard lock(g_mutex);
    return g_folder;
}

QString galleryURL()
{
    return QStringLiteral("https://example.invalid/gallery");
}

Plugin parseManifest(const QString& text, const QString& slug, const QString& folder)
{
    Plugin plugin;
    plugin.slug = slug;
    plugin.name = slug;
    plugin.folder = folder;
    const QString normal = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!normal.startsWith(QStringLiteral("---\n")) || normal.indexOf(QStringLiteral("\n---"), 3) < 0)
        throw PluginFailure(QStringLiteral("plugin.md must start with front matter between two --- lines."));
    const qsizetype end = normal.indexOf(QStringLiteral("\n---"), 3);
    for (const QString& line : normal.mid(4, end - 4).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            throw PluginFailure(QStringLiteral("Line \u201c") + line.trimmed() + QStringLiteral("\u201d needs key: value."));
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == u"name")
            plugin.name = value;
        else if (key == u"description")
            plugin.description = value;
        else if (key == u"run")
            plugin.run = value;
        else if (key == u"timeout")
            plugin.timeout = qMin(300, QString(value).remove(u's').toInt());
        else
            throw PluginFailure(QStringLiteral("Unknown key \u201c") + key + QStringLiteral("\u201d in plugin.md."));
    }
    if (plugin.run.isEmpty() || plugin.run.startsWith(u'/') || plugin.run.split(u'/').contains(QStringLiteral("..")))
        throw PluginFailure(QStringLiteral("run: must name a file inside the plugin folder, like run: main.sh"));
    return plugin;
}

Plugin load(const QString& folder)
{
    const QString slug = QFileInfo(folder).fileName();
    if (!isValidSlug(slug))
        throw PluginFailure(QStringLiteral("The folder name \u201c") + slug
                            + QStringLiteral("\u201d may only use letters, digits, - and _."));
    QFile manifest(folder + QStringLiteral("/plugin.md"));
    if (!manifest.open(QIODevice::ReadOnly))
        throw PluginFailure(QStringLiteral("No plugin.md in \u201c") + slug + QStringLiteral("\u201d."));
    Plugin plugin = parseManifest(QString::fromUtf8(manifest.readAll()), slug, QFileInfo(folder).absoluteFilePath());
    if (!QFileInfo::exists(plugin.programPath()))
        throw PluginFailure(plugin.run + QStringLiteral(" is missing from the plugin folder."));
    plugin.hasAgent = QFileInfo::exists(folder + QStringLiteral("/agent.md"));
    return plugin;
}

std::optional<Plugin> plugin(const QString& name)
{
    const auto root = folder();
    if (!root || !isValidSlug(name))
        return std::nullopt;
    try {
        return load(*root + u'/' + name);
    } catch (const PluginFailure&) {
        return std::nullopt;
    }
}

Listing all()
{
    Listing listing;
    const auto root = folder();
    if (!root)
        return listing;
    for (const QFileInfo& entry : QDir(*root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        try {
            listing.plugins.append(load(entry.absoluteFilePath()));
        } catch (const PluginFailure& failure) {
            listing.problems.append({entry.fileName(), failure.message()});
        }
    }
    return listing;
}

Installed install(const QString& sourceFolder)
{
    const auto root = folder();
    if (!root)
        throw PluginFailure(QStringLiteral("Tavrik's data folder is not ready."));
    const Plugin source = load(sourceFolder);
    QDir().mkpath(*root);
    const QString destination = *root + u'/' + source.slug;
    if (QFileInfo(destination).canonicalFilePath() != QFileInfo(sourceFolder).canonicalFilePath()) {
        if (QFileInfo::exists(destination))
            QDir(destination).removeRecursively();
        QDir().mkpath(destination);
        for (const QFileInfo& file : QDir(sourceFolder).entryInfoList(QDir::Files))
            QFile::copy(file.absoluteFilePath(), destination + u'/' + file.fileName());
    }
    Installed installed{load(destination), std::nullopt};
    if (installed.plugin.hasAgent) {
        QFile agent(destination + QStringLiteral("/agent.md"));
        if (agent.open(QIODevice::ReadOnly))
            installed.agentText = QString::fromUtf8(agent.readAll());
    }
    return installed;
}

std::optional<QString> digest(const Plugin& plugin)
{
    QFile manifest(plugin.folder + QStringLiteral("/plugin.md"));
    QFile program(plugin.programPath());
    if (!manifest.open(QIODevice::ReadOnly) || !program.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(manifest.readAll());
    hash.addData(QByteArray(1, '\0'));
    hash.addData(program.readAll());
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QString> cachedDigest(const Plugin& plugin)
{
    return digest(plugin);
}

Approval approval(const Plugin& plugin, const PluginApprovals& approvals, bool)
{
    const auto stored = approvals.digest(plugin.slug);
    if (!stored)
        return Approval::notApproved;
    return digest(plugin) == stored ? Approval::approved : Approval::changed;
}

void approve(const Plugin& plugin, PluginApprovals& approvals)
{
    const auto current = digest(plugin);
    if (!current)
        throw PluginFailure(QStringLiteral("The plugin's files could not be read."));
    approvals.set(plugin.slug, *current);
    QFile::setPermissions(plugin.programPath(), QFile::Permissions(0x7755));
}

void revoke(const QString& slug, PluginApprovals& approvals)
{
    approvals.remove(slug);
}

void moveToTrash(const Plugin& plugin, PluginApprovals& approvals)
{
    QFile folder(plugin.folder);
    if (!folder.moveToTrash())
        throw PluginFailure(QStringLiteral("could not move to the trash"));
    revoke(plugin.slug, approvals);
}

QByteArray input(const QString& agent, const QString& trigger, const QString& title, const QString& output, const QDateTime& from,
                 const QDateTime& to)
{
    QJsonObject period{{QStringLiteral("from"), from.toString(Qt::ISODate)}, {QStringLiteral("to"), to.toString(Qt::ISODate)}};
    return QJsonDocument(QJsonObject{{QStringLiteral("agent"), agent},
                                     {QStringLiteral("trigger"), trigger},
                                     {QStringLiteral("title"), title},
                                     {QStringLiteral("output"), output},
                                     {QStringLiteral("period"), period}})
        .toJson(QJsonDocument::Compact);
}

std::map<QString, QString> environment(const Plugin& plugin, const std::optional<QString>&)
{
    return {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}, {QStringLiteral("TAVRIK_PLUGIN_DIR"), plugin.folder}};
}

Output run(const Plugin& plugin, const QByteArray& input, const std::optional<QString>& apiConfig, const PluginApprovals& approvals)
{
    switch (approval(plugin, approvals)) {
    case Approval::notApproved:
        throw PluginFailure(plugin.name + QStringLiteral(" has not been approved yet (Settings \u2192 Automation \u2192 Plugins)."));
    case Approval::changed:
        throw PluginFailure(
            plugin.name + QStringLiteral(" changed since you approved it. Approve it again in Settings \u2192 Automation \u2192 Plugins."));
    case Approval::approved:
        break;
    }
    return execute(plugin, input, apiConfig);
}

Output execute(const Plugin& plugin, const QByteArray& input, const std::optional<QString>&)
{
    QProcess process;
    process.setWorkingDirectory(plugin.folder);
    process.start(plugin.programPath(), {});
    if (!process.waitForStarted())
        throw PluginFailure(plugin.run + QStringLiteral(" could not be started: ") + process.errorString()
                            + QStringLiteral(". Is it a script with a #! line?"));
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(plugin.timeout * 1000);
    const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (process.exitCode() != 0)
        throw PluginFailure(plugin.name + QStringLiteral(" exited with status ") + QString::number(process.exitCode()) + u'.');
    return {out, 0};
}

void stopAll(std::chrono::milliseconds) {}
bool stoppedForQuit()
{
    return false;
}

} // namespace Plugins

namespace agentmarkdown {

WorkflowRecord parse(const QString& text, const WorkflowRecord& base)
{
    WorkflowRecord agent = base;
    if (!text.startsWith(QStringLiteral("---\n")))
        throw ParseError(QStringLiteral("no front matter"));
    const qsizetype end = text.indexOf(QStringLiteral("\n---"), 3);
    if (end < 0)
        throw ParseError(QStringLiteral("no front matter"));
    for (const QString& line : text.mid(4, end - 4).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u':');
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == u"name")
            agent.name = value;
        else if (key == u"enabled")
            agent.enabled = value == u"true";
    }
    agent.prompt = text.mid(end + 4).trimmed();
    if (agent.name.isEmpty())
        throw ParseError(QStringLiteral("name: is missing."));
    return agent;
}

} // namespace agentmarkdown
} // namespace tavrik
