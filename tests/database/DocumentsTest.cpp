#include "DatabaseFixture.h"
#include "database/DocumentStore.h"

#include "common/Clock.h"

#include <cmath>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::int64_t kOffset = SearchHit::kDocumentIDOffset;
const QString kModel = u"builtin:mini/v1"_s;

class DocumentsTest : public test::DatabaseFixture {
protected:
    std::int64_t index(const QString& path, const QString& text, const QDateTime& modifiedAt = QDateTime())
    {
        const QDateTime when = modifiedAt.isValid() ? modifiedAt : at(0);
        db().documents().insertIndexedFile(path, path.section(u'/', -1), u"text"_s, text.size(), when, text, m_clock);
        return db().documents().fileStamps(std::nullopt).value(path).id;
    }
    QStringList stampPaths(const std::optional<QString>& folder)
    {
        QStringList paths = db().documents().fileStamps(folder).keys();
        paths.sort();
        return paths;
    }

    ManualClock m_clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC)};
};

TEST_F(DocumentsTest, ReindexingAPathLeavesNoStaleFullTextEntry)
{
    const std::int64_t old = index(u"/docs/plan.md"_s, u"obsolete wording"_s);
    const std::int64_t fresh = index(u"/docs/plan.md"_s, u"current wording"_s);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM indexedFile"), 1);

    // The old row's words are gone from the index itself, not only hidden by
    // the join back to live rows.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM file_ft WHERE file_ft MATCH 'obsolete'"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM file_ft WHERE file_ft MATCH 'current'"), 1);
    EXPECT_NO_THROW(
        db().write([](Connection& writer) { writer.execute("INSERT INTO file_ft(file_ft, rank) VALUES ('integrity-check', 1)"); }));
    EXPECT_TRUE(db().documents().searchFiles(u"obsolete"_s, {}, 20).isEmpty());
}

TEST_F(DocumentsTest, StampsNarrowToAFolderLiterally)
{
    index(u"/a/b/one.txt"_s, u"x"_s);
    index(u"/a/b/sub/two.txt"_s, u"x"_s);
    index(u"/a/bc/x.txt"_s, u"x"_s);
    index(u"/a/100%_done/y.txt"_s, u"x"_s);
    index(u"/a/100xydone/z.txt"_s, u"x"_s);
    index(u"/A/B/upper.txt"_s, u"x"_s);

    EXPECT_EQ(stampPaths(std::nullopt).size(), 6);
    EXPECT_EQ(stampPaths(u"/a/b"_s), (QStringList{u"/A/B/upper.txt"_s, u"/a/b/one.txt"_s, u"/a/b/sub/two.txt"_s}));
    EXPECT_EQ(stampPaths(u"/a/b/"_s).size(), 3);
    EXPECT_EQ(stampPaths(u"/a/100%_done"_s), QStringList{u"/a/100%_done/y.txt"_s});

    const FileStamp stamp = db().documents().fileStamps(std::nullopt).value(u"/a/b/one.txt"_s);
    EXPECT_EQ(stamp.modifiedAt, at(0));
    EXPECT_EQ(stamp.size, 1);
}

TEST_F(DocumentsTest, VectorsStatsAndTheEmbeddingQueue)
{
    const std::int64_t a = index(u"/d/a.txt"_s, QString(2000, u'a'));
    const std::int64_t b = index(u"/d/b.txt"_s, u"bbb"_s);
    const std::int64_t c = index(u"/d/c.txt"_s, u"ccc"_s);

    QList<FileToEmbed> waiting = db().documents().filesNeedingVectors(kModel, 10);
    ASSERT_EQ(waiting.size(), 3);
    EXPECT_EQ(waiting[0].text.size(), 1600);

    db().documents().setFileVector(a, kModel, std::vector<float>{0.5f, -1.0f});
    db().documents().setFileVector(b, kModel, std::nullopt); // tried, no vector
    db().documents().setFileVector(c, kModel, std::vector<float>{0.0f, 0.0f}); // quantises to nothing
    EXPECT_TRUE(db().documents().filesNeedingVectors(kModel, 10).isEmpty());
    EXPECT_EQ(db().documents().filesNeedingVectors(u"other"_s, 10).size(), 3);
    EXPECT_EQ(db().documents().fileStats(kModel), (FileStats{3, 2006, 3}));
    EXPECT_EQ(db().documents().fileStats(u"other"_s), (FileStats{3, 2006, 0}));
    EXPECT_EQ(scalar<double>("SELECT scale FROM indexedFile WHERE id = ?", c), 0.0);

    // Only the real vector is a similarity candidate.
    const std::vector<float> query{0.5f, -1.0f};
    const QList<SearchHit> hits = db().documents().semanticSearchFiles(query, kModel, 5, -10.0f, 100.0f);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].id, -(a + kOffset));
    EXPECT_TRUE(hits[0].related);
    EXPECT_EQ(hits[0].snippet, QString(160, u'a') + u'\u2026');

    // A re-indexed file needs a vector again.
    index(u"/d/a.txt"_s, u"new text"_s);
    EXPECT_EQ(db().documents().filesNeedingVectors(kModel, 10).size(), 1);
}

