#pragma once

#include "database/SearchHit.h"
#include "ui/search/ListRowsModel.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

struct SearchResultsRow {
    QString section;
    SearchHit hit;

    bool operator==(const SearchResultsRow&) const = default;
};

// The search results as one flat list for the panel's list view: each row is
// a hit, its day title the section it is shown under. A new list never resets
// the view: past the unchanged head and tail, the rows both lists have change
// in place and only the surplus is inserted or removed (a forgotten row is one
// removal), so a new search rebinds the delegates on screen instead of making
// them again. Single rows change in place (pin, note).
class SearchResultsModel : public ListRowsModel<SearchResultsRow> {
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

    using Row = SearchResultsRow;

    using ListRowsModel::ListRowsModel;

    void setTimeText(std::function<QString(const QDateTime&)> format) { m_timeText = std::move(format); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The section row `row` is shown under ("" outside the list): a repeated
    // row asks it of the row before it to know whether it opens a day.
    Q_INVOKABLE QString sectionAt(int row) const;

    void setRows(QList<Row> rows);
    // Re-reads the rows of hit `id` from `hits` of the same list (pin, note).
    void refresh(std::int64_t id, const SearchHit& hit);
    int rowOf(std::int64_t id) const;

    static QString kindOf(const SearchHit& hit);

signals:
    void countChanged();

private:
    std::function<QString(const QDateTime&)> m_timeText;
};

} // namespace tavrik
