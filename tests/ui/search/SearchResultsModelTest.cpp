// The results list as a view sees it: a view that only follows the model's
// signals must end up showing every new list exactly, and a new list never
// resets the view nor removes and inserts again a row that could change in
// place.
#include "ui/search/SearchResultsModel.h"

#include <QMap>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using Row = SearchResultsModel::Row;
using Cells = QMap<int, QVariant>;

Row row(std::int64_t id, const QString& section, const QString& snippet = QStringLiteral("text"))
{
    SearchHit hit;
    hit.id = id;
    hit.capturedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc()).addSecs(id * 60);
    hit.appName = QStringLiteral("App %1").arg(id);
    hit.bundleID = QStringLiteral("org.app%1").arg(id);
    hit.windowTitle = QStringLiteral("Window %1").arg(id);
    hit.snippet = snippet;
    return {section, hit};
}

Cells cells(const SearchResultsModel& model, int at)
{
    Cells out;
    for (const int role : model.roleNames().keys())
        out.insert(role, model.data(model.index(at), role));
    return out;
}

// Whether row `at` opens a day, as a delegate works it out from the row before.
bool opensDay(const SearchResultsModel& model, int at)
{
    return at == 0 || model.data(model.index(at), SearchResultsModel::SectionRole).toString() != model.sectionAt(at - 1);
}

// What a view holds after following the model's announcements. Its rows draw
// their day heading from the row before, worked out again only when the row
// is announced or its index changes (as a delegate's binding would).
struct View {
    explicit View(SearchResultsModel& model)
    {
        QObject::connect(&model, &SearchResultsModel::dataChanged, [this, &model](const QModelIndex& first, const QModelIndex& last) {
            for (int at = first.row(); at <= last.row(); ++at) {
                shown[at] = cells(model, at);
                opens[at] = opensDay(model, at);
            }
        });
        QObject::connect(&model, &SearchResultsModel::rowsInserted, [this, &model](const QModelIndex&, int first, int last) {
            for (int at = first; at <= last; ++at) {
                shown.insert(at, cells(model, at));
                opens.insert(at, false);
            }
            for (int at = first; at < opens.size(); ++at)
                opens[at] = opensDay(model, at);
            inserted += last - first + 1;
        });
        QObject::connect(&model, &SearchResultsModel::rowsRemoved, [this, &model](const QModelIndex&, int first, int last) {
            shown.remove(first, last - first + 1);
            opens.remove(first, last - first + 1);
            for (int at = first; at < opens.size(); ++at)
                opens[at] = opensDay(model, at);
            removed += last - first + 1;
        });
        QObject::connect(&model, &SearchResultsModel::rowsMoved, [this] { ++moves; });
        QObject::connect(&model, &SearchResultsModel::modelReset, [this] { ++resets; });
    }
    QList<Cells> shown;
    QList<bool> opens;
    int inserted = 0;
    int removed = 0;
    int moves = 0;
    int resets = 0;
};

TEST(SearchResultsModelTest, AViewFollowingTheSignalsShowsEachNewListWithoutResets)
{
    const QString today = QStringLiteral("Today");
    const QString yesterday = QStringLiteral("Yesterday");
    const struct {
        const char* name;
        QList<Row> rows;
    } steps[] = {
        {"first results", {row(1, today), row(2, today), row(3, yesterday)}},
        {"the same again", {row(1, today), row(2, today), row(3, yesterday)}},
        {"growing", {row(1, today), row(2, today), row(3, yesterday), row(4, yesterday), row(5, yesterday)}},
        {"a row forgotten", {row(1, today), row(3, yesterday), row(4, yesterday), row(5, yesterday)}},
        {"reordered", {row(5, yesterday), row(4, yesterday), row(1, today), row(3, yesterday)}},
        {"same ids, changed text and days",
         {row(5, today, QStringLiteral("new")), row(4, yesterday), row(1, yesterday), row(3, yesterday)}},
        {"a kept row's neighbour changes day", {row(6, yesterday), row(4, yesterday), row(1, yesterday), row(3, yesterday)}},
        {"another search, fewer rows", {row(7, today), row(8, yesterday)}},
        {"another search, more rows", {row(9, today), row(10, today), row(11, today), row(12, yesterday), row(13, yesterday)}},
        {"empty", {}},
        {"after empty", {row(2, today)}},
    };

    SearchResultsModel model;
    View view(model);
    int counts = 0;
    QObject::connect(&model, &SearchResultsModel::countChanged, [&] { ++counts; });
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = model.rowCount();
        const int countsBefore = counts;
        view.inserted = view.removed = 0;
        model.setRows(step.rows);

        EXPECT_EQ(model.rows(), step.rows);
        SearchResultsModel fresh;
        fresh.setRows(step.rows);
        QList<Cells> expected;
        for (int at = 0; at < fresh.rowCount(); ++at)
            expected.append(cells(fresh, at));
        EXPECT_EQ(view.shown, expected) << "the view shows the new list in every role";
        QList<bool> headings;
        for (int at = 0; at < fresh.rowCount(); ++at)
            headings.append(opensDay(fresh, at));
        // As vectors: Qt's list comparison hands memcmp null for two empty lists.
        EXPECT_EQ(std::vector<bool>(view.opens.cbegin(), view.opens.cend()), std::vector<bool>(headings.cbegin(), headings.cend()))
            << "and each day heading where it belongs";

        // Only the surplus comes or goes; the rest changed in place.
        EXPECT_EQ(view.inserted, std::max(0, int(step.rows.size()) - before));
        EXPECT_EQ(view.removed, std::max(0, before - int(step.rows.size())));
        EXPECT_EQ(counts - countsBefore, before != step.rows.size() ? 1 : 0);
    }
    EXPECT_EQ(view.resets, 0);
    EXPECT_EQ(view.moves, 0);

    // A forgotten row in the middle is one removal, nothing else announced.
    model.setRows({row(1, today), row(2, today), row(3, today)});
    int changed = 0;
    QObject::connect(&model, &SearchResultsModel::dataChanged, [&] { ++changed; });
    view.removed = 0;
    model.setRows({row(1, today), row(3, today)});
    EXPECT_EQ(view.removed, 1);
    EXPECT_EQ(changed, 0);
}

} // namespace
} // namespace tavrik
