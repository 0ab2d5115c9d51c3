#pragma once

#include "skills/Skills.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrik {

// Ready-made skills for the coding tools, each teaching the tool to answer
// from the memory through the MCP server. Nothing records what is installed:
// the tools' skills folders are the only state, so ask `isInstalled` again.
namespace skillsmarket {

// The tool that receives a skill; `targetName` is also its display name.
enum class Target { claude, codex };
inline constexpr Target kTargets[] = {Target::claude, Target::codex};
QString targetName(Target target); // "Claude Code", "Codex"

struct MarketSkill {
    enum class Category { daily, meetings, writing, research, dev };

    QString id; // names the folder ("tavrik-" + id) and the marker line
    QString name;
    QString command; // not always "/" + id
    Category category = Category::daily;
    QString summary;
    bool official = false;
    QString body;

    // The SKILL.md text `install` writes; the detail sheet shows the same.
    QString markdown() const;

    bool operator==(const MarketSkill&) const = default;
};

inline constexpr MarketSkill::Category kCategories[] = {
    MarketSkill::Category::daily, MarketSkill::Category::meetings, MarketSkill::Category::writing,
    MarketSkill::Category::research, MarketSkill::Category::dev};
QString categoryName(MarketSkill::Category category); // "Daily", … , "Dev"
std::optional<MarketSkill::Category> categoryNamed(const QString& name);

// The 15 market skills in their fixed order, built once.
const QList<MarketSkill>& catalogue();

// The gallery's submission page (the TAVRIK_GALLERY_URL build setting plus
// its submission path); empty when the build names no gallery.
QString galleryURL();

// The target's skills folder: `root` when given, else ~/.claude/skills or
// ~/.codex/skills.
QString skillsFolder(Target target, const QString& root = {});

// Whether anything exists at the skill's SKILL.md path (its content unread).
bool isInstalled(const MarketSkill& skill, Target target, const QString& root = {});

// Writes the skill's SKILL.md whole into "tavrik-" + id, replacing whatever
// SKILL.md was there; other files in the folder stay. Throws SkillFileError.
void install(const MarketSkill& skill, Target target, const QString& root = {});

// Removes the skill's whole folder when its SKILL.md holds the market's
// marker; an unreadable or foreign file removes nothing. Never follows a
// link. Whether anything was removed; throws SkillFileError when a removal
// fails half way.
bool remove(const MarketSkill& skill, Target target, const QString& root = {});

// The name a SKILL.md's front matter declares (letters, numbers, "-" or "_"),
// or none when the text is not a skill.
std::optional<QString> frontMatter(const QString& text);

// The text given when an imported file is not a skill.
class NotASkillError : public skills::SkillFileError {
public:
    NotASkillError();
};

// Writes an imported text unchanged into the folder its front-matter name
// gives and returns that name. Throws NotASkillError (nothing written) or
// SkillFileError.
QString installFile(const QString& text, Target target, const QString& root = {});

} // namespace skillsmarket
} // namespace tavrik
