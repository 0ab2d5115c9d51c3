#pragma once

#include "ui/design/InstalledApps.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

// One of the privacy page's lists of what is never captured: apps by their
// desktop-file id, website hosts, or window-title words. New entries go to the
// end and nothing is sorted; every change stores the whole list at once.
// Main thread.
class ExclusionListModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY draftChanged)
    Q_PROPERTY(QVariantList installedApps READ installedApps NOTIFY installedAppsChanged)
    Q_PROPERTY(bool wholeDisplayOnly READ wholeDisplayOnly CONSTANT)
public:
    enum class Kind { apps, sites, titles };

    using InstalledApp = tavrik::InstalledApp;

    struct Services {
        std::function<QStringList()> list;
        std::function<void(const QStringList&)> setList;
        // Apps: the installed application's name, else the id.
        std::function<QString(const QString& id)> appName{};
        // Apps: the desktop-file id of the installed application an id
        // names (by file, window class or program), nothing when none does.
        std::function<std::optional<QString>(const QString& id)> installedID{};
        // Apps: what the picker offers, read when it opens.
        std::function<QList<InstalledApp>()> installedApps{};
        // A Wayland session: only the front window is known, so an excluded
        // app's window beside it is stored with the rest of the display.
        bool wholeDisplayOnly = false;
    };

    ExclusionListModel(Kind kind, Services services, QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    bool wholeDisplayOnly() const { return m_services.wholeDisplayOnly; }
    // Each row: {value (as stored), title (as shown)}. Apps: one row per
    // application, its ids merged (a desktop-file id and its window class
    // both stored name one app), `value` one of its stored ids and `icon` the
    // desktop-file id its name and icon come from (the stored id when none).
    QVariantList rows() const;
    QString draft() const { return m_draft; }
    void setDraft(const QString& draft);
    // Sites: something besides spaces and tabs; words: two characters of it.
    bool canAdd() const;

    // Sites and words: stores the draft's entry and empties the draft; false
    // (the draft kept) when it gives nothing new.
    Q_INVOKABLE bool add();
    // Removes every entry equal to `value`; apps: every id of its application.
    Q_INVOKABLE void remove(const QString& value);
    // Apps: appends those not yet listed, in the order given.
    Q_INVOKABLE void addApps(const QStringList& ids);
    // Apps: the installed applications by name, [{id, name}], as last read
    // by loadInstalledApps; filteredApps keeps those whose name or id
    // contains `filter`, ignoring case.
    QVariantList installedApps() const { return m_installed.filtered({}); }
    Q_INVOKABLE QVariantList filteredApps(const QString& filter) const;
    Q_INVOKABLE void loadInstalledApps();

    // The list changed elsewhere.
    void refresh();

    // What a typed website becomes: its lower-case host in ACE form, without
    // scheme, "www.", port, path or query; empty when nothing is left.
    static QString normalizedSite(const QString& typed);
    // The shown form of a stored host.
    static QString displayedSite(const QString& stored);
    // Word entries: trimmed, at least two characters; empty otherwise.
    static QString normalizedWord(const QString& typed);
    // Two ids of one application when neither is installed: a short id
    // that is one piece of a dotted one after its reverse-domain prefix
    // ("seahorse" and "org.gnome.seahorse.Application"), letter case ignored.
    static bool namesSameApp(const QString& a, const QString& b);

signals:
    void rowsChanged();
    void draftChanged();
    void installedAppsChanged();

private:
    QStringList list() const;
    // The stored app ids, one list per application, in the order stored.
    QList<QStringList> appGroups(const QStringList& ids) const;
    void store(const QStringList& list);

    Kind m_kind;
    Services m_services;
    QString m_draft;
    InstalledAppList m_installed;
};

} // namespace tavrik
