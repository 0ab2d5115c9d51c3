#include "ui/skills/SkillsCardModel.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/SkillStore.h"
#include "skills/Skills.h"
#include "skills/SkillsChanged.h"
#include "ui/skills/SkillEditorModel.h"
#include "ui/skills/SkillListModel.h"

#include <QDir>
#include <QPointer>

namespace tavrik {

SkillsCardModel::SkillsCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_skills(new SkillListModel(m_services.locale, m_services.timeZone, this))
    , m_editor(new SkillEditorModel(
          [this](std::optional<SkillRecord> edited) {
              if (edited)
                  saveEdited(std::move(*edited));
          },
          this))
{
    connect(m_skills, &QAbstractItemModel::modelReset, this, &SkillsCardModel::hasSkillsChanged);
    connect(&SkillsChanged::shared(), &SkillsChanged::changed, this, &SkillsCardModel::reload);
}

SkillsCardModel::~SkillsCardModel() = default;

bool SkillsCardModel::hasSkills() const
{
    return m_skills->rowCount() > 0;
}

void SkillsCardModel::reload()
{
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    runInBackground(m_services.background, [self = QPointer(this), database] {
        QList<SkillRecord> skills;
        try {
            skills = database->skills().skills();
        } catch (const std::exception& e) {
            qCWarning(lcStorage, "The skills could not be read: %s", e.what());
        }
        // Overlapping reloads are not ordered: the last to land wins.
        runOnMain(self, [self, skills = std::move(skills)]() mutable { self->m_skills->setSkills(std::move(skills)); });
    });
}

QDateTime SkillsCardModel::now() const
{
    return (m_services.clock ? *m_services.clock : Clock::system()).now();
}

std::pair<QDateTime, QDateTime> SkillsCardModel::lastHour() const
{
    const QDateTime end = now();
    return {end.addSecs(-3600), end};
}

std::pair<QDateTime, QDateTime> SkillsCardModel::yesterday() const
{
    const Calendar calendar = m_services.calendar ? m_services.calendar() : Calendar::current();
    const QDate today = calendar.dateOf(now());
    return {calendar.startOfDay(today.addDays(-1)), calendar.startOfDay(today)};
}

void SkillsCardModel::buildFromLastHour()
{
    const auto [start, end] = lastHour();
    build(start, end);
}

void SkillsCardModel::buildFromYesterday()
{
    const auto [start, end] = yesterday();
    build(start, end);
}

void SkillsCardModel::build(const QDateTime& start, const QDateTime& end)
{
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database || !m_services.build || m_building)
        return;
    setBuilding(true);
    setStatus({});
    runInBackground(m_services.background, [self = QPointer(this), database, build = m_services.build, start, end] {
        std::optional<SkillRecord> skill;
        try {
            skill = build(*database, start, end);
        } catch (const std::exception& e) {
            qCWarning(lcStorage, "The skill could not be written: %s", e.what());
        }
        runOnMain(self, [self, database, skill = std::move(skill)] {
            if (!skill) {
                self->setStatus(kNothingRecorded);
            } else {
                try {
                    database->skills().saveSkill(*skill);
                } catch (const std::exception& e) {
                    qCWarning(lcStorage, "The skill could not be stored: %s", e.what());
                }
                self->setStatus({});
            }
            self->setBuilding(false);
            self->reload();
        });
    });
}

void SkillsCardModel::toggle(int row)
{
    m_skills->toggle(row);
}

void SkillsCardModel::edit(int row)
{
    if (const SkillRecord* skill = m_skills->at(row))
        m_editor->edit(*skill);
}

void SkillsCardModel::saveEdited(SkillRecord skill)
{
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    skill.updatedAt = now();
    try {
        database->skills().saveSkill(std::move(skill));
    } catch (const std::exception& e) {
        qCWarning(lcStorage, "The skill could not be saved: %s", e.what());
    }
    reload();
}

void SkillsCardModel::copyMarkdown(int row)
{
    const SkillRecord* skill = m_skills->at(row);
    if (!skill)
        return;
    if (m_services.copyText)
        m_services.copyText(skills::markdown(*skill, m_services.locale, m_services.timeZone));
    setStatus(kCopied);
}

void SkillsCardModel::remove(int row)
{
    const SkillRecord* skill = m_skills->at(row);
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database || !skill || !skill->id)
        return;
    try {
        database->skills().deleteSkill(*skill->id);
    } catch (const std::exception& e) {
        qCWarning(lcStorage, "The skill could not be deleted: %s", e.what());
    }
    reload();
}

void SkillsCardModel::exportToClaudeCode()
{
    exportAll(kClaudeCodeFolder);
}

void SkillsCardModel::exportToCodex()
{
    exportAll(kCodexFolder);
}

void SkillsCardModel::exportAll(const QString& relativeFolder)
{
    const QString home = m_services.homePath.isEmpty() ? QDir::homePath() : m_services.homePath;
    setStatus(skills::exportAll(m_skills->skills(), home, relativeFolder, m_services.locale, m_services.timeZone).message);
}

void SkillsCardModel::setBuilding(bool building)
{
    if (m_building == building)
        return;
    m_building = building;
    emit buildingChanged();
}

void SkillsCardModel::setStatus(const QString& status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

} // namespace tavrik
