#pragma once

#include "database/SkillRecord.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

// The editor sheet over its own copy of one skill. Only the name, the
// description and the body change; the rest is carried through. The sheet is
// shown while `open`; Save and Cancel hand the outcome to `done` and close it.
class SkillEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the skills card")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY skillChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY skillChanged)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY skillChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY skillChanged)
public:
    // The edited skill on Save, nothing on Cancel.
    using Done = std::function<void(std::optional<SkillRecord>)>;

    explicit SkillEditorModel(Done done, QObject* parent = nullptr);

    void edit(const SkillRecord& skill);
    bool isOpen() const { return m_skill.has_value(); }
    const std::optional<SkillRecord>& skill() const { return m_skill; }

    QString name() const;
    QString description() const;
    QString body() const;
    void setName(const QString& name);
    void setDescription(const QString& description);
    void setBody(const QString& body);
    // A name of only spaces and tabs cannot be saved; the name is stored as
    // typed, surrounding spaces included.
    bool canSave() const;

    Q_INVOKABLE void save();
    // Cancel, and the sheet dismissed by Escape.
    Q_INVOKABLE void cancel();

signals:
    void openChanged();
    void skillChanged();

private:
    void set(QString SkillRecord::*field, const QString& value);
    void finish(std::optional<SkillRecord> outcome);

    Done m_done;
    std::optional<SkillRecord> m_skill;
};

} // namespace tavrik
