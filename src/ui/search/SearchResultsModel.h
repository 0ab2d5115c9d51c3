#pragma once

#include "database/SearchHit.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// The search results as one flat list for the panel's list view: each row is
// a hit, its day title the section it is shown under. A new list announces
// only the stretch that differs from the shown one (a forgotten row is one
// removal), or a reset when nothing is shared; single rows change in place
// (pin, note).
class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        HitIDRole = Qt::UserRole + 1,
        SectionRole,
        KindRole, // "capture", "meeting" or "file"
        AppNameRole,
        BundleIDRole,
        WindowTitleRole,
        SnippetRole, // matched runs still marked
        CapturedAtRole,
        PinnedRole,
        NoteRole,
        UrlRole,
        RelatedRole,
        SourceRole, // "ax", "ocr" or "clipboard"
        TitleRole, // the window title, else the app name
        TimeRole, // the capture time as the rows show it
        CopiedRole, // the text came from the clipboard
    };

    struct Row {
        QString section;
        SearchHit hit;

        bool operator==(const Row&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    void setTimeText(std::function<QString(const QDateTime&)> format) { m_timeText = std::move(format); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The section row `row` is shown under ("" outside the list): a repeated
    // row asks it of the row before it to know whether it opens a day.
    Q_INVOKABLE QString sectionAt(int row) const;

    void setRows(QList<Row> rows);
    // Re-reads the rows of hit `id` from `hits` of the same list (pin, note).
    void refresh(std::int64_t id, const SearchHit& hit);
    int rowOf(std::int64_t id) const;
    const QList<Row>& rows() const { return m_rows; }

    static QString kindOf(const SearchHit& hit);

signals:
    void countChanged();

private:
    QList<Row> m_rows;
    std::function<QString(const QDateTime&)> m_timeText;
};

} // namespace tavrik
