#include "DatabaseFixture.h"
#include "database/EmbeddingStore.h"
#include "database/EmbeddingVector.h"
#include "database/MeetingStore.h"
#include "database/RetentionStore.h"
#include "database/VectorIndex.h"

#include <cmath>
#include <limits>
#include <random>
#include <thread>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTagA = u"builtin:a/v1"_s;
const QString kTagB = u"builtin:b/v1"_s;
// Two full blocks of the dot product and a tail.
constexpr int kDimensions = 72;

QList<std::int64_t> ids(const QList<SearchHit>& hits)
{
    QList<std::int64_t> out;
    for (const SearchHit& hit : hits)
        out.append(hit.id);
    return out;
}

// The primary handle searches with its index; a second handle on the same file,
// index off, gives the scan's answer for the same stored state.
class VectorIndexTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        test::DatabaseFixture::SetUp();
        SecureBytes key(32);
        for (std::size_t i = 0; i < key.size(); ++i)
            key.data()[i] = static_cast<std::uint8_t>(i * 7 + 1);
        m_scanner = std::make_unique<Database>(folder() + u"/tavrik.sqlite"_s, key);
        m_scanner->vectorIndex().setEnabled(false);
    }

    std::vector<float> randomVector(int dimensions = kDimensions)
    {
        std::normal_distribution<float> normal;
        std::vector<float> v(static_cast<std::size_t>(dimensions));
        float squares = 0;
        for (float& x : v) {
            x = normal(m_rng);
            squares += x * x;
        }
        for (float& x : v)
            x /= std::sqrt(squares);
        return v;
    }

    EmbeddingStore::EmbeddingRow randomRow(std::int64_t id, const QString& tag)
    {
        const EmbeddingVector::Quantized q = EmbeddingVector::quantize(randomVector());
        return {id, tag, q.scale, q.bytes};
    }

    // Captures in several windows, vectors of two tags, a few done without a
    // vector and a few of another length; transcript lines of two meetings.
    void fill(int captures)
    {
        QList<EmbeddingStore::EmbeddingRow> rows;
        for (int i = 0; i < captures; ++i) {
            const std::int64_t id = insert(captureAt(at(i), u"text"_s, u"org.app"_s, u"Window %1"_s.arg(i % 40)));
            m_captures.push_back(id);
            if (i % 17 == 0)
                rows.append({id, kTagA, 0, {}});
            else if (i % 23 == 0) { // another length: scored only by queries of that length
                const EmbeddingVector::Quantized q = EmbeddingVector::quantize(randomVector(kDimensions - 1));
                rows.append({id, kTagA, q.scale, q.bytes});
            } else
                rows.append(randomRow(id, i % 3 == 0 ? kTagB : kTagA));
        }
        db().embeddings().saveEmbedding(rows);

        for (int m = 0; m < 2; ++m) {
            const std::int64_t meeting = insertMeeting(u"Meeting %1"_s.arg(m), at(m * 60));
            m_meetings.push_back(meeting);
            QList<EmbeddingStore::EmbeddingRow> lines;
            for (int i = 0; i < 40; ++i) {
                const std::int64_t line = insertLine(meeting, at(m * 60 + i), u"others"_s, u"a line long enough"_s);
                lines.append(randomRow(line, kTagA));
            }
            db().embeddings().saveTranscriptEmbedding(lines);
        }
    }

    // Many queries, limits, floors, margins and capture bounds: the index and the
    // scan must keep the same hits in the same order.
    void expectSameAsScan(const QString& tag)
    {
        const float minimums[] = {-1.0f, 0.0f, 0.1f};
        const float margins[] = {0.05f, 1.0f};
        SearchFilter bounded;
        bounded.bounds = SearchFilter::Bounds{at(30), at(120)};
        for (int q = 0; q < 12; ++q) {
            const std::vector<float> query = randomVector(q % 4 == 3 ? kDimensions - 1 : kDimensions);
            for (const float minimum : minimums) {
                for (const float margin : margins) {
                    for (const SearchFilter& filter : {SearchFilter{}, bounded}) {
                        SCOPED_TRACE(testing::Message() << "query " << q << " minimum " << minimum << " margin " << margin);
                        EXPECT_EQ(ids(db().embeddings().semanticSearchCaptures(query, tag, filter, 7, minimum, margin)),
                                  ids(m_scanner->embeddings().semanticSearchCaptures(query, tag, filter, 7, minimum, margin)));
                    }
                    EXPECT_EQ(ids(db().embeddings().semanticSearchTranscripts(query, tag, {}, 9, minimum, margin)),
                              ids(m_scanner->embeddings().semanticSearchTranscripts(query, tag, {}, 9, minimum, margin)));
                }
            }
        }
    }

    std::unique_ptr<Database> m_scanner;
    std::mt19937 m_rng{7};
    std::vector<std::int64_t> m_captures;
    std::vector<std::int64_t> m_meetings;
};

} // namespace

