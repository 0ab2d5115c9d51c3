#pragma once

#include <functional>
#include <memory>

namespace tavrik {

struct AppEnvironment;
class AgentServices;
class Database;
class PluginsCardModel;
class WorkflowsCardModel;

// What the agents and plugins cards are made of, the same in the settings
// window and on the home window's Agents page.
struct AgentCardParts {
    const AppEnvironment& environment;
    AgentServices& agents;
    std::function<std::shared_ptr<Database>()> database;
    // After a card saved or deleted an agent: its words and apps are read
    // again and the home window refreshes.
    std::function<void()> agentsChanged;
};

// New models, owned by the view that shows them.
WorkflowsCardModel* makeWorkflowsCard(const AgentCardParts& parts);
PluginsCardModel* makePluginsCard(const AgentCardParts& parts);

} // namespace tavrik
