#pragma once

#include "database/SkillRecord.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

// The editor sheet of the custom tools card: a working copy of one record,
// shown while `shown` holds. Field edits change only the copy; Save hands it
// over exactly as typed (nothing trimmed), Cancel hands over nothing, and
// either closes the sheet. Main thread only.
class CustomToolEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the custom tools card")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title NOTIFY shownChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY changed)
    Q_PROPERTY(int lookbackHours READ lookbackHours WRITE setLookbackHours NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QVariantList lookbackOptions READ lookbackOptions CONSTANT)

public:
    // Called with the edited copy on Save, with nothing on Cancel.
    using Done = std::function<void(std::optional<CustomToolRecord>)>;

    explicit CustomToolEditorModel(Done done, QObject* parent = nullptr);

    void open(const CustomToolRecord& tool);
    const CustomToolRecord& tool() const { return m_tool; }

    bool shown() const { return m_shown; }
    QString title() const;
    QString name() const { return m_tool.name; }
    void setName(const QString& name);
    QString description() const { return m_tool.description; }
    void setDescription(const QString& description);
    QString prompt() const { return m_tool.prompt; }
    void setPrompt(const QString& prompt);
    int lookbackHours() const { return m_tool.lookbackHours; }
    void setLookbackHours(int hours);
    // Name and prompt each hold something besides blanks and tabs.
    bool canSave() const;
    // [{value: hours, title}] for the segment picker.
    static QVariantList lookbackOptions();

    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

signals:
    void shownChanged();
    void changed();

private:
    void finish(std::optional<CustomToolRecord> result);

    Done m_done;
    CustomToolRecord m_tool;
    bool m_shown = false;
};

} // namespace tavrik
