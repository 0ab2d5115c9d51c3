// Which main-display frames a half-hour card shows: an even spread over the
// captures that have a frame, other displays and frameless rows never taken,
// and a row gone between the two reads skipped rather than failing the card.
#include "DatabaseFixture.h"
#include "database/LibraryStore.h"

#include <sqlite3.h>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

class LibraryFramesTest : public test::DatabaseFixture {
protected:
    // `count` main-display captures with frames, one a second from `from`;
    // between each pair a frameless one and one of display 1, plus main-display
    // frames just outside [from, from + 30 min). Returns the first ones' ids.
    QList<std::int64_t> fill(const QDateTime& from, int count)
    {
        frame(from.addSecs(-1), 0);
        frame(from.addSecs(1800), 0);
        QList<std::int64_t> ids;
        for (int i = 0; i < count; ++i) {
            ids.append(frame(from.addSecs(i), 0));
            insert(captureAt(from.addSecs(i).addMSecs(300), u"no frame"_s));
            frame(from.addSecs(i).addMSecs(600), 1);
        }
        return ids;
    }

    std::int64_t frame(const QDateTime& when, int display)
    {
        CaptureRecord record = captureAt(when, u"text"_s, u"org.gnome.Terminal"_s, u"Terminal"_s);
        record.segmentID = 40 + display;
        record.frameTime = double(when.time().second());
        record.displayID = display;
        return insert(record);
    }

    static QList<std::int64_t> idsOf(const QList<TimelineEntry>& entries)
    {
        QList<std::int64_t> ids;
        for (const TimelineEntry& entry : entries)
            ids.append(entry.id);
        return ids;
    }
};

TEST_F(LibraryFramesTest, SpreadsFourOverTheMainDisplaysFrames)
{
    const std::pair<int, QList<int>> cases[] = {
        {0, {}}, {1, {0}}, {3, {0, 1, 2}}, {7, {0, 1, 2, 3}}, {8, {1, 3, 5, 7}}, {100, {12, 37, 62, 87}},
    };
    int window = 0;
    for (const auto& [count, positions] : cases) {
        SCOPED_TRACE(count);
        const QDateTime from = at(60 * window++);
        const QList<std::int64_t> ids = fill(from, count);
        QList<std::int64_t> expected;
        for (const int position : positions)
            expected.append(ids[position]);
        EXPECT_EQ(idsOf(db().library().blockFrames(from, from.addSecs(1800), 4)), expected);
    }
}

TEST_F(LibraryFramesTest, EntriesCarryTheCapturesFrame)
{
    const QList<std::int64_t> ids = fill(at(0), 2);
    const QList<TimelineEntry> entries = db().library().blockFrames(at(0), at(30), 4);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].id, ids[1]);
    EXPECT_EQ(entries[1].capturedAt, at(0).addSecs(1));
    EXPECT_EQ(entries[1].appName, u"Terminal"_s);
    EXPECT_EQ(entries[1].windowTitle, u"Terminal"_s);
    EXPECT_EQ(entries[1].frame, (FrameRef{40, 1.0}));
}

// The reader that lists the ids deletes one chosen row the moment its list is
// complete, as a retention pass on another thread could.
struct DeleteAfterListing {
    Database* db = nullptr;
    std::int64_t victim = 0;
    bool done = false;

    static int traced(unsigned, void* context, void* statement, void*)
    {
        auto* self = static_cast<DeleteAfterListing*>(context);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (!self->done && sql && std::string_view(sql).starts_with("SELECT id FROM capture WHERE segmentID")) {
            self->done = true;
            self->db->write([&](Connection& writer) { writer.execute("DELETE FROM capture WHERE id = ?", self->victim); });
        }
        return 0;
    }
};

TEST_F(LibraryFramesTest, RowDeletedAfterListingIsSkipped)
{
    const QList<std::int64_t> ids = fill(at(0), 8);
    DeleteAfterListing hook{&db(), ids[3]};
    // The pool hands the most recently returned reader out again, so the hook
    // sits on the connection blockFrames reads with.
    db().read([&](Connection& reader) { sqlite3_trace_v2(reader.handle(), SQLITE_TRACE_PROFILE, &DeleteAfterListing::traced, &hook); });

    const QList<TimelineEntry> entries = db().library().blockFrames(at(0), at(30), 4);

    db().read([](Connection& reader) { sqlite3_trace_v2(reader.handle(), 0, nullptr, nullptr); });
    ASSERT_TRUE(hook.done);
    EXPECT_EQ(idsOf(entries), (QList<std::int64_t>{ids[1], ids[5], ids[7]}));
}

} // namespace
