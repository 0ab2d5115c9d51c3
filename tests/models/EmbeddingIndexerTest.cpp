#include "models/EmbeddingIndexer.h"

#include "models/ResourceGovernor.h"
#include "database/DatabaseFixture.h"
#include "database/EmbeddingStore.h"
#include "models/Embedder.h"

#include <chrono>

using namespace tavrik;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTag = u"builtin:embeddinggemma-300m/v2"_s;

// A real store, the manual clock, a real governor on that clock, and a model
// that answers one short vector per text and records every call.
class EmbeddingIndexerTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        test::DatabaseFixture::SetUp();
        m_indexer = std::make_unique<EmbeddingIndexer>(db(), m_embedder, EmbeddingIndexer::Options{&m_clock, &m_governor});
    }

    void TearDown() override { m_indexer.reset(); }

    // Runs the pass to its end, stepping over the pauses between cycles.
    void settle()
    {
        for (int i = 0; i < 200; ++i) {
            m_indexer->waitUntilIdle();
            if (!m_indexer->state().running)
                return;
            m_clock.advance(EmbeddingIndexer::kBackfillPause);
        }
        FAIL() << "the pass did not end";
    }

    std::int64_t capture(const QString& text, const QString& title = u"Editor"_s)
    {
        return insert(captureAt(at(int(m_next++)), text, u"org.gnome.gedit"_s, title));
    }

    std::int64_t rows(const char* table)
    {
        return *scalar((std::string("SELECT count(*) FROM ") + table + " WHERE model = ?").c_str(), kTag);
    }

    ManualClock m_clock;
    ResourceGovernor m_governor{ResourceGovernor::Options{&m_clock, u"/nonexistent/pressure"_s}};
    bool m_installed = true;
    QList<QStringList> m_calls; // written on the indexer's queue, read once it is idle
    Embedder m_embedder{[this]() -> std::optional<InstalledModel> {
                            if (!m_installed)
                                return std::nullopt;
                            return InstalledModel{ModelPackage::forKind(ModelPackage::Kind::embedding), u"/models/e.gguf"_s};
                        },
                        [this](const QString&, const QStringList& texts) {
                            m_calls.append(texts);
                            Embedder::Vectors vectors;
                            for (qsizetype i = 0; i < texts.size(); ++i)
                                vectors.push_back(Embedder::Vector{0.6f, 0.8f});
                            return std::optional(vectors);
                        }};
    std::unique_ptr<EmbeddingIndexer> m_indexer;
    std::int64_t m_next = 0;
};

} // namespace

TEST_F(EmbeddingIndexerTest, APassEmbedsHandedOverCapturesThenTheBacklogNewestFirstThenTranscriptLines)
{
    capture(u"alpha"_s);
    const auto handed = capture(u"bravo"_s);
    capture(u"3.14"_s, u"42"_s); // no letter anywhere: done without a vector
    capture(u"delta"_s, u"Mail"_s);
    const auto meeting = insertMeeting(u""_s, at(0));
    insertLine(meeting, at(1), u"others"_s, u"eleven char"_s);
    insertLine(meeting, at(2), u"others"_s, u"twelve chars"_s);

    m_indexer->enqueue({handed}); // switched off: waits
    m_indexer->waitUntilIdle();
    EXPECT_TRUE(m_calls.isEmpty());
    m_indexer->setEnabled(true);
    settle();

    EXPECT_EQ(m_calls,
              (QList<QStringList>{
                  {u"title: Editor | text: bravo"_s},
                  {u"title: Mail | text: delta"_s, u"title: Editor | text: alpha"_s},
                  {u"title: Meeting | text: twelve chars"_s},
              }));
    EXPECT_EQ(rows("embedding"), 4);
    EXPECT_EQ(*scalar("SELECT count(*) FROM embedding WHERE scale = 0"), 1);
    EXPECT_EQ(rows("transcriptEmbedding"), 1);
    const EmbeddingIndexer::State state = m_indexer->state();
    EXPECT_FALSE(state.backfill);
    EXPECT_FALSE(state.running);

    // Nothing is offered again.
    m_indexer->requestBackfill();
    settle();
    EXPECT_EQ(m_calls.size(), 3);
}

TEST_F(EmbeddingIndexerTest, AFailingWriteHoldsFiveMinutesInsteadOfEmbeddingTheSameRowsAgain)
{
    const QList<std::int64_t> ids{capture(u"alpha"_s), capture(u"bravo"_s)};
    db().write([](Connection& writer) {
        writer.executeScript("CREATE TRIGGER refuse BEFORE INSERT ON embedding BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    });
    const QDateTime start = m_clock.now();
    m_indexer->enqueue(ids);
    m_indexer->setEnabled(true);
    settle();

    EXPECT_EQ(m_calls.size(), 1);
    EmbeddingIndexer::State state = m_indexer->state();
    EXPECT_EQ(std::vector<std::int64_t>(state.pending.begin(), state.pending.end()), (std::vector<std::int64_t>{ids[0], ids[1]}));
    EXPECT_EQ(state.idleUntil, start.addSecs(300));

    m_clock.advance(299s);
    m_indexer->kick();
    settle();
    EXPECT_EQ(m_calls.size(), 1);

    db().write([](Connection& writer) { writer.executeScript("DROP TRIGGER refuse;"); });
    m_clock.advance(1s);
    settle();
    EXPECT_EQ(m_calls.size(), 2);
    EXPECT_EQ(rows("embedding"), 2);
    EXPECT_TRUE(m_indexer->state().pending.empty());
}

TEST_F(EmbeddingIndexerTest, BacksOffWhileHeavyWorkIsRefusedAndWhileTheModelIsMissing)
{
    m_governor.setBusy(true, ResourceGovernor::Busy::recording);
    m_indexer->enqueue({capture(u"alpha"_s)});
    const QDateTime start = m_clock.now();
    m_indexer->setEnabled(true);
    m_indexer->waitUntilIdle();
    EXPECT_EQ(m_indexer->state().idleUntil, start.addSecs(60));

    m_governor.setBusy(false, ResourceGovernor::Busy::recording);
    m_clock.advance(30s);
    m_indexer->kick(); // still held
    settle();
    EXPECT_TRUE(m_calls.isEmpty());
    m_clock.advance(31s); // the retry one second after the hold
    settle();
    EXPECT_EQ(m_calls.size(), 1);
    EXPECT_EQ(rows("embedding"), 1);

    // The model goes: the batch returns to the front and nothing runs for 300 s.
    m_installed = false;
    const auto later = capture(u"bravo"_s);
    m_indexer->enqueue({later});
    settle();
    EXPECT_EQ(m_calls.size(), 1);
    EXPECT_EQ(m_indexer->state().pending, std::deque<std::int64_t>{later});
    m_installed = true;
    m_clock.advance(299s);
    settle();
    EXPECT_EQ(m_calls.size(), 1);
    m_clock.advance(1s);
    settle();
    EXPECT_EQ(m_calls.size(), 2);
    EXPECT_EQ(rows("embedding"), 2);
}

TEST_F(EmbeddingIndexerTest, PendingKeepsTheNewestFourThousand)
{
    QList<std::int64_t> ids;
    for (std::int64_t id = 1; id <= 4005; ++id)
        ids.append(id);
    m_indexer->enqueue(ids);
    const std::deque<std::int64_t> pending = m_indexer->state().pending;
    ASSERT_EQ(pending.size(), 4000u);
    EXPECT_EQ(pending.front(), 6);
    EXPECT_EQ(pending.back(), 4005);
}