TEST_F(VectorIndexTest, ScoresExactlyAsTheScan)
{
    fill(300);
    const std::vector<float> query = randomVector();
    ASSERT_TRUE(db().vectorIndex().prepare(VectorIndex::Kind::captures, kTagA));
    const auto pairs = db().vectorIndex().search(VectorIndex::Kind::captures, kTagA, query, std::numeric_limits<std::int64_t>::min(),
                                                 std::numeric_limits<std::int64_t>::max(), 1000, -2.0f, 10.0f);
    ASSERT_TRUE(pairs);

    // Every stored row of the tag with a positive scale, scored one by one.
    CandidatePool expected(1000);
    db().read([&](Connection& reader) {
        Statement rows = reader.prepare("SELECT captureID, scale, vector FROM embedding WHERE model = ? AND scale > 0");
        rows.bindAll(kTagA);
        while (rows.step())
            expected.offer(rows.get<std::int64_t>(0),
                           EmbeddingVector::similarity(query, rows.get<QByteArray>(2), static_cast<float>(rows.get<double>(1))));
    });
    ASSERT_EQ(pairs->size(), expected.pairs().size());
    for (std::size_t i = 0; i < pairs->size(); ++i) {
        EXPECT_EQ((*pairs)[i].id, expected.pairs()[i].id);
        EXPECT_EQ((*pairs)[i].score, expected.pairs()[i].score); // bit for bit
    }
}

TEST_F(VectorIndexTest, GivesTheScansHitsAndFollowsWritesAfterLoading)
{
    fill(300);
    expectSameAsScan(kTagA);
    const std::size_t loaded = db().vectorIndex().count(VectorIndex::Kind::captures);
    ASSERT_GT(loaded, 150u);

    // New captures, replaced vectors, rows moved to the other tag or marked done,
    // deleted captures and a deleted meeting (cascades), and a rolled-back write.
    QList<EmbeddingStore::EmbeddingRow> rows;
    for (int i = 0; i < 20; ++i)
        rows.append(randomRow(insert(captureAt(at(400 + i), u"new"_s, u"org.app"_s, u"New %1"_s.arg(i))), kTagA));
    for (int i = 1; i < 60; i += 6)
        rows.append(randomRow(m_captures[std::size_t(i)], kTagA));
    for (int i = 2; i < 60; i += 6)
        rows.append(randomRow(m_captures[std::size_t(i)], kTagB));
    rows.append({m_captures[4], kTagA, 0, {}});
    db().embeddings().saveEmbedding(rows);
    for (int i = 100; i < 110; ++i)
        db().retention().deleteCapture(m_captures[std::size_t(i)]);
    db().meetings().deleteMeeting(m_meetings[0]);
    EXPECT_THROW(db().write([&](Connection& writer) {
        writer.execute("INSERT OR REPLACE INTO embedding (captureID, model, scale, vector) VALUES (?, ?, ?, ?)", m_captures[5], kTagB, 1.0,
                       QByteArray(kDimensions, '\x7f'));
        throw std::runtime_error("undone");
    }),
                 std::runtime_error);

    expectSameAsScan(kTagA);
    // Followed, not reloaded: a reload would hide a missed change.
    EXPECT_NE(db().vectorIndex().count(VectorIndex::Kind::captures), 0u);
    EXPECT_NE(db().vectorIndex().count(VectorIndex::Kind::captures), loaded);
}

