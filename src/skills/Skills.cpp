#include "skills/Skills.h"

#include "common/CountText.h"
#include "common/DateText.h"
#include "common/Text.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace tavrik::skills {
namespace {

constexpr qsizetype kSlugCharacters = 48;

void makeFolder(const QString& path)
{
    QDir folder(path);
    if (folder.exists())
        return;
    // Made one level at a time so each new folder gets owner-only access.
    const QString parent = QFileInfo(folder.absolutePath()).path();
    if (parent != folder.absolutePath())
        makeFolder(parent);
    if (!QDir().mkdir(folder.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) && !folder.exists())
        throw SkillFileError(QStringLiteral("Could not make the folder %1.").arg(QDir::toNativeSeparators(folder.absolutePath())));
}

} // namespace

QString slug(const SkillRecord& skill)
{
    const QString words = identifierWords(skill.name, u'-', kSlugCharacters);
    return words.isEmpty() ? QStringLiteral("skill-") + QString::number(skill.id.value_or(0)) : words;
}

QString markdown(const SkillRecord& skill, const QString& slug, const QLocale& locale, const QTimeZone& timeZone)
{
    QString description = skill.description;
    description.replace(u'\n', u' ');
    description.replace(u'"', u'\'');
    return QStringLiteral("---\nname: ") + slug + QStringLiteral("\ndescription: \"") + description + QStringLiteral("\"\n---\n\n# ")
        + skill.name + QStringLiteral("\n\n") + skill.body + QStringLiteral("\n\n_Written by Tavrik from work between ")
        + abbreviatedDateTimeText(skill.sourceStart, locale, timeZone) + QStringLiteral(" and ")
        + abbreviatedDateTimeText(skill.sourceEnd, locale, timeZone) + QStringLiteral(". Apps: ") + skill.apps + QStringLiteral("._");
}

QString writeSkillFile(const QString& folder, const QString& slug, const QString& markdown)
{
    const QString directory = QDir(folder).filePath(slug);
    makeFolder(directory);
    const QString path = QDir(directory).filePath(QStringLiteral("SKILL.md"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || file.write(markdown.toUtf8()) < 0
        || !file.commit())
        throw SkillFileError(QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return path;
}

QList<QString> exportSlugs(const QList<SkillRecord>& skills)
{
    QList<qsizetype> oldestFirst(skills.size());
    std::iota(oldestFirst.begin(), oldestFirst.end(), 0);
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(), [&skills](qsizetype a, qsizetype b) {
        const SkillRecord& first = skills[a];
        const SkillRecord& second = skills[b];
        if (first.createdAt != second.createdAt)
            return first.createdAt < second.createdAt;
        return first.id.value_or(0) < second.id.value_or(0);
    });
    QList<QString> slugs(skills.size());
    QSet<QString> taken;
    for (const qsizetype index : oldestFirst)
        slugs[index] = claimUniqueName(taken, slug(skills[index]), u'-', skills[index].id.value_or(0));
    return slugs;
}

ExportResult exportAll(const QList<SkillRecord>& skills, const QString& home, const QString& relativeFolder, const QLocale& locale,
                       const QTimeZone& timeZone)
{
    const QString folder = QDir(home).filePath(relativeFolder);
    const QList<QString> slugs = exportSlugs(skills);
    ExportResult result;
    for (qsizetype i = 0; i < skills.size(); ++i) {
        try {
            writeSkillFile(folder, slugs[i], markdown(skills[i], slugs[i], locale, timeZone));
            ++result.written;
        } catch (const SkillFileError&) {
        }
    }
    QString shown = folder;
    shown.replace(QDir(home).absolutePath(), QStringLiteral("~"));
    result.message = countText(result.written, QStringLiteral("skill"), QStringLiteral("skills")) + QStringLiteral(" written to ") + shown;
    return result;
}

} // namespace tavrik::skills
