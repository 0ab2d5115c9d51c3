// The connector sheet's two pure rules, for a tree that does not build the
// client itself yet; once ConnectorClient.cpp is part of the library its own
// definitions are used and this file is left out (see CMakeLists.txt).
#include "connectors/ConnectorClient.h"

#include "common/Text.h"

namespace tavrik {

bool ConnectorClient::isComplete(ConnectorKind kind, const Values& values)
{
    for (const QString& key : requiredKeys(kind)) {
        if (trimmedSpacesAndTabs(values.value(key)).isEmpty())
            return false;
    }
    return true;
}

ConnectorClient::Values ConnectorClient::trimmedForSaving(const Values& values)
{
    Values trimmed;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        trimmed.insert(it.key(), trimmedWhiteSpace(it.value()).toString());
    return trimmed;
}

} // namespace tavrik
