#pragma once

// Readable failure output for the agent tests: texts as text, agents as their
// file plus the fields the file leaves out.
#include "agents/AgentMarkdown.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tavrik {

inline void PrintTo(const WorkflowRecord& agent, std::ostream* out)
{
    *out << "\n"
         << agentmarkdown::render(agent).toStdString() << "(hour " << agent.hour << ", weekday " << agent.weekday << ", prompt \""
         << agent.prompt.toStdString() << "\", id " << agent.id.value_or(-1) << ")";
}

} // namespace tavrik
