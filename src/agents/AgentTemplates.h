#pragma once

#include "database/Records.h"

#include <QList>

namespace tavrik {

// The twelve built-in agents, in the order the Templates menu shows them.
// Built once; their createdAt is the moment of that first use, and the
// instruction texts reach the model unchanged.
const QList<WorkflowRecord>& agentTemplates();

} // namespace tavrik
