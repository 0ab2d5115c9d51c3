#pragma once

#include "database/StorageStats.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;

// The console's result as the grid shows it: the column names in row 0, then
// one row per result row. A cell shows at most the first kDisplayCut
// graphemes of its text on one line; copying uses the full texts.
class SqlResultGrid : public QAbstractTableModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the SQL console")
public:
    static constexpr int kDisplayCut = 120;
    enum Role { HeaderRole = Qt::UserRole + 1 };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setResult(const QueryResult& result);

    // The text shown for `text`: cut to kDisplayCut graphemes, line breaks
    // shown as spaces so each cell stays one line.
    static QString displayText(const QString& text);

private:
    QueryResult m_result;
};

// The read-only SQL console of the local API card: one statement typed by the
// user runs on a query-only connection off the main thread, and its first
// 500 rows show in a grid that copies as tab-separated text. A run cannot be
// cancelled; while one runs the Run button and its shortcut do nothing.
// Nothing is stored; a fresh console starts from the default statement.
// Main thread.
class SqlConsoleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the local API card")
    Q_PROPERTY(QString sql READ sql WRITE setSql NOTIFY sqlChanged)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString runText READ runText NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(bool showsGrid READ showsGrid NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(SqlResultGrid* grid READ grid CONSTANT)
public:
    static constexpr int kRowLimit = 500;
    static inline const QString kDefaultStatement =
        QStringLiteral("SELECT appName, COUNT(*) AS moments FROM capture GROUP BY appName ORDER BY moments DESC LIMIT 20");

    struct Services {
        // The open store; null while none is open.
        std::function<std::shared_ptr<Database>()> database;
        // Puts the text on the clipboard as the application's own copy.
        std::function<void(const QString& text)> copy;
        // Tests run the work inline; the shared pool when empty.
        std::function<void(std::function<void()>)> background;
    };

    explicit SqlConsoleModel(Services services, QObject* parent = nullptr);

    QString sql() const { return m_sql; }
    void setSql(const QString& sql);
    bool running() const { return m_running; }
    QString runText() const;
    bool hasResult() const { return m_result.has_value(); }
    bool showsGrid() const { return m_result && !m_result->columns.isEmpty(); }
    const std::optional<QueryResult>& result() const { return m_result; }
    // "12 rows" or "500 rows (truncated)"
    QString countText() const;
    QString error() const { return m_error; }
    SqlResultGrid* grid() const { return m_grid; }

    Q_INVOKABLE void run();
    Q_INVOKABLE void copyAsTSV();

    // The column names and the rows, tab between texts and newline between
    // lines, none after the last; texts as they are, nothing escaped.
    static QString tsv(const QueryResult& result);

signals:
    void sqlChanged();
    void changed();

private:
    Services m_services;
    QString m_sql = kDefaultStatement;
    bool m_running = false;
    std::optional<QueryResult> m_result;
    QString m_error;
    SqlResultGrid* m_grid;
};

} // namespace tavrik
