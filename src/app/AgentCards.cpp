#include "app/AgentCards.h"

#include "agents/Plugins.h"
#include "agents/WorkflowRunner.h"
#include "app/AgentServices.h"
#include "app/AppEnvironment.h"
#include "capture/ClipboardWatcher.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/files/FileManager.h"
#include "ui/agents/PluginsCardModel.h"
#include "ui/agents/WorkflowsCardModel.h"
#include "ui/design/InstalledApps.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

namespace tavrik {

namespace {

std::optional<QString> chosen(const QString& path)
{
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

std::optional<QString> askAgentFile()
{
    return chosen(QFileDialog::getOpenFileName(nullptr, QStringLiteral("Import an agent"), QDir::homePath(),
                                               QStringLiteral("Agent files (*.md);;Text files (*.txt *.md)")));
}

std::optional<QString> askSaveFile(const QString& suggestedName)
{
    return chosen(
        QFileDialog::getSaveFileName(nullptr, QStringLiteral("Export agent"), QDir::home().filePath(suggestedName), QStringLiteral("Agent files (*.md)")));
}

std::optional<QString> askPluginFolder()
{
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Install"));
    dialog.setWindowTitle(PluginsCardModel::kInstallPrompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

WorkflowsCardModel* makeWorkflowsCard(const AgentCardParts& parts)
{
    WorkflowsCardModel::Services services;
    services.database = parts.database;
    services.runner = parts.agents.runnerSource();
    services.agentsChanged = parts.agentsChanged;
    services.pickAgentFile = &askAgentFile;
    services.pickSaveFile = &askSaveFile;
    if (const std::shared_ptr<ClipboardWriter> clipboard = parts.environment.clipboardWriter)
        services.copyText = [clipboard](const QString& text) { clipboard->write(ClipboardWatcher::ownText(text)); };
    services.appNames = parts.agents.appNames();
    if (parts.environment.clock)
        services.clock = parts.environment.clock;
    services.editor.appNames = services.appNames;
    services.editor.installedApps = [index = parts.agents.desktopEntries()] { return installedApps(*index); };
    services.editor.approvals = &parts.agents.approvals();
    services.answerModel = parts.environment.answerModel;
    auto* model = new WorkflowsCardModel(std::move(services));
    QObject::connect(&parts.agents, &AgentServices::agentsStored, model, &WorkflowsCardModel::load);
    return model;
}

PluginsCardModel* makePluginsCard(const AgentCardParts& parts)
{
    PluginsCardModel::Services services;
    services.approvals = &parts.agents.approvals();
    services.chooseFolder = &askPluginFolder;
    if (const std::shared_ptr<UrlOpener> opener = parts.environment.urlOpener) {
        services.openURL = [opener](const QUrl& url) { opener->open(url); };
        services.openFolder = [opener](const QString& path) { opener->open(QUrl::fromLocalFile(path)); };
    }
    if (const std::shared_ptr<FileManager> files = parts.environment.fileManager) {
        // The bus call may wait for a slow file manager; keep it off the main thread.
        services.reveal = [files](const QString& path) { QThreadPool::globalInstance()->start([files, path] { files->reveal(path); }); };
    }
    services.database = parts.database;
    services.agentAdded = [agents = QPointer<AgentServices>(&parts.agents), changed = parts.agentsChanged] {
        if (changed)
            changed();
        if (agents)
            emit agents->agentsStored();
    };
    services.dataFolder = [agents = &parts.agents] { return agents->dataFolder(); };
    if (parts.environment.clock)
        services.clock = parts.environment.clock;
    return new PluginsCardModel(std::move(services));
}

} // namespace tavrik
