#pragma once

#include "database/TimelineEntry.h"
#include "ui/settings/ReportCardServices.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// The "Retention" card: how many days text and pictures are kept. Choosing
// stores the setting and nothing else; deleting is the retention run's.
class RetentionCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(int days READ days WRITE setDays NOTIFY daysChanged)
public:
    struct Services {
        std::function<int()> days;
        std::function<void(int)> setDays;
    };

    explicit RetentionCardModel(Services services, QObject* parent = nullptr);

    int days() const { return m_services.days ? m_services.days() : 30; }
    void setDays(int days);
    void refresh() { emit daysChanged(); }

signals:
    void daysChanged();

private:
    Services m_services;
};

// The "Keep less for some apps" card: shorter windows for chosen apps' text.
// Rows follow the stored map in app-id order; the add menu offers the apps
// the store has seen, read once per showing off the main thread.
class PerAppRetentionCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList apps READ apps NOTIFY appsChanged)
    Q_PROPERTY(QString chosen READ chosen WRITE choose NOTIFY chosenChanged)
    Q_PROPERTY(QString chosenTitle READ chosenTitle NOTIFY chosenChanged)
    Q_PROPERTY(int days READ days WRITE setDays NOTIFY daysChanged)
public:
    struct Services : ReportCardServices {
        std::function<QMap<QString, int>()> daysByApp;
        std::function<void(const QMap<QString, int>&)> setDaysByApp;
        // The app's display name by its id.
        std::function<QString(const QString& id)> appName;
    };

    explicit PerAppRetentionCardModel(Services services, QObject* parent = nullptr);

    // Each row: {id, title, trailing} ("1 day", "3 days").
    QVariantList rows() const;
    // The add menu: [{id, name}] as the store named them, newest first.
    QVariantList apps() const;
    QString chosen() const { return m_chosen; }
    void choose(const QString& id);
    QString chosenTitle() const;
    int days() const { return m_days; }
    void setDays(int days);

    // Stores the chosen app's window (replacing its old one) and clears the choice.
    Q_INVOKABLE void add();
    Q_INVOKABLE void remove(const QString& id);
    Q_INVOKABLE void loadApps();
    void refresh() { emit rowsChanged(); }

    static QString daysText(int days);

signals:
    void rowsChanged();
    void appsChanged();
    void chosenChanged();
    void daysChanged();

private:
    QMap<QString, int> daysByApp() const { return m_services.daysByApp ? m_services.daysByApp() : QMap<QString, int>(); }

    Services m_services;
    QList<AppEntry> m_apps;
    QString m_chosen;
    int m_days = 7;
    int m_loadNumber = 0;
};

} // namespace tavrik
