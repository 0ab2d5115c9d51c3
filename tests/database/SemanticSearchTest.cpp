#include "DatabaseFixture.h"
#include "database/CaptureStore.h"
#include "database/EmbeddingStore.h"
#include "database/MeetingStore.h"
#include "database/RetentionStore.h"

#include "database/EmbeddingVector.h"

#include <functional>
#include <limits>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kModel = u"builtin:test-embed/v1"_s;
const std::vector<float> kQuery{1, 0, 0, 0};
constexpr float kMinimum = 0.2f;
constexpr float kMargin = 0.15f;

// A stored vector whose score against kQuery is `score`.
EmbeddingStore::EmbeddingRow rowScoring(std::int64_t id, float score, const QString& model = kModel)
{
    return {id, model, score / 127.0f, QByteArray("\x7f\x00\x00\x00", 4)};
}

QList<std::int64_t> ids(const QList<SearchHit>& hits)
{
    QList<std::int64_t> out;
    for (const SearchHit& hit : hits)
        out.append(hit.id);
    return out;
}

class SemanticSearchTest : public test::DatabaseFixture {
protected:
    std::int64_t captureScoring(float score, const QString& title, const QString& bundleID = u"org.gnome.gedit"_s)
    {
        const std::int64_t id = insert(captureAt(at(static_cast<int>(m_next++)), u"text"_s, bundleID, title));
        db().embeddings().saveEmbedding({rowScoring(id, score)});
        return id;
    }

    QList<SearchHit> searchCaptures(std::int64_t limit, const SearchFilter& filter = {}, float margin = kMargin)
    {
        return db().embeddings().semanticSearchCaptures(kQuery, kModel, filter, limit, kMinimum, margin);
    }

    std::int64_t m_next = 0;
};

} // namespace

TEST_F(SemanticSearchTest, KeepsOnlyHitsWithinTheMarginOfTheBest)
{
    const auto best = captureScoring(0.62f, u"a"_s);
    const auto near = captureScoring(0.50f, u"b"_s);
    captureScoring(0.40f, u"c"_s); // below the floor of 0.47
    captureScoring(0.10f, u"d"_s); // below the minimum score

    const QList<SearchHit> hits = searchCaptures(10);
    EXPECT_EQ(ids(hits), (QList<std::int64_t>{best, near}));
    ASSERT_EQ(hits.size(), 2);
    EXPECT_TRUE(hits[0].related);
    EXPECT_EQ(hits[0].snippet, u"text"_s);
    EXPECT_EQ(hits[0].windowTitle, u"a"_s);
}

TEST_F(SemanticSearchTest, CaptureHitsAreOnePerWindowBestFirst)
{
    const auto a1 = captureScoring(0.90f, u"Report"_s);
    captureScoring(0.85f, u"Report"_s);
    captureScoring(0.80f, u"Report"_s);
    const auto b = captureScoring(0.75f, u"Report"_s, u"org.other.app"_s); // same title, other app
    const auto c = captureScoring(0.70f, u"Slides"_s);
    captureScoring(0.65f, u"Mail"_s);

    EXPECT_EQ(ids(searchCaptures(3, {}, 1.0f)), (QList<std::int64_t>{a1, b, c}));
}

TEST_F(SemanticSearchTest, FullPoolAdmitsOnlyAStrictlyHigherScoreAndKeepsReadOrderOnTies)
{
    const auto meeting = insertMeeting(u"Sync"_s, at(0));
    const float scores[] = {0.50f, 0.40f, 0.40f, 0.45f, 0.50f};
    std::vector<std::int64_t> lines;
    for (const float score : scores) {
        lines.push_back(insertLine(meeting, at(1), u"others"_s, u"a line long enough"_s));
        db().embeddings().saveTranscriptEmbedding({rowScoring(lines.back(), score)});
    }
    // Pool of two (the limit): 0.50 and 0.40 fill it, the second 0.40 ties the lowest
    // and stays out, 0.45 displaces 0.40, the later 0.50 displaces 0.45 behind the first.
    const QList<SearchHit> hits = db().embeddings().semanticSearchTranscripts(kQuery, kModel, {}, 2, kMinimum, 1.0f);
    EXPECT_EQ(ids(hits), (QList<std::int64_t>{-lines[0], -lines[4]}));
}

