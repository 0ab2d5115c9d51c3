#pragma once

#include "database/SearchFilter.h"
#include "database/TimelineEntry.h"
#include "ui/search/ListRowsModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrik {

// The apps the app menu offers, newest first: roles `bundleID` and `appName`.
class AppsModel : public ListRowsModel<AppEntry> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { BundleIDRole = Qt::UserRole + 1, AppNameRole };

    using ListRowsModel::ListRowsModel;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setApps(const QList<AppEntry>& apps) { replaceRows(apps); }
};

// The chips above the results: the period, the one app searched, and the
// app that was in front when the panel opened (one click filters to it).
// A change of the period or the app asks the owner to search again; the
// apps offered and the front app are handed in as the panel shows.
//
// Main thread only.
class SearchFilters : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the search view model")
    Q_PROPERTY(QString range READ rangeName WRITE setRangeName NOTIFY rangeChanged)
    Q_PROPERTY(QString appFilter READ appFilterText WRITE setAppFilterText NOTIFY appFilterChanged)
    // The filtered app's name, else its id when it is not among the apps.
    Q_PROPERTY(QString appFilterName READ appFilterName NOTIFY appFilterNameChanged)
    Q_PROPERTY(AppsModel* apps READ appsModel CONSTANT)
    Q_PROPERTY(QString frontAppName READ frontAppName NOTIFY frontAppChanged)
    Q_PROPERTY(QString frontAppBundleID READ frontAppBundleID NOTIFY frontAppChanged)
    // The filter is the front app's.
    Q_PROPERTY(bool frontAppOnly READ frontAppOnly NOTIFY appFilterNameChanged)

public:
    using QObject::QObject;

    DateRange range() const { return m_range; }
    void setRange(DateRange range);
    const std::optional<QString>& appFilter() const { return m_appFilter; }
    void setAppFilter(const std::optional<QString>& bundleID);
    const QList<AppEntry>& apps() const { return m_apps.rows(); }
    void setApps(const QList<AppEntry>& apps);
    const std::optional<AppEntry>& frontApp() const { return m_frontApp; }
    void setFrontApp(const std::optional<AppEntry>& app);

    Q_INVOKABLE void toggleFrontAppFilter();

signals:
    void rangeChanged();
    void appFilterChanged();
    void frontAppChanged();
    void appFilterNameChanged();

private:
    QString rangeName() const;
    void setRangeName(const QString& name);
    QString appFilterText() const { return m_appFilter.value_or(QString()); }
    void setAppFilterText(const QString& bundleID);
    QString appFilterName() const;
    AppsModel* appsModel() { return &m_apps; }
    QString frontAppName() const { return m_frontApp ? m_frontApp->appName : QString(); }
    QString frontAppBundleID() const { return m_frontApp ? m_frontApp->bundleID : QString(); }
    bool frontAppOnly() const { return m_appFilter && m_frontApp && *m_appFilter == m_frontApp->bundleID; }

    DateRange m_range = DateRange::all;
    std::optional<QString> m_appFilter;
    AppsModel m_apps;
    std::optional<AppEntry> m_frontApp;
};

} // namespace tavrik
