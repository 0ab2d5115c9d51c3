#pragma once

#include "database/Records.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace tavrik {

// The one-line texts that describe an agent in the agents card, its
// templates menu and the editor.
namespace agentsummary {

// The display name of an installed application by its desktop-file id;
// nothing when no application answers to it.
using AppNames = std::function<std::optional<QString>(const QString& appID)>;
// The `name` of the installed plugin in a folder, by the folder name; nothing
// when none is installed there.
using PluginNames = std::function<std::optional<QString>(const QString& slug)>;

// "Every hour", "Every day at 08:00", "Mondays at 09:00" (weekday names
// from `locale`, the position clamped to the week).
QString scheduleSummary(const WorkflowRecord& agent, const QLocale& locale = QLocale());
// "When a meeting ends", "When my day starts", "When “word” appears",
// "When I open <app>" (the app's name, or its id when none is installed),
// else the schedule text.
QString triggerSummary(const WorkflowRecord& agent, const AppNames& appNames, const QLocale& locale = QLocale());
// "" or " → notes, Slack, notification"; a plugin by its installed name,
// else its folder name (always the folder name when `pluginName` is unset).
QString deliverySummary(const WorkflowRecord& agent, const PluginNames& pluginName = {});
// The app named by an app agent's trigger text ("When I open " taken out).
QString appNameOf(const WorkflowRecord& agent, const AppNames& appNames);

} // namespace agentsummary
} // namespace tavrik
