#pragma once

#include "models/AnswerModelStatus.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// On-off settings of a card by name: each switch shows the stored value and
// writes every change straight into the setting. A switch whose setting
// cannot take effect now (what it names needs something that is missing)
// reads off, cannot be pressed and carries the reason; the setting itself is
// kept for when it can. Main thread.
class SettingSwitchesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QVariantMap values READ values NOTIFY valuesChanged)
    // name -> why it cannot take effect now; only names that cannot
    Q_PROPERTY(QVariantMap problems READ problems NOTIFY valuesChanged)
public:
    struct Services {
        std::function<bool(const QString& name)> read;
        std::function<void(const QString& name, bool on)> write;
        // Empty, or unset, when the name's setting can take effect.
        std::function<QString(const QString& name)> problem{};
    };

    SettingSwitchesModel(QStringList names, Services services, QObject* parent = nullptr);

    // name -> on: the setting, where nothing keeps it from taking effect
    QVariantMap values() const;
    QVariantMap problems() const;
    QString problem(const QString& name) const;
    Q_INVOKABLE void setValue(const QString& name, bool on);
    // A setting changed elsewhere.
    void refresh();

signals:
    void valuesChanged();

private:
    QStringList m_names;
    Services m_services;
};

// The meetings page's switches, and whether there is a microphone to record
// from. The microphone is a service of the sound server here, not a
// permission: its badge names what is missing and its button looks again.
class MeetingsSettingsModel : public SettingSwitchesModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY permissionsChanged)
    Q_PROPERTY(QString microphoneBadge READ microphoneBadge NOTIFY permissionsChanged)
    // What is missing and what to do; empty while the microphone is there.
    Q_PROPERTY(QString microphoneNote READ microphoneNote NOTIFY permissionsChanged)
    Q_PROPERTY(int preRollMinutes READ preRollMinutes CONSTANT)
    // The transcription model's rows and note (a MeetingTranscriptionModel);
    // null: the card shows none.
    Q_PROPERTY(QObject* transcription READ transcription CONSTANT)
    // Who writes the summaries, as the answer model's status says now.
    Q_PROPERTY(QString summariesDetail READ summariesDetail NOTIFY summariesDetailChanged)
public:
    struct Permissions {
        std::function<bool()> microphoneGranted;
        std::function<void()> refresh;
        std::function<void()> request;
        // Whether no sound server answers; unset: not known.
        std::function<bool()> soundServerMissing{};
    };

    static inline const QString kCheckAgain = QStringLiteral(" Then press Check again.");

    static const QStringList& switchNames();

    // `phoneRecordingsRead`: whether anything imports the phone's
    // recordings; its switch shows only then.
    MeetingsSettingsModel(Services services, Permissions permissions, int preRollMinutes, bool phoneRecordingsRead = false,
                          QObject* parent = nullptr);

    // Whether the card shows the switch of that name.
    Q_INVOKABLE bool shows(const QString& name) const;

    bool microphoneGranted() const { return m_permissions.microphoneGranted && m_permissions.microphoneGranted(); }
    QString microphoneBadge() const;
    QString microphoneNote() const;
    QObject* transcription() const { return m_transcription; }
    // Before the card is shown; the model takes `rows` as its child.
    void setTranscription(QObject* rows);
    int preRollMinutes() const { return m_preRollMinutes; }
    // Before the card is shown; none: summaries are said to be written here.
    void setAnswerModel(AnswerModelStatus* status);
    QString summariesDetail() const;

    // Each time the card comes on screen.
    Q_INVOKABLE void refreshPermissions();
    // "Check again": asks the sound server again; the badge follows the answer.
    Q_INVOKABLE void grant();

signals:
    void permissionsChanged();
    void summariesDetailChanged();

private:
    Permissions m_permissions;
    QPointer<AnswerModelStatus> m_answerModel;
    int m_preRollMinutes;
    bool m_phoneRecordingsRead;
    QObject* m_transcription = nullptr; // child
};

// The copied-text card's switch, and whether this desktop lets copied text
// be read at all: a Wayland compositor without a data-control protocol
// (GNOME's) keeps the clipboard from every app not in front.
class ClipboardSettingsModel : public SettingSwitchesModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(bool desktopSharesClipboard READ desktopSharesClipboard CONSTANT)
public:
    ClipboardSettingsModel(Services services, bool desktopSharesClipboard = true, QObject* parent = nullptr);

    bool desktopSharesClipboard() const { return m_desktopSharesClipboard; }

private:
    bool m_desktopSharesClipboard;
};

} // namespace tavrik
