// Throw-away: the plugin functions the runner calls, until the plugins
// library lands. Plugins are folders holding plugin.md; every run is refused.
#include "agents/Plugins.h"

#include <QDir>
#include <QFileInfo>

namespace tavrik::Plugins {
namespace {
std::mutex g_mutex;
std::optional<QString> g_folder;
} // namespace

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

std::optional<Plugin> plugin(const QString& name)
{
    const std::optional<QString> root = folder();
    if (!root || !QFileInfo::exists(QDir(*root).filePath(name + QStringLiteral("/plugin.md"))))
        return std::nullopt;
    Plugin found;
    found.slug = name;
    found.name = name;
    found.folder = QDir(*root).filePath(name);
    return found;
}

QByteArray input(const QString&, const QString&, const QString&, const QString&, const QDateTime&, const QDateTime&)
{
    return "{}";
}

Output run(const Plugin& plugin, const QByteArray&, const std::optional<QString>&, const PluginApprovals&)
{
    throw PluginFailure(plugin.name + QStringLiteral(" has not been approved yet (Settings → Automation → Plugins)."));
}

bool stoppedForQuit()
{
    return false;
}

} // namespace tavrik::Plugins
