#include "ui/agents/PluginsCardModel.h"

#include "agents/AgentMarkdown.h"
#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "common/Text.h"
#include "common/UserFacingError.h"
#include "database/Database.h"
#include "database/WorkflowStore.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <exception>

namespace tavrik {

namespace {

// The list is read because the user is looking at it: ahead of routine
// background work in the shared pool.
constexpr int kUserInitiatedPriority = 1;

QString describe(const std::exception& error)
{
    if (const auto* sentence = dynamic_cast<const UserFacingError*>(&error))
        return sentence->sentence();
    return QString::fromLocal8Bit(error.what());
}

// A plugin's ready-made agent, stored turned off whatever its file says, so
// nothing runs before the user has looked at it; its name, or nothing when
// the file does not parse or the store refuses it (the install stands).
std::optional<QString> addAgent(const QString& text, Database& db, const QDateTime& createdAt)
{
    WorkflowRecord base;
    base.createdAt = createdAt;
    base.enabled = false;
    try {
        WorkflowRecord agent = agentmarkdown::parse(text, base);
        agent.enabled = false;
        return db.workflows().saveWorkflow(std::move(agent)).name;
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "A plugin's agent was not added:" << error.what();
        return std::nullopt;
    }
}

} // namespace

PluginsCardModel::PluginsCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_review([this](const Plugin& plugin, bool approved) { finishReview(plugin, approved); }, m_services.reveal,
               m_services.approvals != nullptr)
{
}

QString PluginsCardModel::emptyText(bool gallery, bool install)
{
    if (gallery && install)
        return QStringLiteral("No plugins yet. Browse the gallery for one, or install a plugin's folder with Install folder…");
    if (gallery)
        return QStringLiteral("No plugins yet. Browse the gallery for one.");
    if (install)
        return QStringLiteral("No plugins yet. Install a plugin's folder with Install folder…");
    return QStringLiteral("No plugins yet.");
}

bool PluginsCardModel::canBrowseGallery() const
{
    return m_services.openURL && !Plugins::galleryURL().isEmpty();
}

QDateTime PluginsCardModel::now() const
{
    return (m_services.clock ? *m_services.clock : Clock::system()).now();
}

void PluginsCardModel::setMessage(const QString& message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
}

void PluginsCardModel::reload()
{
    const std::uint64_t listing = ++m_listing;
    const PluginApprovals* approvals = m_services.approvals;
    runInBackground(
        m_services.background,
        [self = QPointer(this), listing, approvals] {
            Plugins::Listing found = Plugins::all();
            QList<PluginListModel::Entry> entries;
            entries.reserve(found.plugins.size());
            for (const Plugin& plugin : found.plugins)
                entries.append(
                    {plugin, approvals ? Plugins::approval(plugin, *approvals, /*cached=*/true) : Plugins::Approval::notApproved});
            runOnMain(self, [self, listing, entries = std::move(entries), problems = std::move(found.problems)] {
                if (listing == self->m_listing)
                    self->m_plugins.setListing(entries, problems);
            });
        },
        kUserInitiatedPriority);
}

void PluginsCardModel::install()
{
    if (!m_services.chooseFolder)
        return;
    if (const std::optional<QString> folder = m_services.chooseFolder())
        installFolder(*folder);
}

void PluginsCardModel::installFolder(const QString& folder)
{
    const std::shared_ptr<Database> db = m_services.database ? m_services.database() : nullptr;
    runInBackground(
        m_services.background,
        [self = QPointer(this), folder, db, createdAt = now()] {
            std::optional<Plugin> installed;
            QString message;
            bool agentAdded = false;
            try {
                const Plugins::Installed result = Plugins::install(folder);
                installed = result.plugin;
                message = QStringLiteral("Installed ") + result.plugin.name + QStringLiteral(". Review it before an agent can use it.");
                if (result.agentText && db) {
                    if (const std::optional<QString> agent = addAgent(*result.agentText, *db, createdAt)) {
                        message +=
                            QStringLiteral(" Its agent \u201c") + *agent + QStringLiteral("\u201d was added, turned off, under Agents.");
                        agentAdded = true;
                    }
                }
            } catch (const std::exception& error) {
                message = describe(error);
            }
            runOnMain(self, [self, installed, message, agentAdded] {
                self->setMessage(message);
                if (agentAdded && self->m_services.agentAdded)
                    self->m_services.agentAdded();
                if (installed) {
                    self->reload();
                    self->m_review.show(*installed);
                }
            });
        },
        kUserInitiatedPriority);
}

void PluginsCardModel::browseGallery()
{
    if (canBrowseGallery())
        m_services.openURL(QUrl(Plugins::galleryURL()));
}

void PluginsCardModel::openPluginsFolder()
{
    const std::optional<QString> folder = Plugins::folder();
    if (!folder || !m_services.openFolder)
        return;
    // A failure here is left to the file manager to report.
    if (!QFileInfo::exists(*folder) && QDir().mkpath(QFileInfo(*folder).absolutePath()))
        QDir().mkdir(*folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_services.openFolder(*folder);
}

void PluginsCardModel::test(int row)
{
    const std::optional<Plugin> plugin = m_plugins.plugin(row);
    const PluginApprovals* approvals = m_services.approvals;
    if (!plugin || !approvals)
        return;
    setMessage(QStringLiteral("Running ") + plugin->name + QStringLiteral("\u2026"));
    const QDateTime to = now();
    const QByteArray input = Plugins::input(QStringLiteral("Test"), QStringLiteral("Test from Settings"), QStringLiteral("Test"),
                                            QStringLiteral("This is a test from Tavrik's settings."), to.addSecs(-3600), to);
    std::optional<QString> apiConfig;
    if (m_services.dataFolder) {
        if (const std::optional<QString> data = m_services.dataFolder())
            apiConfig = QDir(*data).filePath(QStringLiteral("api.json"));
    }
    // Any number of tests may run at once; each result overwrites the message.
    runInBackground(m_services.background, [self = QPointer(this), plugin = *plugin, input, apiConfig, approvals] {
        QString message;
        try {
            const Plugins::Output output = Plugins::run(plugin, input, apiConfig, *approvals);
            message = plugin.name + QStringLiteral(" finished.");
            if (!output.stdoutText.isEmpty())
                message += QStringLiteral(" It said: ") + graphemePrefix(output.stdoutText, kQuotedCharacters);
        } catch (const std::exception& error) {
            message = describe(error);
        }
        runOnMain(self, [self, message] { self->setMessage(message); });
    });
}

void PluginsCardModel::startReview(int row)
{
    if (const std::optional<Plugin> plugin = m_plugins.plugin(row))
        m_review.show(*plugin);
}

void PluginsCardModel::revealProgram(int row)
{
    const std::optional<Plugin> plugin = m_plugins.plugin(row);
    if (plugin && m_services.reveal)
        m_services.reveal(plugin->programPath());
}

void PluginsCardModel::revoke(int row)
{
    const std::optional<Plugin> plugin = m_plugins.plugin(row);
    if (!plugin || !m_services.approvals)
        return;
    Plugins::revoke(plugin->slug, *m_services.approvals);
    reload();
}

void PluginsCardModel::moveToTrash(int row)
{
    const std::optional<Plugin> plugin = m_plugins.plugin(row);
    if (!plugin || !m_services.approvals)
        return;
    try {
        Plugins::moveToTrash(*plugin, *m_services.approvals);
    } catch (const std::exception& error) {
        setMessage(describe(error));
    }
    reload();
}

void PluginsCardModel::finishReview(const Plugin& plugin, bool approved)
{
    if (approved && m_services.approvals) {
        try {
            Plugins::approve(plugin, *m_services.approvals);
        } catch (const std::exception& error) {
            setMessage(describe(error));
        }
    }
    reload();
}

} // namespace tavrik
