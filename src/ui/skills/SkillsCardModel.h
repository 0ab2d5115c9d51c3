#pragma once

#include "common/Calendar.h"
#include "database/SkillRecord.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Clock;
class Database;
class SkillEditorModel;
class SkillListModel;

// The skills card: the stored skills, a build from the last hour or from
// yesterday, the editor, copying one skill and exporting all of them. Reads
// and writes only through the open store; without one every action quietly
// does nothing. Main thread; reads and builds run off it and land back
// through runOnMain. The card reloads on SkillsChanged and after its own
// builds, saves and deletions (it posts no notice for those).
class SkillsCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window that shows the card")
    Q_MOC_INCLUDE("ui/skills/SkillEditorModel.h")
    Q_MOC_INCLUDE("ui/skills/SkillListModel.h")
    Q_PROPERTY(SkillListModel* skills READ skills CONSTANT)
    Q_PROPERTY(SkillEditorModel* editor READ editor CONSTANT)
    Q_PROPERTY(bool hasSkills READ hasSkills NOTIFY hasSkillsChanged)
    Q_PROPERTY(bool building READ building NOTIFY buildingChanged)
    Q_PROPERTY(QString lastHourText READ lastHourText NOTIFY buildingChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
public:
    static inline const QString kLastHour = QStringLiteral("From the last hour");
    static inline const QString kWriting = QStringLiteral("Writing…");
    static inline const QString kNothingRecorded = QStringLiteral("Nothing recorded in that period.");
    static inline const QString kCopied = QStringLiteral("Copied");
    static inline const QString kClaudeCodeFolder = QStringLiteral(".claude/skills");
    static inline const QString kCodexFolder = QStringLiteral(".codex/skills");

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // null when storage did not open
        // Blocking, called off the main thread; nothing for an empty period.
        std::function<std::optional<SkillRecord>(Database& database, const QDateTime& start, const QDateTime& end)> build;
        std::function<void(std::function<void()>)> background; // the shared pool when empty
        Clock* clock = nullptr; // the system clock when null
        std::function<Calendar()> calendar; // Calendar::current() when empty
        // Tavrik's own clipboard copy, so it is never captured again.
        std::function<void(const QString& text)> copyText;
        QString homePath; // QDir::homePath() when empty
        QLocale locale;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
    };

    explicit SkillsCardModel(Services services, QObject* parent = nullptr);
    ~SkillsCardModel() override;

    SkillListModel* skills() const { return m_skills; }
    SkillEditorModel* editor() const { return m_editor; }
    bool hasSkills() const;
    bool building() const { return m_building; }
    QString lastHourText() const { return m_building ? kWriting : kLastHour; }
    QString status() const { return m_status; }

    // Reads the list off the main thread; a failed read empties it. The view
    // calls it when the card comes on screen.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void buildFromLastHour();
    Q_INVOKABLE void buildFromYesterday();
    // [start, end) of the two periods: the hour up to now, and the whole
    // calendar day before today (23 or 25 hours across a clock change).
    std::pair<QDateTime, QDateTime> lastHour() const;
    std::pair<QDateTime, QDateTime> yesterday() const;
    void build(const QDateTime& start, const QDateTime& end);

    // Row actions, by the row of `skills`.
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void edit(int row);
    Q_INVOKABLE void copyMarkdown(int row);
    // No confirmation; a skill never saved cannot be deleted.
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void exportToClaudeCode();
    Q_INVOKABLE void exportToCodex();

signals:
    void hasSkillsChanged();
    void buildingChanged();
    void statusChanged();

private:
    void saveEdited(SkillRecord skill);
    void exportAll(const QString& relativeFolder);
    void setBuilding(bool building);
    void setStatus(const QString& status);
    QDateTime now() const;

    Services m_services;
    SkillListModel* m_skills;
    SkillEditorModel* m_editor;
    bool m_building = false;
    QString m_status;
};

} // namespace tavrik
