#include "ui/settings/SettingsPages.h"

#include <algorithm>

namespace tavrik {

void SettingsPages::add(SettingsTab tab, int position, Factory factory)
{
    auto& entries = m_pages[tab];
    auto after = std::upper_bound(entries.begin(), entries.end(), position,
                                  [](int wanted, const Entry& entry) { return wanted < entry.position; });
    entries.insert(after, Entry{position, std::move(factory)});
}

bool SettingsPages::hasCards(SettingsTab tab) const
{
    auto found = m_pages.find(tab);
    return found != m_pages.end() && !found->second.empty();
}

QList<SettingsCardView> SettingsPages::make(SettingsTab tab) const
{
    QList<SettingsCardView> cards;
    auto found = m_pages.find(tab);
    if (found == m_pages.end())
        return cards;
    for (const Entry& entry : found->second)
        cards.append(entry.factory());
    return cards;
}

} // namespace tavrik
