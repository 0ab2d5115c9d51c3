#pragma once

// A scripted Ollama-compatible server on the loopback interface: it lists one
// model, "scripted", and answers every chat with the same reply. And the
// model back ends that reach it, as the application wires Ollama.

#include "models/LocalModel.h"
#include "models/OllamaClient.h"
#include "support/HttpsTestServer.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace tavrik::test {

// Plain HTTP; `port` 0: any free port. Nothing when it did not start
// (HttpsTestServer::skipReason() says why).
inline std::unique_ptr<HttpsTestServer> startScriptedOllama(const std::string& reply, quint16 port = 0)
{
    return HttpsTestServer::start(
        [reply](const HttpsTestServer::Request& request) -> HttpsTestServer::Response {
            if (request.path == "/api/tags")
                return {200, {}, R"({"models":[{"name":"scripted:latest"}]})", {}};
            if (request.path == "/api/chat") {
                const nlohmann::json body{{"message", {{"role", "assistant"}, {"content", reply}}}, {"done", true}};
                return {200, {}, QByteArray::fromStdString(body.dump()), {}};
            }
            return {404, {}, R"({"error":"not found"})", {}};
        },
        {.tls = false, .port = port});
}

// Back ends whose Ollama is the server on `port`; work runs on the caller's thread.
inline LocalModel::Backends scriptedOllamaBackends(quint16 port)
{
    OllamaClient::Options options;
    options.port = port;
    auto ollama = std::make_shared<OllamaClient>(options);
    LocalModel::Backends backends;
    backends.ollamaChat = [ollama](const QString& model, const QString& system, const QString& user, bool asJSON) {
        return ollama->chat(model, system, user, asJSON);
    };
    backends.ollamaModels = [ollama] { return ollama->models(); };
    backends.background = [](std::function<void()> work) { work(); };
    return backends;
}

} // namespace tavrik::test
