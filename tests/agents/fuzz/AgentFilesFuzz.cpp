// Feeds arbitrary bytes, as the contents of a file that came from anywhere,
// to the agent-file parser (first byte even) or the plugin manifest reader
// (odd). What they accept must hold what the runner and the installer rely
// on, and an agent that reads must read back the same from its own text.
#include "agents/AgentMarkdown.h"
#include "agents/Plugins.h"
#include "common/Text.h"
#include "connectors/ConnectorKind.h"
#include "database/AgentTriggerKind.h"

#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// The base an imported agent is read over: values in every field the file
// keeps or clears.
WorkflowRecord importBase()
{
    WorkflowRecord agent;
    agent.name = u"Base"_s;
    agent.prompt = u"Base prompt"_s;
    agent.triggerValue = u"Acme"_s;
    agent.lookbackHours = 48;
    agent.sendTo = u"slack"_s;
    agent.saveToNotes = false;
    return agent;
}

bool plainText(const QString& text)
{
    return !text.contains(u'\r') && trimmedWhiteSpace(text) == text;
}

void agentFile(const QString& text)
{
    const WorkflowRecord base = importBase();
    WorkflowRecord agent;
    try {
        agent = agentmarkdown::parse(text, base);
    } catch (const agentmarkdown::ParseError&) {
        return;
    }
    check(!trimmedSpacesAndTabs(agent.name).isEmpty() && !agent.prompt.isEmpty());
    check(agent.hour >= 0 && agent.hour <= 23 && agent.weekday >= 1 && agent.weekday <= 7);
    check(agent.lookbackHours >= 0);
    const AgentTriggerKind kind = agentTriggerKindFromRaw(agent.trigger).value_or(AgentTriggerKind::schedule);
    if (kind == AgentTriggerKind::watched || kind == AgentTriggerKind::appOpened)
        check(agent.triggerValue && !agent.triggerValue->isEmpty());
    if (agent.sendTo)
        check(connectorKindFromRaw(*agent.sendTo) || Plugins::destinationSlug(*agent.sendTo));

    // The editor saves by writing the agent out and reading it back; an agent
    // whose texts the file form can carry must survive that unchanged.
    const bool carried = plainText(agent.name) && plainText(agent.prompt) && agentTriggerKindFromRaw(agent.trigger)
        && (!agent.triggerValue || (!agent.triggerValue->isEmpty() && plainText(*agent.triggerValue)));
    if (!carried)
        return;
    WorkflowRecord again;
    try {
        again = agentmarkdown::parse(agentmarkdown::render(agent), agent);
    } catch (const agentmarkdown::ParseError&) {
        std::abort();
    }
    check(again == agent);
}

void manifest(const QString& text)
{
    Plugin plugin;
    try {
        plugin = Plugins::parseManifest(text, u"tool"_s, u"/plugins/tool"_s);
    } catch (const PluginFailure&) {
        return;
    }
    check(plugin.slug == u"tool" && plugin.folder == u"/plugins/tool" && !plugin.hasAgent);
    check(plugin.timeout >= 1 && plugin.timeout <= 300);
    // The program stays inside the plugin's folder.
    check(!plugin.run.isEmpty() && !plugin.run.startsWith(u'/'));
    for (const QStringView piece : QStringView(plugin.run).split(u'/'))
        check(piece != u"..");
    check(!plugin.description.contains(u'\n'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Both files are read as UTF-8 and refused when they are not.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(data + 1, qsizetype(size - 1)));
    if (decoder.hasError())
        return 0;
    if (data[0] % 2 == 0)
        agentFile(text);
    else
        manifest(text);
    return 0;
}
