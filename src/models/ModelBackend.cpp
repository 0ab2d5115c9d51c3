#include "models/ModelBackend.h"

namespace tavrik {

QString rawValue(ModelBackend backend)
{
    switch (backend) {
    case ModelBackend::apple:
        return QStringLiteral("apple");
    case ModelBackend::builtIn:
        return QStringLiteral("builtIn");
    case ModelBackend::anthropic:
        return QStringLiteral("anthropic");
    case ModelBackend::openai:
        return QStringLiteral("openai");
    case ModelBackend::ollama:
        return QStringLiteral("ollama");
    }
    return {};
}

std::optional<ModelBackend> modelBackendFromRaw(const QString& raw)
{
    for (ModelBackend backend :
         {ModelBackend::apple, ModelBackend::builtIn, ModelBackend::anthropic, ModelBackend::openai, ModelBackend::ollama}) {
        if (rawValue(backend) == raw)
            return backend;
    }
    return std::nullopt;
}

bool isLocal(ModelBackend backend)
{
    return backend == ModelBackend::apple || backend == ModelBackend::builtIn || backend == ModelBackend::ollama;
}

QString backendTitle(ModelBackend backend)
{
    switch (backend) {
    case ModelBackend::apple:
        return QStringLiteral("System model");
    case ModelBackend::builtIn:
        return QStringLiteral("Tavrik model");
    case ModelBackend::anthropic:
        return QStringLiteral("Claude");
    case ModelBackend::openai:
        return QStringLiteral("OpenAI");
    case ModelBackend::ollama:
        return QStringLiteral("Ollama");
    }
    return {};
}

} // namespace tavrik
