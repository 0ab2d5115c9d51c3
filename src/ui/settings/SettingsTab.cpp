#include "ui/settings/SettingsTab.h"

#include <algorithm>
#include <array>

namespace tavrik {

namespace {

struct TabTexts {
    SettingsTab tab;
    const char16_t* raw;
    const char16_t* title;
    const char16_t* subtitle;
    const char16_t* symbol;
    const char16_t* keywords;
};

constexpr std::array<TabTexts, 10> kTabs{{
    {SettingsTab::general, u"general", u"General", u"Recording, shortcuts and permissions.", u"gearshape",
     u"recording shortcut hotkey permission screen accessibility login start displays about version licenses update"},
    {SettingsTab::privacy, u"privacy", u"Privacy", u"What Tavrik never looks at.", u"hand.raised",
     u"exclude apps websites titles incognito private clipboard browser password"},
    {SettingsTab::meetings, u"meetings", u"Meetings", u"Transcripts of your calls, made on this computer.", u"waveform",
     u"microphone speech language voices speakers detection audio ambient summary"},
    {SettingsTab::files, u"files", u"Files",
     u"Documents in folders you choose, read on this computer so you can search and ask about them.", u"doc.text.magnifyingglass",
     u"files folders documents pdf word index indexing"},
    {SettingsTab::storage, u"storage", u"Storage", u"How much is kept, for how long, and backups.", u"internaldrive",
     u"retention delete disk space backup restore passphrase encrypted quality days"},
    {SettingsTab::models, u"models", u"Models", u"The models that answer, transcribe meetings and search. They run on this computer.",
     u"cpu", u"apple claude openai ollama api key download embedding search by meaning"},
    {SettingsTab::memory, u"memory", u"Memory", u"Daily digests, what Tavrik knows about you, and words to watch for.", u"brain",
     u"digest profile learn watch words"},
    {SettingsTab::automation, u"automation", u"Automation", u"Agents that run when something happens, and skills written from your work.",
     u"bolt", u"agents workflows plugins skills templates gallery"},
    {SettingsTab::insights, u"insights", u"Insights", u"What you saw, where the time went, and how focused it was.", u"chart.bar",
     u"time report focus links files people"},
    {SettingsTab::connect, u"connect", u"Connect", u"AI tools, your apps, the command line and your notes folder.", u"link",
     u"claude code codex mcp api command line cli slack notion linear github hubspot export notes obsidian tools"},
}};

const TabTexts& texts(SettingsTab tab)
{
    return kTabs[static_cast<std::size_t>(tab)];
}

// Both sides of the search composed and lower-cased, so canonically
// equivalent spellings compare equal.
QString folded(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toLower();
}

const QList<QString>& searchTexts()
{
    static const QList<QString> made = [] {
        QList<QString> list;
        for (const TabTexts& tab : kTabs) {
            list.append(folded(QString::fromUtf16(tab.title) + u' ' + QString::fromUtf16(tab.subtitle) + u' '
                               + QString::fromUtf16(tab.keywords)));
        }
        return list;
    }();
    return made;
}

} // namespace

QString rawValue(SettingsTab tab)
{
    return QString::fromUtf16(texts(tab).raw);
}

std::optional<SettingsTab> settingsTabFromRaw(QStringView raw)
{
    for (const TabTexts& tab : kTabs) {
        if (raw == QStringView(tab.raw))
            return tab.tab;
    }
    return std::nullopt;
}

QList<SettingsTab> allSettingsTabs()
{
    QList<SettingsTab> list;
    for (const TabTexts& tab : kTabs)
        list.append(tab.tab);
    return list;
}

QString title(SettingsTab tab)
{
    return QString::fromUtf16(texts(tab).title);
}

QString subtitle(SettingsTab tab)
{
    return QString::fromUtf16(texts(tab).subtitle);
}

QString symbol(SettingsTab tab)
{
    return QString::fromUtf16(texts(tab).symbol);
}

QString keywords(SettingsTab tab)
{
    return QString::fromUtf16(texts(tab).keywords);
}

const QList<SettingsGroup>& settingsGroups()
{
    using enum SettingsTab;
    static const QList<SettingsGroup> groups{
        {std::nullopt, {general}},
        {QStringLiteral("Capture"), {privacy, meetings, files, storage}},
        {QStringLiteral("Intelligence"), {models, memory, automation, insights}},
        {QStringLiteral("Integrations"), {connect}},
    };
    return groups;
}

QList<SettingsGroup> visibleGroups(const QString& search)
{
    const QStringList words = folded(search).split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return settingsGroups();
    const QList<QString>& haystacks = searchTexts();
    QList<SettingsGroup> shown;
    for (const SettingsGroup& group : settingsGroups()) {
        SettingsGroup kept{group.title, {}};
        for (SettingsTab tab : group.tabs) {
            const QString& text = haystacks[static_cast<qsizetype>(tab)];
            if (std::all_of(words.cbegin(), words.cend(), [&text](const QString& word) { return text.contains(word); }))
                kept.tabs.append(tab);
        }
        if (!kept.tabs.isEmpty())
            shown.append(kept);
    }
    return shown;
}

} // namespace tavrik
