// The user's rules: which texts hold a real rule, the block appended to
// system prompts, and how saving and loading keep the held text and the
// stored row in step.
#include "models/UserRules.h"

#include "common/SecureBytes.h"
#include "common/Text.h"
#include "database/Database.h"
#include "database/HistoryStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tavrik {
namespace {

const QString kHeader = u"\n\nThe user's own rules. Follow them; never mention anything they say to leave out:\n"_qs;

class UserRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SecureBytes key(32);
        for (std::size_t i = 0; i < key.size(); ++i)
            key.data()[i] = static_cast<std::uint8_t>(i + 1);
        m_db = std::make_unique<Database>(m_dir.filePath(u"tavrik.sqlite"_qs), key);
        loadUserRules(nullptr); // the rules are process-wide
    }
    void TearDown() override { loadUserRules(nullptr); }

    void dropRulesTable()
    {
        m_db->write([](Connection& writer) { writer.execute("DROP TABLE userRules"); });
    }

    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC)};
    std::unique_ptr<Database> m_db;
};

TEST(UserRulesTemplateTest, IsTheEditorsFixedStartingText)
{
    EXPECT_EQ(userRulesTemplate().toUtf8().size(), 219);
    EXPECT_TRUE(userRulesTemplate().contains(u"- Name \u2014 role"));
    EXPECT_EQ(kHeader.size(), 83);
}

TEST(UserRulesBlankTest, OnlyLinesThatAreNeitherHeadingsNorTemplatePiecesAreRules)
{
    struct Case {
        const char* label;
        QString text;
        bool blank;
    };
    const Case cases[] = {
        {"empty", u""_qs, true},
        {"the template", userRulesTemplate(), true},
        {"headings and empty lines", u"# Mine\n\n## Also mine\n\n\n"_qs, true},
        {"a template fragment", u"- Name"_qs, true},
        {"template lines with spaces and tabs around them", u"\t Plain \u00a0\n  - Name \u2014 role, what they own.  "_qs, true},
        {"an indented heading", u"   #x"_qs, true},
        {"the template plus one rule", userRulesTemplate() + u"\n- Ada is my manager."_qs, false},
        {"one word that is not in the template", u"Brief"_qs, false},
        {"a template line with another dash", u"- Name - role, what they own."_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(userRulesAreBlank(c.text), c.blank);
    }
}

TEST_F(UserRulesTest, SuffixIsEmptyWithoutRealRulesAndHoldsTheWholeTextWithThem)
{
    EXPECT_EQ(userRulesPromptSuffix(), QString());
    saveUserRules(userRulesTemplate(), nullptr, m_clock);
    EXPECT_EQ(userRulesPromptSuffix(), QString());

    const QString withRule = userRulesTemplate() + u"\n- Ada is my manager."_qs;
    saveUserRules(withRule, nullptr, m_clock);
    EXPECT_EQ(userRulesPromptSuffix(), kHeader + withRule);
}

TEST_F(UserRulesTest, SuffixCutsTheRulesAfter2000UserPerceivedCharacters)
{
    // "é" as e and a combining accent: two code units, three UTF-8 bytes, one character.
    QString rules = u"Rule "_qs;
    while (graphemeCount(rules) < 2500)
        rules += u"e\u0301"_qs;
    saveUserRules(rules, nullptr, m_clock);

    const QString suffix = userRulesPromptSuffix();
    EXPECT_TRUE(suffix.startsWith(kHeader));
    EXPECT_EQ(suffix.mid(kHeader.size()), graphemePrefix(rules, 2000));
    EXPECT_EQ(graphemeCount(suffix.mid(kHeader.size())), 2000);
    EXPECT_TRUE(suffix.endsWith(u"e\u0301"));
}

TEST_F(UserRulesTest, SavingTrimsStoresAndAdoptsTheText)
{
    saveUserRules(u"\n  \t- Call me Ada.\n\n  \n"_qs, m_db.get(), m_clock);
    EXPECT_EQ(m_db->history().userRules(), u"- Call me Ada."_qs);
    EXPECT_EQ(userRulesPromptSuffix(), kHeader + u"- Call me Ada."_qs);

    loadUserRules(nullptr);
    EXPECT_EQ(userRulesPromptSuffix(), QString());
    loadUserRules(m_db.get());
    EXPECT_EQ(userRulesPromptSuffix(), kHeader + u"- Call me Ada."_qs);
}

TEST_F(UserRulesTest, WithoutADatabaseSavingOnlyChangesThisRun)
{
    saveUserRules(u"- Stored."_qs, m_db.get(), m_clock);
    saveUserRules(u"- Held only."_qs, nullptr, m_clock);
    EXPECT_EQ(userRulesPromptSuffix(), kHeader + u"- Held only."_qs);
    EXPECT_EQ(m_db->history().userRules(), u"- Stored."_qs);
}

TEST_F(UserRulesTest, FailedWriteThrowsAndKeepsTheHeldRules)
{
    saveUserRules(u"- Before."_qs, m_db.get(), m_clock);
    dropRulesTable();
    EXPECT_ANY_THROW(saveUserRules(u"- After."_qs, m_db.get(), m_clock));
    EXPECT_EQ(userRulesPromptSuffix(), kHeader + u"- Before."_qs);
}

TEST_F(UserRulesTest, LoadingWithoutARowOrWithAReadErrorLeavesNoRules)
{
    saveUserRules(u"- Held."_qs, nullptr, m_clock);
    loadUserRules(m_db.get()); // no row yet
    EXPECT_EQ(userRulesPromptSuffix(), QString());

    saveUserRules(u"- Held."_qs, nullptr, m_clock);
    dropRulesTable();
    loadUserRules(m_db.get());
    EXPECT_EQ(userRulesPromptSuffix(), QString());
}

} // namespace
} // namespace tavrik
