#include "DatabaseFixture.h"
#include "database/RecordingStore.h"

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

class RecordingsTest : public test::DatabaseFixture {
protected:
    RecordingRecord recording(const QString& title, const QDateTime& createdAt)
    {
        RecordingRecord record;
        record.title = title;
        record.path = u"/rec/"_s + title + u".mov"_s;
        record.duration = 12.5;
        record.bytes = 4096;
        record.createdAt = createdAt;
        return record;
    }
    SharedLinkRecord link(const QString& slug, const QDateTime& createdAt, std::optional<std::int64_t> meetingID)
    {
        return SharedLinkRecord{slug,
                                meetingID ? SharedLinkRecord::Kind::meeting : SharedLinkRecord::Kind::video,
                                u"Title "_s + slug,
                                u"https://share.example/"_s + slug,
                                QString(),
                                meetingID,
                                createdAt};
    }
};

TEST_F(RecordingsTest, InsertReadUpdateDelete)
{
    const RecordingRecord stored = db().recordings().insertRecording(recording(u"demo"_s, at(0).addMSecs(250)));
    ASSERT_TRUE(stored.id);
    EXPECT_EQ(db().recordings().recording(*stored.id), stored);

    db().recordings().updateRecording(*stored.id, u"renamed"_s, std::nullopt);
    db().recordings().updateRecording(*stored.id, std::nullopt, RecordingStore::SlugChange{u"abc123"_s});
    RecordingRecord read = *db().recordings().recording(*stored.id);
    EXPECT_EQ(read.title, u"renamed"_s);
    EXPECT_EQ(read.slug, u"abc123"_s);

    db().recordings().updateRecording(*stored.id, u"again"_s, std::nullopt); // slug left alone
    EXPECT_EQ(db().recordings().recording(*stored.id)->slug, u"abc123"_s);
    db().recordings().updateRecording(*stored.id, std::nullopt, RecordingStore::SlugChange{std::nullopt});
    read = *db().recordings().recording(*stored.id);
    EXPECT_EQ(read.slug, std::nullopt);
    EXPECT_EQ(read.title, u"again"_s);
    db().recordings().updateRecording(*stored.id + 50, u"x"_s, std::nullopt); // no row: no error

    EXPECT_EQ(db().recordings().deleteRecording(*stored.id + 50), std::nullopt);
    EXPECT_EQ(db().recordings().deleteRecording(*stored.id), u"/rec/demo.mov"_s);
    EXPECT_FALSE(db().recordings().recording(*stored.id));
}

TEST_F(RecordingsTest, ListsAreNewestFirst)
{
    db().recordings().insertRecording(recording(u"old"_s, at(0)));
    db().recordings().insertRecording(recording(u"new"_s, at(10)));
    EXPECT_EQ(db().recordings().recordings().front().title, u"new"_s);

    db().recordings().saveSharedLink(link(u"a"_s, at(0), std::nullopt));
    db().recordings().saveSharedLink(link(u"b"_s, at(5), std::nullopt));
    EXPECT_EQ(db().recordings().allSharedLinks().front().slug, u"b"_s);
}

TEST_F(RecordingsTest, SharedLinksAreKeyedBySlug)
{
    const std::int64_t meeting = insertMeeting(u"m"_s, at(0));
    db().recordings().saveSharedLink(link(u"s1"_s, at(0), meeting));
    SharedLinkRecord changed = link(u"s1"_s, at(1), meeting);
    changed.title = u"Second"_s;
    db().recordings().saveSharedLink(changed);
    EXPECT_EQ(db().recordings().allSharedLinks(), QList<SharedLinkRecord>{changed});

    db().recordings().saveSharedLink(link(u"s2"_s, at(2), meeting));
    EXPECT_EQ(db().recordings().latestSharedLink(meeting)->slug, u"s2"_s);
    EXPECT_FALSE(db().recordings().latestSharedLink(meeting + 1));

    EXPECT_TRUE(db().recordings().deleteSharedLink(u"s2"_s));
    EXPECT_FALSE(db().recordings().deleteSharedLink(u"s2"_s));

    // An unknown kind makes the whole read fail.
    db().write([](Connection& writer) {
        writer.execute("INSERT INTO sharedLink (slug, kind, url, deleteToken, createdAt) "
                       "VALUES ('bad', 'podcast', 'u', '', '2025-01-01 00:00:00.000')");
    });
    EXPECT_THROW(db().recordings().allSharedLinks(), DatabaseError);
}

} // namespace
