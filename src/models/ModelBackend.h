#pragma once

#include <QString>

#include <optional>

namespace tavrik {

// Who answers prompts. The raw values are what the settings keep; `apple`
// is the operating system's own model, kept so settings stay compatible
// although Linux has none.
enum class ModelBackend { apple, builtIn, anthropic, openai, ollama };

QString rawValue(ModelBackend backend);
std::optional<ModelBackend> modelBackendFromRaw(const QString& raw);
// Whether a prompt stays on this computer.
bool isLocal(ModelBackend backend);
// The back end as every screen that offers the choice names it.
QString backendTitle(ModelBackend backend);

} // namespace tavrik
