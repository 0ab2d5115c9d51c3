#include "agents/Plugins.h"

#include "common/Json.h"

#include <QSettings>

namespace tavrik {

PluginApprovals::PluginApprovals(QString iniPath)
    : m_iniPath(std::move(iniPath))
{
}

namespace {

// The stored JSON text as a map; any other shape, or one value that is no
// text, counts as no approvals at all.
std::map<QString, QString> readApprovals(const QString& iniPath)
{
    const QSettings settings(iniPath, QSettings::IniFormat);
    const auto parsed = Json::parse(settings.value(QLatin1String(PluginApprovals::kKey)).toString().toStdString());
    if (!parsed || !parsed->is_object())
        return {};
    std::map<QString, QString> approvals;
    for (const auto& [slug, digest] : parsed->items()) {
        if (!digest.is_string())
            return {};
        approvals.emplace(QString::fromStdString(slug), digest.get<QString>());
    }
    return approvals;
}

} // namespace

std::map<QString, QString> PluginApprovals::all() const
{
    const std::lock_guard lock(m_mutex);
    return readApprovals(m_iniPath);
}

std::optional<QString> PluginApprovals::digest(const QString& slug) const
{
    const auto approvals = all();
    const auto found = approvals.find(slug);
    if (found == approvals.end())
        return std::nullopt;
    return found->second;
}

void PluginApprovals::set(const QString& slug, const QString& digest)
{
    const std::lock_guard lock(m_mutex);
    auto approvals = readApprovals(m_iniPath);
    approvals[slug] = digest;
    write(approvals);
}

void PluginApprovals::remove(const QString& slug)
{
    const std::lock_guard lock(m_mutex);
    auto approvals = readApprovals(m_iniPath);
    approvals.erase(slug);
    write(approvals);
}

// Called with m_mutex held.
void PluginApprovals::write(const std::map<QString, QString>& approvals)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [slug, digest] : approvals)
        object[slug.toStdString()] = digest;
    QSettings settings(m_iniPath, QSettings::IniFormat);
    settings.setValue(QLatin1String(kKey), QString::fromStdString(Json::tryWrite(object, {.sortedKeys = true}).value_or("{}")));
    settings.sync();
}

} // namespace tavrik
