#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// The "Watch for" card of the Memory settings: the watched words and
// phrases, in the order they were added, with the field that adds one. The
// list is the setting's, read afresh on every question; the application
// hands it to the watch list service itself. Main thread.
class WatchListCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QStringList terms READ terms NOTIFY termsChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY draftChanged)
    Q_PROPERTY(bool notificationsOff READ notificationsOff NOTIFY notificationsChanged)
public:
    struct Services {
        std::function<QStringList()> terms;
        std::function<void(const QStringList&)> setTerms; // stores the whole list at once
        std::function<bool()> notifications;
    };

    explicit WatchListCardModel(Services services, QObject* parent = nullptr);

    QStringList terms() const { return m_services.terms ? m_services.terms() : QStringList(); }
    QString draft() const { return m_draft; }
    void setDraft(const QString& draft);
    // Something but spaces and tabs is typed; Add may still refuse it.
    bool canAdd() const;
    bool notificationsOff() const { return m_services.notifications && !m_services.notifications(); }

    // The draft, trimmed, goes last unless it is shorter than two characters
    // or already listed in any letter case; then the field keeps it.
    Q_INVOKABLE void add();
    // Every entry spelled exactly so, letter case included.
    Q_INVOKABLE void remove(const QString& term);

public slots:
    // The settings changed elsewhere.
    void noteSettingsChanged();

signals:
    void termsChanged();
    void draftChanged();
    void notificationsChanged();

private:
    Services m_services;
    QString m_draft;
};

} // namespace tavrik
