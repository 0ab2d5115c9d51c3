// The watch list: whole-word search ignoring case and diacritics, the quiet
// time per word, and what a change of words keeps.
#include "insights/WatchList.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

TEST(WatchListWord, FindsWholeWordsIgnoringCaseAndDiacritics)
{
    const struct {
        const char16_t* text;
        const char16_t* word;
        bool found;
    } cases[] = {
        {u"Meeting with ACME today", u"Acme", true},
        {u"ACME's offer", u"Acme", true},
        {u"(Acme)", u"Acme", true},
        {u"Acmeco", u"Acme", false},
        {u"MyAcme", u"Acme", false},
        {u"Acme2", u"Acme", false},
        {u"Acmeco, Acme", u"Acme", true}, // the first occurrence fails, the second counts
        {u"\u00C9tudeAcme acme\u00E9", u"Acme", false}, // a letter with an accent is a letter
        {u"Résumé review", u"resume", true},
        {u"Re\u0301sume\u0301 review", u"R\u00E9sum\u00E9", true}, // decomposed text, composed word
        {u"r\u00E9sum\u00E9s", u"resume", false},
        {u"acme\u0301", u"acme", true}, // the mark belongs to the matched e
        {u"\u0661acme", u"Acme", false}, // Arabic-Indic digit before
        {u"STRASSE frei", u"strasse", true},
        {u"project plan due", u"project plan", true},
        {u"projectplan due", u"project plan", false},
        {u"", u"Acme", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString() + " / " + QString::fromUtf16(c.word).toStdString());
        EXPECT_EQ(WatchList::containsWord(QString::fromUtf16(c.text), QString::fromUtf16(c.word)), c.found);
    }
}

class WatchListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_list.setOnHit([this](const WatchList::Hit& hit) { m_hits << hit; });
    }

    QList<WatchList::Hit> scan(const QString& text, qint64 secondsIn)
    {
        m_hits.clear();
        m_list.scan(text, QStringLiteral("Firefox"), m_start.addSecs(secondsIn));
        return m_hits;
    }

    const QDateTime m_start = QDateTime(QDate(2025, 12, 12), QTime(10, 0), Qt::UTC);
    WatchList m_list;
    QList<WatchList::Hit> m_hits;
};

TEST_F(WatchListTest, AWordIsReportedAgainOnlyAfterTenMinutes)
{
    m_list.setTerms({QStringLiteral("Acme")});
    EXPECT_EQ(scan(QStringLiteral("acme offer"), 0), (QList<WatchList::Hit>{{QStringLiteral("Acme"), QStringLiteral("Firefox")}}));
    EXPECT_TRUE(scan(QStringLiteral("acme offer"), 599).isEmpty());
    EXPECT_EQ(scan(QStringLiteral("acme offer"), 600).size(), 1);
}

TEST_F(WatchListTest, WordsAreTrimmedAndReportedInListOrder)
{
    m_list.setTerms({QStringLiteral("  beta\n"), QStringLiteral("   "), QStringLiteral("alpha")});
    EXPECT_EQ(m_list.terms(), (QStringList{QStringLiteral("beta"), QStringLiteral("alpha")}));
    const QList<WatchList::Hit> hits = scan(QStringLiteral("alpha then beta"), 0);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].term, u"beta");
    EXPECT_EQ(hits[1].term, u"alpha");
}

TEST_F(WatchListTest, ChangingTheWordsKeepsTheQuietTimeOfWordsThatStay)
{
    m_list.setTerms({QStringLiteral("alpha"), QStringLiteral("beta")});
    EXPECT_EQ(scan(QStringLiteral("alpha beta"), 0).size(), 2);
    m_list.setTerms({QStringLiteral("alpha"), QStringLiteral("beta")});
    EXPECT_TRUE(scan(QStringLiteral("alpha beta"), 10).isEmpty());
    m_list.setTerms({QStringLiteral("alpha")});
    m_list.setTerms({QStringLiteral("alpha"), QStringLiteral("beta")}); // beta removed and back: its quiet time is gone
    const QList<WatchList::Hit> hits = scan(QStringLiteral("alpha beta"), 20);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].term, u"beta");
}

TEST_F(WatchListTest, WithoutACallbackAScanStillSetsTheReportTime)
{
    m_list.setOnHit({});
    m_list.setTerms({QStringLiteral("Acme")});
    m_list.scan(QStringLiteral("Acme"), QStringLiteral("Firefox"), m_start);
    m_list.setOnHit([this](const WatchList::Hit& hit) { m_hits << hit; });
    EXPECT_TRUE(scan(QStringLiteral("Acme"), 300).isEmpty());
    EXPECT_EQ(scan(QStringLiteral("Acme"), 600).size(), 1);
}

} // namespace
} // namespace tavrik
