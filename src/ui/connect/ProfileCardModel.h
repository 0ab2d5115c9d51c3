#pragma once

#include "common/Clock.h"
#include "database/Records.h"
#include "ui/connect/SettingHooks.h"
#include "ui/connect/StoreCardServices.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// The "What Tavrik knows about you" card of the Memory settings: the facts
// kept about the user, newest first, a fact typed by hand, forgetting one,
// and the switch that lets digests add facts.
//
// Main thread. Reads and writes run off it; a write finishes before the list
// is read again, and every read lands.
class ProfileCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(bool learns READ learns WRITE setLearns NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList notes READ notes NOTIFY notesChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY notesChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY draftChanged)
public:
    static constexpr qsizetype kShortestFact = 6; // characters as read
    static inline const QString kTypedSource = QStringLiteral("you");

    struct Services : StoreCardServices {
        Clock* clock = &Clock::system();
        SettingHooks learnsAboutUser;
    };

    explicit ProfileCardModel(Services services, QObject* parent = nullptr);

    bool learns() const;
    void setLearns(bool on);
    // {id, text, source} per fact, newest first.
    QVariantList notes() const;
    const QList<ProfileNote>& records() const { return m_notes; }
    // The note shown while no fact is listed; empty while some are.
    QString emptyText() const;
    QString draft() const { return m_draft; }
    void setDraft(const QString& draft);
    // Six characters once spaces and tabs around them are dropped.
    bool canAdd() const;

    Q_INVOKABLE void load();
    // Stores the draft as a fact from "you" (the store skips one it holds
    // word for word) and clears the field; a short draft stays.
    Q_INVOKABLE void add();
    Q_INVOKABLE void forget(qint64 id);

public slots:
    void noteSettingsChanged();

signals:
    void settingsChanged();
    void notesChanged();
    void draftChanged();

private:
    QString trimmedDraft() const;

    Services m_services;
    QList<ProfileNote> m_notes;
    QString m_draft;
};

} // namespace tavrik
