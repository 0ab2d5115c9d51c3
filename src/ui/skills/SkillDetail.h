#pragma once

#include "skills/SkillsMarket.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

// The detail sheet of one catalogue skill: its texts, the exact SKILL.md an
// install writes, and one install-or-remove button per tool that follows the
// page's last look at the folders. The page owns the state; this part shows
// it and hands button presses back. Main thread.
class SkillDetail : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the skills market page")
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString markdown READ markdown NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    // One per tool, Claude Code first.
    Q_PROPERTY(QStringList buttonLabels READ buttonLabels NOTIFY changed)
    Q_PROPERTY(QList<int> buttonVariants READ buttonVariants NOTIFY changed)

public:
    // The order of DSButtonStyle's variants.
    enum Variant { Primary, Secondary, Quiet };
    Q_ENUM(Variant)

    SkillDetail(std::function<void(skillsmarket::Target)> toggle, std::function<void()> close, QObject* parent = nullptr);

    // The skill shown and where it is installed; none closes the sheet.
    void show(std::optional<skillsmarket::MarketSkill> skill, QSet<skillsmarket::Target> installed);
    const std::optional<skillsmarket::MarketSkill>& skill() const { return m_skill; }

    bool isOpen() const { return m_skill.has_value(); }
    QString title() const;
    QString subtitle() const; // "/find · Research", "… · Official"
    QString summary() const;
    QString markdown() const;
    QString footer() const;
    QStringList buttonLabels() const;
    QList<int> buttonVariants() const;

    // By the tool's place in the button row.
    Q_INVOKABLE void toggle(int tool);
    // Done, Escape and the sheet's own dismissal.
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    std::function<void(skillsmarket::Target)> m_toggle;
    std::function<void()> m_close;
    std::optional<skillsmarket::MarketSkill> m_skill;
    QSet<skillsmarket::Target> m_installed;
};

} // namespace tavrik
