#pragma once

#include "agents/Plugins.h"

#include <QString>

#include <optional>

// What a plugin's folder holds, read without following links; shared by
// loading, digests and running. Not part of the library's interface.
namespace tavrik::pluginfiles {

// The first link (relative path) whose target lies outside the folder, or
// nothing when every link stays inside.
std::optional<QString> linkLeadingOut(const QString& folder);

// Why the program cannot be taken as it is (it is, or passes through, a
// link), as the system's error text; nothing when it is a plain path.
std::optional<QString> programPathProblem(const Plugin& plugin);

} // namespace tavrik::pluginfiles
