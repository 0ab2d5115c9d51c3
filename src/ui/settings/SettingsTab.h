#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavrik {

// The pages of the settings window, in sidebar order. A page's identity is
// its raw value; other windows ask for one by storing it before opening the
// window.
enum class SettingsTab { general, privacy, meetings, files, storage, models, memory, automation, insights, connect };

// "general", "privacy", …: the case name.
QString rawValue(SettingsTab tab);
// Exact match only: letter case counts.
std::optional<SettingsTab> settingsTabFromRaw(QStringView raw);
QList<SettingsTab> allSettingsTabs();

// The texts each page carries: the sidebar row and page head, the line under
// the head, the row's symbol, and words the search also looks at (never shown).
QString title(SettingsTab tab);
QString subtitle(SettingsTab tab);
QString symbol(SettingsTab tab);
QString keywords(SettingsTab tab);

// One group of the sidebar: a caption (none for the first) and its pages.
struct SettingsGroup {
    std::optional<QString> title;
    QList<SettingsTab> tabs;

    // The caption, or "main" for the group without one.
    QString identity() const { return title.value_or(QStringLiteral("main")); }
    bool operator==(const SettingsGroup&) const = default;
};

// The four groups, built once.
const QList<SettingsGroup>& settingsGroups();

// The groups and pages the sidebar shows for a search text: every word
// (split at U+0020 only) must occur in the page's title, subtitle and
// keywords, compared in lower case after canonical composition, so accents
// count and letter case does not. No words: every group unchanged.
QList<SettingsGroup> visibleGroups(const QString& search);

} // namespace tavrik
