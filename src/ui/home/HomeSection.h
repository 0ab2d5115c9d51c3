#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavrik {

// The pages of the home window, in declaration order. A section's identity is
// its raw value; other windows open a page by passing one to the window
// manager.
enum class HomeSection { life, chat, library, audio, agents, skills, rewind, meetings, recordings, brain, connections };

// "life", "chat", …: the case name.
QString rawValue(HomeSection section);
// Exact match only: no trimming, case-sensitive.
std::optional<HomeSection> homeSectionFromRaw(QStringView raw);
// The sidebar row's text: "Life", "Chat", …
QString title(HomeSection section);
// The name of the row's icon in the symbol set.
QString symbol(HomeSection section);
// All eleven, in declaration order.
QList<HomeSection> allHomeSections();

size_t qHash(HomeSection section, size_t seed = 0) noexcept;

} // namespace tavrik
