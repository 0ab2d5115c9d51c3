#include "ui/home/HomeSection.h"

#include <QHash>

#include <array>

namespace tavrik {
namespace {

struct SectionText {
    HomeSection section;
    const char16_t* raw;
    const char16_t* title;
    const char16_t* symbol;
};

constexpr std::array<SectionText, 11> kSections{{
    {HomeSection::life, u"life", u"Life", u"sun.max"},
    {HomeSection::chat, u"chat", u"Chat", u"bubble.left"},
    {HomeSection::library, u"library", u"Library", u"books.vertical"},
    {HomeSection::audio, u"audio", u"Audio", u"waveform.and.mic"},
    {HomeSection::agents, u"agents", u"Agents", u"bolt"},
    {HomeSection::skills, u"skills", u"Skills", u"puzzlepiece.extension"},
    {HomeSection::rewind, u"rewind", u"Rewind", u"clock.arrow.circlepath"},
    {HomeSection::meetings, u"meetings", u"Meetings", u"waveform"},
    {HomeSection::recordings, u"recordings", u"Recordings", u"play.rectangle"},
    {HomeSection::brain, u"brain", u"Brain", u"brain"},
    {HomeSection::connections, u"connections", u"Connections", u"link"},
}};

const SectionText& entry(HomeSection section)
{
    return kSections[std::size_t(section)];
}

} // namespace

QString rawValue(HomeSection section)
{
    return QString::fromUtf16(entry(section).raw);
}

std::optional<HomeSection> homeSectionFromRaw(QStringView raw)
{
    for (const SectionText& text : kSections) {
        if (raw == QStringView(text.raw))
            return text.section;
    }
    return std::nullopt;
}

QString title(HomeSection section)
{
    return QString::fromUtf16(entry(section).title);
}

QString symbol(HomeSection section)
{
    return QString::fromUtf16(entry(section).symbol);
}

QList<HomeSection> allHomeSections()
{
    QList<HomeSection> sections;
    for (const SectionText& text : kSections)
        sections.append(text.section);
    return sections;
}

size_t qHash(HomeSection section, size_t seed) noexcept
{
    return ::qHash(QStringView(entry(section).raw), seed);
}

} // namespace tavrik
