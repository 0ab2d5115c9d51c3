// The heard-lines query behind the page of everything heard: its statement
// and pattern, then its filters and decoding on a real store.
#include "DatabaseFixture.h"
#include "database/MeetingStore.h"

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kBase = u"SELECT t.id, t.meetingID, t.at, t.endAt, t.speaker, t.text, m.title, m.speakerNames\n"
                      u"FROM transcript t JOIN meeting m ON m.id = t.meetingID WHERE 1 = 1"_s;

TEST(HeardLinesQueryTest, StatementAndPatternFollowTheFilters)
{
    const QDateTime since = QDateTime(QDate(2025, 3, 10), QTime(0, 0), Qt::UTC);
    struct Case {
        std::optional<QDateTime> since;
        std::optional<QString> speaker;
        QString matching;
        QString tail; // after the base text
        std::optional<QString> pattern;
    };
    const Case cases[] = {
        {{}, {}, u""_s, u" ORDER BY t.at DESC LIMIT ?"_s, {}},
        {since, {}, u""_s, u" AND t.at >= ? ORDER BY t.at DESC LIMIT ?"_s, {}},
        {{}, u"you"_s, u""_s, u" AND t.speaker = 'you' ORDER BY t.at DESC LIMIT ?"_s, {}},
        {{}, u"others"_s, u""_s, u" AND t.speaker != 'you' ORDER BY t.at DESC LIMIT ?"_s, {}},
        // Only the two labels filter, and never as an argument.
        {{}, u"You"_s, u""_s, u" ORDER BY t.at DESC LIMIT ?"_s, {}},
        {{}, u"others-1"_s, u""_s, u" ORDER BY t.at DESC LIMIT ?"_s, {}},
        {{}, {}, u"   \t "_s, u" ORDER BY t.at DESC LIMIT ?"_s, {}},
        {{}, {}, u"  50%_off\\ "_s, u" AND t.text LIKE ? ESCAPE '\\' ORDER BY t.at DESC LIMIT ?"_s, u"%50\\%\\_off\\\\%"_s},
        // Line breaks are not trimmed.
        {{}, {}, u"\nprice\t"_s, u" AND t.text LIKE ? ESCAPE '\\' ORDER BY t.at DESC LIMIT ?"_s, u"%\nprice%"_s},
        {since, u"others"_s, u"budget"_s, u" AND t.at >= ? AND t.speaker != 'you' AND t.text LIKE ? ESCAPE '\\' ORDER BY t.at DESC LIMIT ?"_s,
         u"%budget%"_s},
    };
    for (const Case& c : cases) {
        const HeardLinesQuery query = MeetingStore::heardLinesQuery(c.since, c.speaker, c.matching, 600);
        SCOPED_TRACE(c.tail.toStdString());
        EXPECT_EQ(query.sql, kBase + c.tail);
        EXPECT_EQ(query.since, c.since);
        EXPECT_EQ(query.pattern, c.pattern);
        EXPECT_EQ(query.limit, 600);
    }
}

class HeardLinesTest : public test::DatabaseFixture {
protected:
    std::int64_t meeting(const QString& title, const std::optional<QString>& names)
    {
        const std::int64_t id = insertMeeting(title, at(0));
        db().write([&](Connection& writer) { writer.execute("UPDATE meeting SET speakerNames = ? WHERE id = ?", names, id); });
        return id;
    }

    QStringList texts(const std::optional<QDateTime>& since, const std::optional<QString>& speaker, const QString& matching,
                      std::int64_t limit = 600)
    {
        QStringList shown;
        for (const HeardLine& line : db().meetings().heardLines(since, speaker, matching, limit))
            shown << line.text;
        return shown;
    }
};

TEST_F(HeardLinesTest, FiltersBySpeakerPeriodAndWordsNewestFirst)
{
    const std::int64_t a = meeting(u"Planning"_s, u"{\"others-1\":\"Maria\"}"_s);
    const std::int64_t b = meeting(u""_s, {});
    insertLine(a, at(1), u"you"_s, u"Fifty percent: 50% OFF"_s);
    insertLine(a, at(2), u"others-1"_s, u"the file_name is C:\\temp"_s);
    insertLine(b, at(3), u"others"_s, u"nothing special"_s);
    insertLine(b, at(4), u"Jonas"_s, u"a named voice"_s);
    insertLine(b, at(5), u"you"_s, u"500 off"_s);

    EXPECT_EQ(texts({}, {}, u""_s),
              (QStringList{u"500 off"_s, u"a named voice"_s, u"nothing special"_s, u"the file_name is C:\\temp"_s, u"Fifty percent: 50% OFF"_s}));
    EXPECT_EQ(texts({}, u"you"_s, u""_s), (QStringList{u"500 off"_s, u"Fifty percent: 50% OFF"_s}));
    EXPECT_EQ(texts({}, u"others"_s, u""_s), (QStringList{u"a named voice"_s, u"nothing special"_s, u"the file_name is C:\\temp"_s}));
    EXPECT_EQ(texts(at(3), {}, u""_s), (QStringList{u"500 off"_s, u"a named voice"_s, u"nothing special"_s})) << "from `since` on, inclusive";
    EXPECT_EQ(texts({}, {}, u""_s, 2), (QStringList{u"500 off"_s, u"a named voice"_s}));

    // Words match literally, ASCII letters in any case.
    EXPECT_EQ(texts({}, {}, u"50%"_s), QStringList{u"Fifty percent: 50% OFF"_s}) << "% is no wildcard";
    EXPECT_EQ(texts({}, {}, u" 50% off "_s), QStringList{u"Fifty percent: 50% OFF"_s});
    EXPECT_EQ(texts({}, {}, u"e_n"_s), QStringList{u"the file_name is C:\\temp"_s}) << "_ is no wildcard";
    EXPECT_EQ(texts({}, {}, u"le_"_s), QStringList{u"the file_name is C:\\temp"_s});
    EXPECT_TRUE(texts({}, {}, u"l_"_s).isEmpty());
    EXPECT_EQ(texts({}, {}, u":\\t"_s), QStringList{u"the file_name is C:\\temp"_s}) << "a backslash is itself";
    EXPECT_EQ(texts({}, u"others"_s, u"NAMED"_s), QStringList{u"a named voice"_s});
}

TEST_F(HeardLinesTest, DecodesTheLineWithItsMeetingsNames)
{
    struct Case {
        std::optional<QString> stored;
        QMap<QString, QString> names;
    };
    const Case cases[] = {
        {u"{\"others-1\":\"Maria\",\"you\":\"Ana\"}"_s, {{u"others-1"_s, u"Maria"_s}, {u"you"_s, u"Ana"_s}}},
        {{}, {}},
        {u""_s, {}},
        {u"not json"_s, {}},
        {u"[\"Maria\"]"_s, {}},
        {u"{\"others-1\":3}"_s, {}},
    };
    for (const Case& c : cases) {
        const std::int64_t id = meeting(u"Weekly"_s, c.stored);
        const std::int64_t lineID = insertLine(id, at(10), u"others-1"_s, u"hello"_s);
        const QList<HeardLine> lines = db().meetings().heardLines({}, {}, u""_s, 1);
        ASSERT_EQ(lines.size(), 1);
        const HeardLine expected{lineID, id, u"Weekly"_s, at(10), at(10).addSecs(5), u"others-1"_s, u"hello"_s, c.names};
        EXPECT_EQ(lines.front(), expected) << c.stored.value_or(u"NULL"_s).toStdString();
        db().meetings().deleteMeeting(id);
    }
}

} // namespace
