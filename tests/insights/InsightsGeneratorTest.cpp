// The daily digest and an agent's scheduled task: what the model is asked,
// and the digest composed from the log when no model answers.
#include "insights/InsightsGenerator.h"

#include "models/LocalModel.h"
#include "platform/ondevice/OnDeviceModel.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using InsightsGenerator::DigestJSON;

const QString kLog = QStringLiteral("Xcode: 40 moments, 09:00–11:30\n"
                                    "Safari: 12 moments, 10:00–10:40\n"
                                    "Terminal: 3 moments, 11:00–11:05\n"
                                    "[09:03] Xcode — main.c: int main\n"
                                    "[09:30] Safari — Docs: reference\n"
                                    "Meeting 14:00: Stand-up — no summary\n");

class InsightsGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalModel::Backends backends;
        backends.onDevice = std::make_shared<OnDeviceModelNone>();
        backends.cloudConfigured = [](ModelBackend) { return true; };
        backends.cloudComplete = [this](ModelBackend, const QString&, const QString& system, const QString&, bool) {
            ++m_asked;
            m_system = system;
            return m_reply;
        };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
    }

    void choose(ModelBackend backend)
    {
        LocalModel::Choice choice;
        choice.backend = backend;
        m_model.setChoice(choice);
    }

    LocalModel m_model;
    PromptTexts m_texts{[](const QString&) { return QStringLiteral("Turkish"); }, [] { return QStringLiteral(" RULES"); }};
    QString m_reply;
    QString m_system;
    int m_asked = 0;
};

TEST_F(InsightsGeneratorTest, TheDigestComesFromTheModelOrElseFromTheLog)
{
    const DigestJSON fromLog{
        QStringLiteral("Mostly Xcode"),
        QStringLiteral("Xcode: 40 moments, 09:00–11:30; Safari: 12 moments, 10:00–10:40; Terminal: 3 moments, 11:00–11:05"),
        {QStringLiteral("[09:03] Xcode — main.c: int main"), QStringLiteral("[09:30] Safari — Docs: reference")},
        {}};
    choose(ModelBackend::anthropic);
    m_reply = QStringLiteral(R"({"headline":"Shipped","summary":"Worked.","highlights":["09:00 build"],"newFacts":[]})");
    EXPECT_EQ(InsightsGenerator::generate(m_model, QDate(2025, 3, 10), kLog, {}, m_texts),
              (DigestJSON{QStringLiteral("Shipped"), QStringLiteral("Worked."), {QStringLiteral("09:00 build")}, {}}));
    EXPECT_TRUE(m_system.startsWith(InsightsGenerator::digestInstructions({}, m_texts)));
    EXPECT_TRUE(m_system.contains(QStringLiteral("Write in Turkish. Known facts about the user: none yet. RULES")));

    m_reply = QStringLiteral(R"({"headline":"Shipped","summary":"Worked.","highlights":[]})"); // no newFacts
    EXPECT_EQ(InsightsGenerator::generate(m_model, QDate(2025, 3, 10), kLog, {}, m_texts), fromLog);

    choose(ModelBackend::apple); // this system has no model of its own
    const int asked = m_asked;
    EXPECT_EQ(InsightsGenerator::generate(m_model, QDate(2025, 3, 10), kLog, {}, m_texts), fromLog);
    EXPECT_EQ(m_asked, asked);
}

TEST_F(InsightsGeneratorTest, TheLogsOwnDigest)
{
    QString moments;
    for (int i = 0; i < 8; ++i)
        moments += QStringLiteral("[10:0%1] Xcode — main.c: line\n").arg(i);
    const DigestJSON noApps = InsightsGenerator::digestFromLog(moments);
    EXPECT_EQ(noApps.headline, QStringLiteral("A day"));
    EXPECT_EQ(noApps.summary, QString());
    ASSERT_EQ(noApps.highlights.size(), 5);
    EXPECT_EQ(noApps.highlights.first(), QStringLiteral("[10:00] Xcode — main.c: line"));
    EXPECT_EQ(InsightsGenerator::digestFromLog(QString()).headline, QStringLiteral("A day"));
}

TEST_F(InsightsGeneratorTest, AScheduledTaskWithoutAnAnswerGivesTheLogsSummaryAndHighlights)
{
    choose(ModelBackend::apple);
    EXPECT_EQ(InsightsGenerator::runTask(m_model, QStringLiteral("What did I do?"), kLog, {QStringLiteral("Uses Xcode")},
                                         QStringLiteral("the last day"), m_texts),
              QStringLiteral("Xcode: 40 moments, 09:00–11:30; Safari: 12 moments, 10:00–10:40; Terminal: 3 moments, 11:00–11:05\n"
                             "[09:03] Xcode — main.c: int main\n"
                             "[09:30] Safari — Docs: reference"));
    choose(ModelBackend::openai);
    m_reply = QString();
    EXPECT_EQ(InsightsGenerator::runTask(m_model, QStringLiteral("Sum up"), kLog, {}, QStringLiteral("the last day"), m_texts), QString())
        << "an empty answer is still the answer";
    EXPECT_TRUE(m_system.startsWith(QStringLiteral("You run a scheduled task for the user of a private screen-memory app, from a compact "
                                                   "log of what was on their screen and in their meetings during the last day.")));
}

TEST(PromptTextsTest, TheSystemsTextsNameTheLanguageOfATextAndCarryTheRules)
{
    const PromptTexts texts = PromptTexts::system();
    EXPECT_EQ(texts.languageOf(QStringLiteral("Bugün öğleden sonra toplantıda yeni tasarımı konuştuk ve herkes çok beğendi; "
                                              "yarın sabah müşteriye göndereceğiz.")),
              QStringLiteral("Turkish"));
    EXPECT_EQ(texts.rules(), QString()) << "no rules stored in this process";
}

} // namespace
} // namespace tavrik
