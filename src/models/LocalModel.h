#pragma once

#include "models/ModelBackend.h"
#include "models/ModelPackage.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

class OnDeviceModel;

// The one entry every prompt goes through: holds the user's model choice,
// tells whether it can answer now, names it, and sends a system and a user
// text to the chosen back end. `respond` and `generateBuiltIn` block while
// the model works: call them off the main thread. They never throw; a back
// end that cannot answer gives nothing.
class LocalModel {
public:
    struct Choice {
        ModelBackend backend = ModelBackend::apple;
        QString anthropicModel = QStringLiteral("claude-sonnet-5");
        QString openaiModel = QStringLiteral("gpt-5");
        QString ollamaModel = QStringLiteral("llama3.2");
        bool operator==(const Choice&) const = default;
    };

    enum class OllamaReachability { unchecked, reachable, unreachable };

    // The back ends, as the application wires them (tests pass fakes). Cloud
    // and server calls throw on failure; the engine gives nothing.
    struct Backends {
        std::shared_ptr<OnDeviceModel> onDevice;
        std::function<std::optional<InstalledModel>(ModelPackage::Kind)> installed;
        // modelPath, system, user, grammar, maxTokens, temperature
        std::function<std::optional<QString>(const QString&, const QString&, const QString&, const std::optional<QString>&, int, float)>
            generate;
        // provider (anthropic or openai), model, system, user, json
        std::function<QString(ModelBackend, const QString&, const QString&, const QString&, bool)> cloudComplete;
        std::function<bool(ModelBackend)> cloudConfigured;
        // Reads which providers have a key (cloudConfigured answers from it);
        // may wait on the keyring.
        std::function<void()> loadCloudKeys;
        // model, system, user, json
        std::function<QString(const QString&, const QString&, const QString&, bool)> ollamaChat;
        std::function<QStringList()> ollamaModels;
        // Where the Ollama check runs; the shared pool by default.
        std::function<void(std::function<void()>)> background;
    };

    static LocalModel& shared();
    explicit LocalModel(Backends backends = {});

    void setBackends(Backends backends);

    Choice choice() const;
    // Starts an Ollama check when the choice changed and Ollama is chosen.
    void setChoice(const Choice& choice);

    std::optional<QString> respond(const QString& system, const QString& user);
    std::optional<QString> generateBuiltIn(const QString& system, const QString& user, bool json);
    void checkOllama();

    bool isAvailable() const;
    // Whether `backend` could answer now if it were the chosen one.
    bool canAnswer(ModelBackend backend) const;
    QString displayName() const;

    OllamaReachability ollamaReachable() const;
    void setOllamaReachable(bool reachable);

    // Called, on whichever thread made the change, after the choice or the
    // server's reachability changed; it must not call back into a setter.
    void setReadinessListener(std::function<void()> listener);

    // A copy, for callers that ask a back end in their own way (JSON replies).
    Backends backends() const;

private:
    mutable std::mutex m_backendsMutex;
    Backends m_backends;
    mutable std::mutex m_choiceMutex;
    Choice m_choice;
    mutable std::mutex m_ollamaMutex;
    OllamaReachability m_ollama = OllamaReachability::unchecked;
    mutable std::mutex m_listenerMutex;
    std::function<void()> m_listener;

    void notifyReadiness() const;
};

} // namespace tavrik
