#pragma once

// What the companions' tests against the real program share: the store as an
// earlier run of the program leaves it, and tavrik-mcp fed a batch of
// JSON-RPC messages.

#include "database/Database.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "storage/KeychainKey.h"
#include "storage/StoragePaths.h"
#include "tools/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tavrik::test {

// The keys in the keyring of the KEYRING wrapper and the encrypted store
// under `dataRoot`, made on first use.
inline std::unique_ptr<Database> openAppStore(const QString& dataRoot)
{
    QDir().mkpath(dataRoot);
    QFile::setPermissions(dataRoot, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    SecretStoreLibsecret keyring;
    KeychainKey keychain(keyring);
    const SecureBytes key = keychain.loadOrCreate(QString(KeychainKey::kDatabaseKeyAccount));
    keychain.loadOrCreate(QString(KeychainKey::kSegmentKeyAccount));
    return std::make_unique<Database>(StoragePaths(dataRoot).database(), key);
}

inline nlohmann::json rpc(int id, const std::string& method, nlohmann::json params = nlohmann::json::object())
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

inline nlohmann::json toolCall(int id, const std::string& name, nlohmann::json arguments)
{
    return rpc(id, "tools/call", {{"name", name}, {"arguments", std::move(arguments)}});
}

// tavrik-mcp (`program`) reading `messages` from its standard input until it
// ends, against the API of `config`; its replies in order.
inline std::vector<nlohmann::json> mcpReplies(const std::string& program, const std::string& config, const std::string& home,
                                              const std::vector<nlohmann::json>& messages)
{
    std::string input;
    for (const nlohmann::json& message : messages)
        input += message.dump() + "\n";
    const RunResult r = runProgram(program, {}, {"TAVRIK_API_CONFIG=" + config}, home, input);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<nlohmann::json> replies;
    std::size_t start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        replies.push_back(nlohmann::json::parse(r.out.substr(start, end - start)));
    return replies;
}

// The JSON a tool answered with, as the MCP server wraps it in text content.
inline nlohmann::json toolContent(const nlohmann::json& reply)
{
    return nlohmann::json::parse(reply.at("result").at("content").at(0).at("text").get<std::string>());
}

} // namespace tavrik::test
