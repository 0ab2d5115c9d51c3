#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

// The preview of an imported SKILL.md: up exactly while the page holds one,
// showing its text as read; a tool's button installs it, Cancel drops it.
// Main thread.
class SkillImportPreview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the skills market page")
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString markdown READ markdown NOTIFY changed)
    // One per tool, Claude Code first; variants as SkillDetail::Variant.
    Q_PROPERTY(QStringList buttonLabels READ buttonLabels CONSTANT)
    Q_PROPERTY(QList<int> buttonVariants READ buttonVariants CONSTANT)

public:
    struct Shared {
        QString markdown; // exactly as read
        QString name; // from its front matter
        bool operator==(const Shared&) const = default;
    };

    SkillImportPreview(std::function<void(int tool)> install, QObject* parent = nullptr);

    void show(std::optional<Shared> shared);
    const std::optional<Shared>& shared() const { return m_shared; }

    bool isOpen() const { return m_shared.has_value(); }
    QString title() const; // "Install name?"
    QString markdown() const { return m_shared ? m_shared->markdown : QString(); }
    QStringList buttonLabels() const; // "Install in Claude Code", …
    QList<int> buttonVariants() const;

    // By the tool's place in the button row; the sheet closes either way.
    Q_INVOKABLE void install(int tool);
    // Cancel, Escape and the sheet's own dismissal.
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    std::function<void(int)> m_install;
    std::optional<Shared> m_shared;
};

} // namespace tavrik
