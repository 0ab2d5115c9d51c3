// The Connect page's own cards over the application's parts: the AI tools
// that reach the memory through the bridge, the tavrik command, and the
// local API's details. The first and the last follow the local API's switch
// and its server; each showing of the page gets new models.
#include "app/ConnectSettingsCards.h"

#include "api/APIControl.h"
#include "api/MCPRegistrar.h"
#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/ConsoleSettingsCards.h"
#include "app/SettingsServices.h"
#include "capture/ClipboardWatcher.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "ui/connect/AIToolsCardModel.h"
#include "ui/connect/AdvancedConnectCardModel.h"
#include "ui/connect/CommandLineCardModel.h"

#include <QDir>

#include <chrono>

namespace tavrik {

namespace {

// How long the administrator's password prompt may stay open.
constexpr std::chrono::minutes kPromptTimeout{10};

std::function<void(const QString&)> copier(const AppEnvironment& environment)
{
    if (!environment.clipboardWriter)
        return {};
    return [clipboard = environment.clipboardWriter](const QString& text) { clipboard->write(ClipboardWatcher::ownText(text)); };
}

// Tells `model` whenever the switch, the port or the start error changed.
template <typename Model>
void follow(const SettingsCardParts& parts, Model* model)
{
    QObject::connect(&parts.settings, &AppSettings::changed, model, [model](AppSettings::Key key) {
        if (key == AppSettings::Key::localAPIEnabled)
            model->localAPIDidChange();
    });
    if (parts.watchLocalAPI)
        parts.watchLocalAPI(model, [model] { model->localAPIDidChange(); });
}

CommandLineCardModel* makeCommandLineCard(const SettingsCardParts& parts)
{
    CommandLineCardModel::Services services;
    services.cliPath = MCPRegistrar::cliPath();
    services.home = QDir::homePath();
    services.path = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    services.run = [](const QString& program, const QStringList& arguments) {
        const MCPRegistrar::RunResult result = MCPRegistrar::run(program, arguments, kPromptTimeout);
        return CommandLineCardModel::Result{result.status, result.output};
    };
    services.copyText = copier(parts.environment);
    services.localAPIEnabled = [settings = &parts.settings] { return settings->localAPIEnabled(); };
    services.setLocalAPIEnabled = [settings = &parts.settings](bool enabled) { settings->setLocalAPIEnabled(enabled); };
    auto* model = new CommandLineCardModel(std::move(services));
    follow(parts, model);
    return model;
}

AdvancedConnectCardModel* makeAdvancedConnectCard(const SettingsCardParts& parts)
{
    AdvancedConnectCardModel::Services services;
    services.localAPIEnabled = [settings = &parts.settings] { return settings->localAPIEnabled(); };
    services.localAPIPort = [control = &parts.localAPI] { return control->port(); };
    services.localAPIError = [control = &parts.localAPI] { return control->error(); };
    services.revealConfig = parts.revealLocalAPIConfig;
    services.renewToken = parts.renewLocalAPIToken;
    services.makeConsole = [console = sqlConsoleServices(parts)] { return new SqlConsoleModel(console); };
    auto* model = new AdvancedConnectCardModel(std::move(services));
    follow(parts, model);
    return model;
}

} // namespace

AIToolsCardModel* makeAIToolsCard(const SettingsCardParts& parts)
{
    AIToolsCardModel::Services services;
    services.bridgePath = MCPRegistrar::serverPath();
    services.localAPIEnabled = [settings = &parts.settings] { return settings->localAPIEnabled(); };
    services.setLocalAPIEnabled = [settings = &parts.settings](bool on) { settings->setLocalAPIEnabled(on); };
    services.localAPIPort = [control = &parts.localAPI] { return control->port(); };
    services.copyText = copier(parts.environment);
    if (parts.environment.clock)
        services.clock = parts.environment.clock;
    auto* model = new AIToolsCardModel(std::move(services));
    follow(parts, model);
    return model;
}

void addConnectSettingsCards(SettingsPages& pages, const SettingsCardParts& parts)
{
    pages.add(SettingsTab::connect, 20, [parts] { return modelCard("Tavrik.Connect", "AIToolsCard", makeAIToolsCard(parts)); });
    pages.add(SettingsTab::connect, 60, [parts] { return modelCard("Tavrik.Connect", "CommandLineCard", makeCommandLineCard(parts)); });
    pages.add(SettingsTab::connect, 100,
              [parts] { return modelCard("Tavrik.Connect", "AdvancedConnectCard", makeAdvancedConnectCard(parts)); });
}

} // namespace tavrik
