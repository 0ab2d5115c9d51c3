#pragma once

// The connector client as the connected apps card sees it: settings held in
// a map, hosts and test answers set by the test, and every test and save
// recorded. The card's work is held until the test runs it.
#include "connectors/ConnectorClient.h"
#include "support/HeldWork.h"
#include "ui/connect/ConnectorCardServices.h"

#include <functional>
#include <map>
#include <vector>

namespace tavrik::test {

class FakeConnectors {
public:
    using Values = ConnectorClient::Values;

    struct Test {
        ConnectorKind kind;
        Values values;
        Cancellation cancel;
    };

    std::map<ConnectorKind, Values> stored;
    std::map<ConnectorKind, std::set<QString>> hosts;
    // What a test answers; runs where the request would wait. Passes with
    // "The token works." when unset.
    std::function<QString(const Test&)> answer;
    // Thrown by the next save, when set.
    std::function<void()> saveFailure;

    std::vector<Test> tests;
    std::vector<std::pair<ConnectorKind, Values>> saves;
    std::vector<ConnectorKind> removals;

    ConnectorCardServices services(HeldWork& work, Clock& clock)
    {
        ConnectorCardServices services;
        services.connectedKinds = [this] {
            std::set<ConnectorKind> kinds;
            for (const auto& [kind, values] : stored)
                kinds.insert(kind);
            return kinds;
        };
        services.storedValues = [this](ConnectorKind kind) -> std::optional<Values> {
            const auto found = stored.find(kind);
            return found == stored.end() ? std::nullopt : std::optional<Values>(found->second);
        };
        services.allowedHosts = [this](ConnectorKind kind) { return hosts[kind]; };
        services.test = [this](ConnectorKind kind, const Values& values, const Cancellation& cancel) {
            tests.push_back({kind, values, cancel});
            return answer ? answer(tests.back()) : QStringLiteral("The token works.");
        };
        services.save = [this](const Values& values, ConnectorKind kind) {
            if (saveFailure)
                std::exchange(saveFailure, nullptr)();
            saves.emplace_back(kind, values);
            stored[kind] = values;
        };
        services.remove = [this](ConnectorKind kind) {
            removals.push_back(kind);
            stored.erase(kind);
        };
        services.clock = &clock;
        services.background = work.runner();
        return services;
    }
};

} // namespace tavrik::test
