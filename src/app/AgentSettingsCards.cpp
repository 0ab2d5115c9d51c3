// The Automation page's agents and plugins cards, above the skills card.
// Each showing of the page gets new models.
#include "app/AgentCards.h"
#include "app/SettingsServices.h"
#include "app/StorageSession.h"
#include "ui/agents/PluginsCardModel.h"
#include "ui/agents/WorkflowsCardModel.h"

namespace tavrik {

void addAgentSettingsCards(SettingsPages& pages, const SettingsCardParts& parts)
{
    if (!parts.agents)
        return;
    const AgentCardParts cards{parts.environment, *parts.agents, [storage = &parts.storage] { return storage->database(); },
                               parts.agentsChanged};
    pages.add(SettingsTab::automation, 10, [cards] { return modelCard("Tavrik.Agents", "WorkflowsCard", makeWorkflowsCard(cards)); });
    pages.add(SettingsTab::automation, 20, [cards] { return modelCard("Tavrik.Agents", "PluginsCard", makePluginsCard(cards)); });
}

} // namespace tavrik