TEST_F(VectorIndexTest, ModelChangeAndMemoryPressureDropTheHeldVectors)
{
    fill(200);
    expectSameAsScan(kTagA);
    const std::size_t bytesForA = db().vectorIndex().memoryBytes();
    EXPECT_GT(bytesForA, 0u);

    // Searching with another tag swaps the held vectors for that tag's.
    expectSameAsScan(kTagB);
    const std::int64_t tagB = *scalar("SELECT count(*) FROM embedding WHERE model = ? AND scale > 0", kTagB);
    EXPECT_EQ(db().vectorIndex().count(VectorIndex::Kind::captures), std::size_t(tagB));
    EXPECT_EQ(db().vectorIndex().count(VectorIndex::Kind::transcripts), 0u); // no line has tag B

    db().vectorIndex().drop();
    EXPECT_EQ(db().vectorIndex().memoryBytes(), 0u);
    EXPECT_EQ(db().vectorIndex().count(VectorIndex::Kind::captures), 0u);
    // A write while nothing is held is not followed, and the next search loads it.
    db().embeddings().saveEmbedding({randomRow(m_captures[3], kTagB)});
    expectSameAsScan(kTagB);
}

TEST_F(VectorIndexTest, LoadsRacingWithWritesEndCurrent)
{
    fill(150);
    const std::vector<float> query = randomVector(); // the generator is the writer's from here on
    // Searches reload while another thread writes and deletes: no deadlock, no
    // lost change, whichever way the two interleave.
    std::thread writer([&] {
        for (int round = 0; round < 40; ++round) {
            QList<EmbeddingStore::EmbeddingRow> rows;
            for (int i = 0; i < 5; ++i)
                rows.append(randomRow(m_captures[std::size_t((round * 5 + i) % 100)], round % 4 == 0 ? kTagB : kTagA));
            db().embeddings().saveEmbedding(rows);
            db().retention().deleteCapture(m_captures[std::size_t(149 - round)]);
        }
    });
    for (int i = 0; i < 20; ++i) {
        db().vectorIndex().drop();
        db().embeddings().semanticSearchCaptures(query, kTagA, {}, 5, 0.0f, 1.0f);
    }
    writer.join();
    expectSameAsScan(kTagA);
}

TEST_F(VectorIndexTest, APreloadHoldsTheVectorsOnceRunAndYieldsToWhatHappenedMeanwhile)
{
    fill(200);
    enum class Meanwhile { nothing, write, drop, disable, searchLoads };
    const struct {
        const char* name;
        Meanwhile meanwhile;
        bool heldAfterRun;
    } cases[] = {
        {"nothing", Meanwhile::nothing, true},
        {"a write, replayed over the loaded rows", Meanwhile::write, true},
        {"memory pressure", Meanwhile::drop, false},
        {"switched off", Meanwhile::disable, false},
        {"a search loaded them itself", Meanwhile::searchLoads, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VectorIndex& index = db().vectorIndex();
        index.setEnabled(true);
        index.drop();
        const std::function<void()> load = index.preload(kTagA);
        ASSERT_TRUE(load);
        EXPECT_TRUE(index.loading());
        EXPECT_EQ(index.count(VectorIndex::Kind::captures), 0u);
        EXPECT_FALSE(index.preload(kTagA)) << "one load on its way is enough";

        switch (c.meanwhile) {
        case Meanwhile::nothing:
            break;
        case Meanwhile::write:
            db().embeddings().saveEmbedding({randomRow(m_captures[3], kTagA), randomRow(m_captures[6], kTagB)});
            break;
        case Meanwhile::drop:
            index.drop();
            break;
        case Meanwhile::disable:
            index.setEnabled(false);
            EXPECT_FALSE(index.preload(kTagA));
            break;
        case Meanwhile::searchLoads:
            ASSERT_TRUE(index.prepare(VectorIndex::Kind::captures, kTagA));
            break;
        }
        load();
        EXPECT_FALSE(index.loading());
        if (!c.heldAfterRun) {
            EXPECT_EQ(index.memoryBytes(), 0u);
            continue;
        }
        const std::int64_t held = *scalar("SELECT count(*) FROM embedding WHERE model = ? AND scale > 0", kTagA);
        EXPECT_EQ(index.count(VectorIndex::Kind::captures), std::size_t(held));
        EXPECT_EQ(index.count(VectorIndex::Kind::transcripts), 80u);
        EXPECT_FALSE(index.preload(kTagA)) << "already held";
        expectSameAsScan(kTagA);
    }
}
