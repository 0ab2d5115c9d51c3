#include "agents/Plugins.h"

#include "agents/PluginFiles.h"
#include "common/DateForm.h"
#include "common/Json.h"
#include "common/Text.h"
#include "platform/process/ChildProcess.h"
#include "storage/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <clocale>
#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace tavrik {

QString Plugin::programPath() const
{
    return folder + u'/' + run;
}

namespace Plugins {
namespace {

std::mutex folderMutex;
std::optional<QString> folderPath;

PluginFailure failure(const QString& message)
{
    return PluginFailure(message);
}

std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Visible entries of the plugins folder, by name in ascending character order.
QStringList folderNames(const QString& plugins)
{
    QStringList names = QDir(plugins).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    names.erase(std::remove_if(names.begin(), names.end(), [](const QString& name) { return name.startsWith(u'.'); }), names.end());
    std::sort(names.begin(), names.end());
    return names;
}

// Every locale may be missing on a small system; C.UTF-8 always exists.
QString programLanguage()
{
    static const QString language = [] {
        const locale_t found = ::newlocale(LC_ALL_MASK, "en_US.UTF-8", locale_t(nullptr));
        if (!found)
            return u"C.UTF-8"_s;
        ::freelocale(found);
        return u"en_US.UTF-8"_s;
    }();
    return language;
}

QString lastLine(const QByteArray& bytes)
{
    const auto pieces = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last();
}

} // namespace

void setFolder(std::optional<QString> folder)
{
    const std::lock_guard lock(folderMutex);
    folderPath = std::move(folder);
}

std::optional<QString> folder()
{
    const std::lock_guard lock(folderMutex);
    return folderPath;
}

QString galleryURL()
{
    static const QString url = [] {
        QString gallery = QStringLiteral(TAVRIK_GALLERY_URL);
        while (gallery.endsWith(u'/'))
            gallery.chop(1);
        return gallery.isEmpty() ? QString() : gallery + u"/gallery"_s;
    }();
    return url;
}

Plugin load(const QString& folder)
{
    const QString slug = QFileInfo(folder).fileName();
    if (!isValidSlug(slug))
        throw failure(u"The folder name “"_s + slug + u"” may only use letters, digits, - and _."_s);
    const auto manifest = readUtf8(folder + u"/plugin.md"_s);
    if (!manifest)
        throw failure(u"No plugin.md in “"_s + slug + u"”."_s);
    Plugin plugin = parseManifest(*manifest, slug, folder);
    if (!fileops::exists(plugin.programPath()))
        throw failure(plugin.run + u" is missing from the plugin folder."_s);
    if (const auto outside = pluginfiles::linkLeadingOut(folder))
        throw failure(u"“"_s + *outside + u"” in “"_s + slug + u"” links to a place outside the plugin folder."_s);
    plugin.hasAgent = fileops::exists(folder + u"/agent.md"_s);
    return plugin;
}

std::optional<Plugin> plugin(const QString& name)
{
    const auto plugins = folder();
    if (!plugins || !isValidSlug(name))
        return std::nullopt;
    // Only real folders, as in the listing: a link to a folder is no plugin.
    QString found = name;
    if (!fileops::isFolder(*plugins + u'/' + name)) {
        const QStringList names = folderNames(*plugins);
        const auto match = std::find_if(names.begin(), names.end(), [&](const QString& candidate) {
            return candidate.compare(name, Qt::CaseInsensitive) == 0 && fileops::isFolder(*plugins + u'/' + candidate);
        });
        if (match == names.end())
            return std::nullopt;
        found = *match;
    }
    try {
        return load(*plugins + u'/' + found);
    } catch (const PluginFailure&) {
        return std::nullopt;
    }
}

Listing all()
{
    Listing listing;
    const auto plugins = folder();
    if (!plugins)
        return listing;
    for (const QString& name : folderNames(*plugins)) {
        const QString path = *plugins + u'/' + name;
        if (!fileops::isFolder(path))
            continue;
        try {
            listing.plugins.append(load(path));
        } catch (const PluginFailure& error) {
            listing.problems.append({name, error.sentence()});
        }
    }
    return listing;
}

Installed install(const QString& sourceFolder)
{
    namespace fs = std::filesystem;
    const auto plugins = folder();
    if (!plugins)
        throw failure(u"Tavrik's data folder is not ready."_s);
    const QString source = QDir::cleanPath(QFileInfo(sourceFolder).absoluteFilePath());
    const Plugin original = load(source);
    fs::create_directories(fs::path(QFile::encodeName(*plugins).toStdString()));

    const QString destination = QDir::cleanPath(QFileInfo(*plugins + u'/' + original.slug).absoluteFilePath());
    const QString canonicalSource = QFileInfo(source).canonicalFilePath();
    const QString canonicalDestination = QFileInfo(destination).canonicalFilePath();
    const bool inPlace = source == destination || (!canonicalDestination.isEmpty() && canonicalSource == canonicalDestination);
    if (!inPlace) {
        if (fileops::exists(destination)) {
            QFile earlier(destination);
            if (!earlier.moveToTrash())
                throw failure(earlier.errorString());
        }
        const fs::path to(QFile::encodeName(destination).toStdString());
        std::error_code error;
        fs::copy(fs::path(QFile::encodeName(source).toStdString()), to, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                 error);
        if (error) {
            std::error_code ignored;
            fs::remove_all(to, ignored); // nothing half-copied stays behind
            throw std::system_error(error);
        }
    }
    Installed installed{load(destination), std::nullopt};
    if (installed.plugin.hasAgent)
        installed.agentText = readUtf8(destination + u"/agent.md"_s);
    return installed;
}

QByteArray input(const QString& agent, const QString& trigger, const QString& title, const QString& output, const QDateTime& from,
                 const QDateTime& to)
{
    nlohmann::json document = {
        {"agent", agent}, {"output", output},   {"period", {{"from", DateForm::toApiText(from)}, {"to", DateForm::toApiText(to)}}},
        {"title", title}, {"trigger", trigger},
    };
    const auto text = Json::tryWrite(document, {.sortedKeys = true, .escapeSlashes = true});
    return text ? QByteArray::fromStdString(*text) : QByteArrayLiteral("{}");
}

std::map<QString, QString> environment(const Plugin& plugin, const std::optional<QString>& apiConfig)
{
    std::map<QString, QString> variables = {
        {u"PATH"_s, u"/usr/local/bin:/home/linuxbrew/.linuxbrew/bin:/usr/bin:/bin:/usr/sbin:/sbin"_s},
        {u"HOME"_s, QDir::homePath()},
        {u"LANG"_s, programLanguage()},
        {u"TAVRIK_PLUGIN_DIR"_s, plugin.folder},
    };
    if (!apiConfig)
        return variables;
    QFile file(*apiConfig);
    if (!file.open(QIODevice::ReadOnly))
        return variables;
    const auto config = Json::parse(file.readAll().toStdString());
    if (!config || !config->is_object())
        return variables;
    const auto port = config->find("port");
    const auto token = config->find("token");
    if (port == config->end() || !port->is_number() || token == config->end() || !token->is_string())
        return variables;
    const QString portText = port->is_number_float() ? QString::number(port->get<double>(), 'g', 17) : QString::fromStdString(port->dump());
    variables[u"TAVRIK_API_URL"_s] = u"http://127.0.0.1:"_s + portText;
    variables[u"TAVRIK_API_TOKEN"_s] = token->get<QString>();
    variables[u"TAVRIK_API_CONFIG"_s] = *apiConfig;
    return variables;
}

Output run(const Plugin& plugin, const QByteArray& input, const std::optional<QString>& apiConfig, const PluginApprovals& approvals)
{
    switch (approval(plugin, approvals)) {
    case Approval::notApproved:
        throw failure(plugin.name + u" has not been approved yet (Settings → Automation → Plugins)."_s);
    case Approval::changed:
        throw failure(plugin.name + u" changed since you approved it. Approve it again in Settings → Automation → Plugins."_s);
    case Approval::approved:
        break;
    }
    return execute(plugin, input, apiConfig);
}

Output execute(const Plugin& plugin, const QByteArray& input, const std::optional<QString>& apiConfig)
{
    const auto notStarted = [&](const QString& reason) {
        return failure(plugin.run + u" could not be started: "_s + reason + u". Is it a script with a #! line?"_s);
    };
    // A link could swap the approved program for any file; the program is
    // taken only from real files and folders inside the plugin's folder.
    if (const auto refused = pluginfiles::programPathProblem(plugin))
        throw notStarted(*refused);

    ChildProcessSpec spec;
    spec.program = plugin.programPath();
    spec.workingDirectory = plugin.folder;
    spec.environment = environment(plugin, apiConfig);
    spec.input = input;
    spec.timeout = std::chrono::seconds(plugin.timeout);
    const ChildProcessResult result = runChildProcess(spec);
    if (result.startError)
        throw notStarted(*result.startError);
    if (result.timedOut)
        throw failure(plugin.name + u" did not finish within "_s + QString::number(plugin.timeout) + u" s and was stopped."_s);
    if (result.status == 0 && !result.signalled)
        return Output{trimmedWhiteSpace(QString::fromUtf8(result.output)).toString(), 0};
    const QString line = lastLine(result.errors);
    throw failure(plugin.name + u" exited with status "_s + QString::number(result.status) + (line.isEmpty() ? u"."_s : u": "_s + line));
}

void stopAll(std::chrono::milliseconds grace)
{
    stopAllChildProcesses(grace);
}

bool stoppedForQuit()
{
    return childProcessesStopping();
}

} // namespace Plugins
} // namespace tavrik
