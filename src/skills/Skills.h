#pragma once

#include "common/UserFacingError.h"
#include "database/SkillRecord.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace tavrik {

// The user's own skills as the coding tools read them: one Markdown text
// (front matter, title, body, closing line) in a folder named by the slug.
namespace skills {

// The folded name, hyphen-joined, at most 48 characters; "skill-" and the id
// (0 when never saved) when the name has no letter or number.
QString slug(const SkillRecord& skill);

// The Markdown text; its front matter names the skill by `slug`.
QString markdown(const SkillRecord& skill, const QString& slug, const QLocale& locale = QLocale(),
                 const QTimeZone& timeZone = QTimeZone::systemTimeZone());
inline QString markdown(const SkillRecord& skill, const QLocale& locale = QLocale(),
                        const QTimeZone& timeZone = QTimeZone::systemTimeZone())
{
    return markdown(skill, slug(skill), locale, timeZone);
}

// A skill folder or file that could not be written.
class SkillFileError : public SentenceError {
public:
    using SentenceError::SentenceError;
};

// Writes `folder`/`slug`/SKILL.md whole, replacing what was there (missing
// folders made 0700, the file 0600); the written file's path.
QString writeSkillFile(const QString& folder, const QString& slug, const QString& markdown);

// The slug each skill of one export writes to, in the order given and unique
// among them: the oldest (by createdAt) keeps its slug; a later one whose slug
// is taken (by a slug or by a name given here) gets "-" and its id, then "-2",
// "-3", ... when that is taken too. So no skill of the export overwrites
// another, and editing one skill moves no other to a different folder.
QList<QString> exportSlugs(const QList<SkillRecord>& skills);

struct ExportResult {
    int written = 0;
    QString message; // "3 skills written to ~/.claude/skills"
};

// Every skill, in the order given, into `home`/`relativeFolder`; a skill
// whose write fails is skipped. The message shows the home folder as "~".
ExportResult exportAll(const QList<SkillRecord>& skills, const QString& home, const QString& relativeFolder,
                       const QLocale& locale = QLocale(), const QTimeZone& timeZone = QTimeZone::systemTimeZone());

} // namespace skills
} // namespace tavrik
