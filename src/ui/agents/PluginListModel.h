#pragma once

#include "agents/Plugins.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrik {

// The plugins card's list: one row per installed plugin (by folder name),
// then one per folder that cannot be loaded, with the reason. A new listing
// announces only what changed: rows gone, rows come, rows whose text or
// approval changed; a row is known by its folder name and whether it is a
// problem. Main thread only.
class PluginListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the plugins card")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum class Approval { Approved, NotApproved, Changed };
    Q_ENUM(Approval)
    enum Role { SlugRole = Qt::UserRole + 1, NameRole, SubtitleRole, ApprovalRole, BadgeRole, IsProblemRole, MessageRole };

    struct Entry {
        Plugin plugin;
        Plugins::Approval approval = Plugins::Approval::notApproved;
    };

    explicit PluginListModel(QObject* parent = nullptr);

    // The description, else the program's name, then where agents pick it.
    static QString subtitle(const Plugin& plugin);
    static QString badge(Plugins::Approval approval);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    // The plugin of a plugin row; nothing for a problem row or out of range.
    std::optional<Plugin> plugin(int row) const;

    void setListing(const QList<Entry>& plugins, const QList<std::pair<QString, QString>>& problems);

signals:
    void countChanged();

private:
    struct Row {
        bool isProblem = false;
        QString slug; // the folder name
        QString name;
        QString subtitle;
        Approval approval = Approval::NotApproved;
        QString badge;
        QString message; // a problem's reason
        std::optional<Plugin> plugin;
        bool operator==(const Row&) const = default;
    };

    QList<Row> m_rows;
};

} // namespace tavrik
