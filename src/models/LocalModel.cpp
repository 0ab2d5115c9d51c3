#include "models/LocalModel.h"

#include "models/JsonGrammar.h"
#include "platform/ondevice/OnDeviceModel.h"

#include <QThreadPool>

namespace tavrik {

namespace {

constexpr int kTextTokenLimit = 900;
constexpr int kJsonTokenLimit = 1100;
constexpr float kTemperature = 0.2f;

} // namespace

LocalModel& LocalModel::shared()
{
    static LocalModel model;
    return model;
}

LocalModel::LocalModel(Backends backends)
    : m_backends(std::move(backends))
{
}

void LocalModel::setBackends(Backends backends)
{
    std::lock_guard lock(m_backendsMutex);
    m_backends = std::move(backends);
}

LocalModel::Backends LocalModel::backends() const
{
    std::lock_guard lock(m_backendsMutex);
    return m_backends;
}

LocalModel::Choice LocalModel::choice() const
{
    std::lock_guard lock(m_choiceMutex);
    return m_choice;
}

void LocalModel::setChoice(const Choice& choice)
{
    bool changed = false;
    {
        std::lock_guard lock(m_choiceMutex);
        changed = !(m_choice == choice);
        m_choice = choice;
    }
    if (!changed)
        return;
    notifyReadiness();
    if (choice.backend != ModelBackend::ollama)
        return;
    const auto check = [this] { checkOllama(); };
    if (const Backends b = backends(); b.background)
        b.background(check);
    else
        QThreadPool::globalInstance()->start(check);
}

void LocalModel::checkOllama()
{
    const Backends b = backends();
    bool reachable = false;
    try {
        reachable = b.ollamaModels && !b.ollamaModels().isEmpty();
    } catch (...) {
        reachable = false;
    }
    setOllamaReachable(reachable);
}

std::optional<QString> LocalModel::respond(const QString& system, const QString& user)
{
    const Choice current = choice();
    const Backends b = backends();
    switch (current.backend) {
    case ModelBackend::apple:
        if (!b.onDevice || !b.onDevice->isAvailable())
            return std::nullopt;
        return b.onDevice->respond(system, user);
    case ModelBackend::builtIn:
        return generateBuiltIn(system, user, false);
    case ModelBackend::anthropic:
    case ModelBackend::openai: {
        if (!b.cloudComplete)
            return std::nullopt;
        const QString& model = current.backend == ModelBackend::anthropic ? current.anthropicModel : current.openaiModel;
        try {
            return b.cloudComplete(current.backend, model, system, user, false);
        } catch (...) {
            return std::nullopt;
        }
    }
    case ModelBackend::ollama:
        if (!b.ollamaChat)
            return std::nullopt;
        try {
            QString text = b.ollamaChat(current.ollamaModel, system, user, false);
            setOllamaReachable(true);
            return text;
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QString> LocalModel::generateBuiltIn(const QString& system, const QString& user, bool json)
{
    const Backends b = backends();
    const std::optional<InstalledModel> model = b.installed ? b.installed(ModelPackage::Kind::chat) : std::nullopt;
    if (!model || !b.generate)
        return std::nullopt;
    // Asks the model to answer without a reasoning section.
    const QString marked = user + QStringLiteral("\n/no_think");
    const std::optional<QString> grammar = json ? std::optional<QString>(QString::fromUtf8(kJsonGrammar)) : std::nullopt;
    return b.generate(model->path, system, marked, grammar, json ? kJsonTokenLimit : kTextTokenLimit, kTemperature);
}

bool LocalModel::isAvailable() const
{
    return canAnswer(choice().backend);
}

bool LocalModel::canAnswer(ModelBackend backend) const
{
    const Backends b = backends();
    switch (backend) {
    case ModelBackend::apple:
        return b.onDevice && b.onDevice->isAvailable();
    case ModelBackend::builtIn:
        return b.installed && b.installed(ModelPackage::Kind::chat).has_value();
    case ModelBackend::anthropic:
    case ModelBackend::openai:
        return b.cloudConfigured && b.cloudConfigured(backend);
    case ModelBackend::ollama:
        return ollamaReachable() == OllamaReachability::reachable;
    }
    return false;
}

QString LocalModel::displayName() const
{
    const Choice current = choice();
    switch (current.backend) {
    case ModelBackend::apple:
        return QStringLiteral("System model");
    case ModelBackend::builtIn:
        return QStringLiteral("Tavrik model");
    case ModelBackend::anthropic:
        return QStringLiteral("Claude · ") + current.anthropicModel;
    case ModelBackend::openai:
        return QStringLiteral("OpenAI · ") + current.openaiModel;
    case ModelBackend::ollama:
        return QStringLiteral("Ollama · ") + current.ollamaModel;
    }
    return {};
}

LocalModel::OllamaReachability LocalModel::ollamaReachable() const
{
    std::lock_guard lock(m_ollamaMutex);
    return m_ollama;
}

void LocalModel::setOllamaReachable(bool reachable)
{
    const OllamaReachability now = reachable ? OllamaReachability::reachable : OllamaReachability::unreachable;
    {
        std::lock_guard lock(m_ollamaMutex);
        if (m_ollama == now)
            return;
        m_ollama = now;
    }
    notifyReadiness();
}

void LocalModel::setReadinessListener(std::function<void()> listener)
{
    std::lock_guard lock(m_listenerMutex);
    m_listener = std::move(listener);
}

void LocalModel::notifyReadiness() const
{
    std::function<void()> listener;
    {
        std::lock_guard lock(m_listenerMutex);
        listener = m_listener;
    }
    if (listener)
        listener();
}

} // namespace tavrik