TEST_F(SemanticSearchTest, ScoresOnlyVectorsOfTheGivenModelAndLength)
{
    const auto same = captureScoring(0.5f, u"a"_s);
    const auto other = insert(captureAt(at(50), u"x"_s));
    const auto shorter = insert(captureAt(at(51), u"y"_s));
    const auto zeroScale = insert(captureAt(at(52), u"z"_s));
    db().embeddings().saveEmbedding({rowScoring(other, 0.9f, u"builtin:other/v1"_s),
                                     {shorter, kModel, 1.0f, QByteArray("\x7f\x7f", 2)},
                                     {zeroScale, kModel, 0.0f, QByteArray("\x7f\x00\x00\x00", 4)}});
    EXPECT_EQ(ids(searchCaptures(10)), QList<std::int64_t>{same});
    EXPECT_TRUE(db().embeddings().semanticSearchCaptures({}, kModel, {}, 10, kMinimum, kMargin).isEmpty());
}

TEST_F(SemanticSearchTest, CaptureFiltersNarrowTheCandidates)
{
    const auto a = captureScoring(0.9f, u"50% plan"_s, u"com.apple.Safari"_s);
    const auto b = captureScoring(0.8f, u"500 plan"_s, u"com.apple.Safari.WebApp"_s);
    const auto c = captureScoring(0.7f, u"notes"_s);
    db().captures().setPinned(c, true);
    db().captures().setNote(b, u"note"_s);

    const auto with = [](auto&& change) {
        SearchFilter f;
        change(f);
        return f;
    };
    const struct {
        const char* name;
        SearchFilter filter;
        QList<std::int64_t> expected;
    } cases[] = {
        {"bundle is exact", with([](SearchFilter& f) { f.bundleID = u"com.apple.Safari"_s; }), {a}},
        {"title percent is literal", with([](SearchFilter& f) { f.titleTerms = {u"50%"_s}; }), {a}},
        {"title substring", with([](SearchFilter& f) { f.titleTerms = {u"PLAN"_s}; }), {a, b}},
        {"pinned", with([](SearchFilter& f) { f.pinnedOnly = true; }), {c}},
        {"noted", with([](SearchFilter& f) { f.notedOnly = true; }), {b}},
        {"source", with([](SearchFilter& f) { f.source = TextSource::ocr; }), {}},
        {"bounds",
         with([](SearchFilter& f) {
             f.bounds = SearchFilter::Bounds{at(1), at(2)};
         }),
         {b, c}},
        {"empty period",
         with([](SearchFilter& f) {
             f.bounds = SearchFilter::Bounds{at(10), at(20)};
         }),
         {}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(ids(searchCaptures(10, t.filter, 1.0f)), t.expected);
    }
}

TEST_F(SemanticSearchTest, TranscriptHitsAndTheirFilter)
{
    const auto meeting = insertMeeting(u""_s, at(0));
    const QString longText = QString(170, u'x');
    const auto mine = insertLine(meeting, at(1), u"you"_s, longText);
    const auto theirs = insertLine(meeting, at(2), u"others"_s, u"the plan for tomorrow"_s);
    db().embeddings().saveTranscriptEmbedding({rowScoring(mine, 0.9f), rowScoring(theirs, 0.8f)});

    const QList<SearchHit> hits = db().embeddings().semanticSearchTranscripts(kQuery, kModel, {}, 4, kMinimum, kMargin);
    ASSERT_EQ(ids(hits), (QList<std::int64_t>{-mine, -theirs}));
    EXPECT_EQ(hits[0].snippet, u"You: "_s + QString(160, u'x') + u'\u2026');
    EXPECT_EQ(hits[1].snippet, u"the plan for tomorrow"_s);
    EXPECT_EQ(hits[0].windowTitle, u"Meeting"_s);
    EXPECT_EQ(hits[0].bundleID, SearchHit::kMeetingBundleID);
    EXPECT_TRUE(hits[0].related);

    SearchFilter meetings;
    meetings.bundleID = SearchHit::kMeetingBundleID;
    meetings.bounds = SearchFilter::Bounds{at(2), at(3)};
    EXPECT_EQ(ids(db().embeddings().semanticSearchTranscripts(kQuery, kModel, meetings, 4, kMinimum, kMargin)),
              QList<std::int64_t>{-theirs});
    SearchFilter safari;
    safari.bundleID = u"com.apple.Safari"_s;
    EXPECT_TRUE(db().embeddings().semanticSearchTranscripts(kQuery, kModel, safari, 4, kMinimum, kMargin).isEmpty());
}

TEST_F(SemanticSearchTest, BatchIsStoredWholeOrNotAtAllAndReplacesAnyModel)
{
    const auto id = insert(captureAt(at(0), u"t"_s));
    EXPECT_THROW(db().embeddings().saveEmbedding({rowScoring(id, 0.5f), rowScoring(id + 1000, 0.5f)}), DatabaseError);
    EXPECT_EQ(scalar("SELECT count(*) FROM embedding"), 0);

    db().embeddings().saveEmbedding({rowScoring(id, 0.5f, u"builtin:old/v1"_s)});
    db().embeddings().saveEmbedding({rowScoring(id, 0.5f)});
    EXPECT_EQ(scalar("SELECT count(*) FROM embedding"), 1);
    EXPECT_EQ(scalar<QString>("SELECT model FROM embedding"), kModel);
    EXPECT_EQ(db().embeddings().embeddingCounts(kModel), (std::pair<std::int64_t, std::int64_t>{1, 1}));
    EXPECT_EQ(db().embeddings().embeddingCounts(u"builtin:old/v1"_s), (std::pair<std::int64_t, std::int64_t>{0, 1}));

    // Deleting the capture takes its vector along.
    db().retention().deleteCapture(id);
    EXPECT_EQ(scalar("SELECT count(*) FROM embedding"), 0);
}

TEST_F(SemanticSearchTest, CapturesWaitingForAVectorOfTheModel)
{
    const auto titled = insert(captureAt(at(0), u"first"_s, u"org.gnome.gedit"_s, u"Draft"_s));
    const auto untitled = insert(captureAt(at(1), u"second"_s, u"org.gnome.gedit"_s, u""_s));
    const auto embedded = insert(captureAt(at(2), u"third"_s));
    const auto otherModel = insert(captureAt(at(3), u"fourth"_s, u"org.gnome.gedit"_s, u"T"_s));
    db().captures().setNote(untitled, u"idea"_s);
    db().captures().setNote(titled, u""_s);
    db().embeddings().saveEmbedding({rowScoring(embedded, 0.5f), rowScoring(otherModel, 0.5f, u"builtin:old/v1"_s)});

    QList<EmbeddingStore::EmbeddingSource> sources =
        db().embeddings().embeddingSources({titled, untitled, embedded, otherModel, 9999}, kModel);
    std::sort(sources.begin(), sources.end(), [](const auto& l, const auto& r) { return l.id < r.id; });
    EXPECT_EQ(sources,
              (QList<EmbeddingStore::EmbeddingSource>{
                  {titled, u"Draft"_s, u"first"_s}, {untitled, u"gedit (idea)"_s, u"second"_s}, {otherModel, u"T"_s, u"fourth"_s}}));
    EXPECT_TRUE(db().embeddings().embeddingSources({}, kModel).isEmpty());

    const QList<EmbeddingStore::EmbeddingSource> backlog = db().embeddings().embeddingBacklog(kModel, 2);
    ASSERT_EQ(backlog.size(), 2);
    EXPECT_EQ(backlog[0].id, otherModel);
    EXPECT_EQ(backlog[1].id, untitled);
}

TEST_F(SemanticSearchTest, TranscriptLinesWaitingForAVector)
{
    const auto meeting = insertMeeting(u""_s, at(0));
    const auto older = insertLine(meeting, at(1), u"you"_s, u"twelve chars"_s);
    insertLine(meeting, at(2), u"you"_s, u"eleven char"_s);
    const auto longer = insertLine(meeting, at(3), u"you"_s, QString(1400, u'a') + QString(200, u'b'));
    const auto embedded = insertLine(meeting, at(4), u"you"_s, u"already has a vector"_s);
    db().embeddings().saveTranscriptEmbedding({rowScoring(embedded, 0.5f)});

    const QList<EmbeddingStore::EmbeddingSource> lines = db().embeddings().transcriptsNeedingEmbedding(kModel, 10);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].id, longer);
    EXPECT_EQ(lines[0].title, u"Meeting"_s);
    EXPECT_EQ(lines[0].text, QString(1400, u'a') + QString(100, u'b'));
    EXPECT_EQ(lines[1], (EmbeddingStore::EmbeddingSource{older, u"Meeting"_s, u"twelve chars"_s}));
}

TEST_F(SemanticSearchTest, ANegativeLimitReadsAsZeroInTheBacklogsAndTheMeetingList)
{
    insert(captureAt(at(0), u"waiting for a vector"_s));
    const auto meeting = insertMeeting(u"Standup"_s, at(1));
    insertLine(meeting, at(2), u"you"_s, u"long enough for a vector"_s);

    const struct {
        const char* query;
        std::function<qsizetype(std::int64_t)> rows;
    } cases[] = {
        {"embedding backlog", [&](std::int64_t limit) { return db().embeddings().embeddingBacklog(kModel, limit).size(); }},
        {"transcripts needing embeddings",
         [&](std::int64_t limit) { return db().embeddings().transcriptsNeedingEmbedding(kModel, limit).size(); }},
        {"meetings", [&](std::int64_t limit) { return db().meetings().meetings(limit).size(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(c.rows(1), 1);
        EXPECT_EQ(c.rows(0), 0);
        EXPECT_EQ(c.rows(-1), 0);
        EXPECT_EQ(c.rows(std::numeric_limits<std::int64_t>::min()), 0);
    }
}