TEST_F(DocumentsTest, SimilarityKeepsTheLeadersWithinTheMargin)
{
    // Unit vectors whose dot product with the query (1, 0) is the wanted score.
    const double scores[] = {0.90, 0.80, 0.74, 0.19};
    QList<std::int64_t> ids;
    for (int i = 0; i < 4; ++i) {
        const std::int64_t id = index(u"/s/%1.txt"_s.arg(i), u"doc %1"_s.arg(i));
        const float s = float(scores[i]);
        db().documents().setFileVector(id, kModel, std::vector<float>{s, std::sqrt(1.0f - s * s)});
        ids.append(id);
    }
    const std::vector<float> query{1.0f, 0.0f};
    auto found = [&](std::int64_t limit) {
        QList<std::int64_t> out;
        for (const SearchHit& hit : db().documents().semanticSearchFiles(query, kModel, limit, 0.2f, 0.15f))
            out.append(-hit.id - kOffset);
        return out;
    };
    EXPECT_EQ(found(10), (QList<std::int64_t>{ids[0], ids[1]})); // floor 0.75
    EXPECT_EQ(found(1), QList<std::int64_t>{ids[0]});
    EXPECT_TRUE(db().documents().semanticSearchFiles({}, kModel, 10, 0.2f, 0.15f).isEmpty());
    EXPECT_TRUE(db().documents().semanticSearchFiles(std::vector<float>{1.0f, 0.0f, 0.0f}, kModel, 10, 0.2f, 0.15f).isEmpty())
        << "vectors of another length score 0";
}

TEST_F(DocumentsTest, WordSearchHitsAndFilters)
{
    const std::int64_t id = index(u"/home/u/My Notes/budget plan.md"_s, u"The quarterly budget is due on Friday"_s, at(-60 * 24 * 3));
    index(u"/home/u/old.md"_s, u"budget of last year"_s, at(-60 * 24 * 40));

    const QList<SearchHit> hits = db().documents().searchFiles(u"budget"_s, {}, 20, m_clock);
    ASSERT_EQ(hits.size(), 2);
    const SearchHit* hit = hits[0].id == -(id + kOffset) ? &hits[0] : &hits[1];
    EXPECT_EQ(hit->bundleID, u"tavrik.file"_s);
    EXPECT_EQ(hit->appName, u"File"_s);
    EXPECT_EQ(hit->windowTitle, u"budget plan.md"_s);
    EXPECT_EQ(hit->url, u"file:///home/u/My%20Notes/budget%20plan.md"_s);
    EXPECT_EQ(hit->source, TextSource::accessibility);
    EXPECT_EQ(hit->capturedAt, at(-60 * 24 * 3));
    EXPECT_TRUE(hit->snippet.contains(QChar(SearchHit::kMatchStart) + u"budget"_s + QChar(SearchHit::kMatchEnd)));
    EXPECT_FALSE(hit->related);

    SearchFilter week;
    week.range = DateRange::week;
    EXPECT_EQ(db().documents().searchFiles(u"budget"_s, week, 20, m_clock).size(), 1);
    EXPECT_EQ(db().documents().searchFiles(u"quart"_s, {}, 20, m_clock).size(), 1) << "a last term of three letters is a prefix";
    EXPECT_TRUE(db().documents().searchFiles(u"qu"_s, {}, 20, m_clock).isEmpty());

    struct Excluding {
        const char* label;
        SearchFilter filter;
    };
    SearchFilter meetings;
    meetings.bundleID = u"tavrik.meeting"_s;
    SearchFilter pinned;
    pinned.pinnedOnly = true;
    SearchFilter ocr;
    ocr.source = TextSource::ocr;
    SearchFilter files;
    files.bundleID = u"tavrik.file"_s;
    for (const Excluding& c : {Excluding{"meetings", meetings}, Excluding{"pinned", pinned}, Excluding{"ocr", ocr}}) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(db().documents().searchFiles(u"budget"_s, c.filter, 20, m_clock).isEmpty());
    }
    EXPECT_EQ(db().documents().searchFiles(u"budget"_s, files, 20, m_clock).size(), 2);
}

TEST_F(DocumentsTest, ExcerptAroundTheFirstQueryWordFound)
{
    const QString text = QString(50, u'x') + u"Budget"_s + QString(100, u'y');
    const std::int64_t id = index(u"/e/a.txt"_s, text);
    EXPECT_EQ(db().documents().fileExcerpt(id, u"budget"_s, 30), QString(10, u'x') + u"Budget"_s + QString(14, u'y'));

    const std::int64_t near = index(u"/e/b.txt"_s, u"abcdBudget and more text here"_s);
    EXPECT_EQ(db().documents().fileExcerpt(near, u"the BUDGET"_s, 30), u"abcdBudget and more text here"_s);

    const std::int64_t accents = index(u"/e/c.txt"_s, u"Le café coûte cher, vraiment"_s);
    // Case and accents are ignored when looking; the text comes back as it is.
    EXPECT_EQ(db().documents().fileExcerpt(accents, u"COUTE"_s, 9), u"fé coûte "_s);

    EXPECT_EQ(db().documents().fileExcerpt(id, u"the and for"_s, 5), u"xxxxx"_s) << "no word longer than three letters";
    EXPECT_EQ(db().documents().fileExcerpt(id + 1000, u"budget"_s, 30), QString());
    EXPECT_EQ(db().documents().fileExcerpt(id, u"budget"_s, 0), QString());
}

TEST_F(DocumentsTest, DeletionsTakeTheirIndexEntriesAlong)
{
    index(u"/x/1"_s, u"one"_s);
    index(u"/x/2"_s, u"two"_s);
    db().documents().deleteIndexedFile({u"/x/1"_s, u"/x/missing"_s});
    EXPECT_EQ(stampPaths(std::nullopt), QStringList{u"/x/2"_s});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM file_ft WHERE file_ft MATCH 'one'"), 0);
    db().documents().deleteAllIndexedFiles();
    EXPECT_TRUE(stampPaths(std::nullopt).isEmpty());
}

} // namespace
