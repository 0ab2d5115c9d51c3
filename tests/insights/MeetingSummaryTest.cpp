// A meeting's summary: what the model is asked with each template, and the
// summary picked from the transcript when no model answers.
#include "insights/MeetingSummary.h"

#include "database/Records.h"
#include "models/LocalModel.h"
#include "platform/ondevice/OnDeviceModel.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

TranscriptSegment line(const char* speaker, const QString& text)
{
    TranscriptSegment segment;
    segment.speaker = QString::fromUtf8(speaker);
    segment.text = text;
    return segment;
}

class MeetingSummaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalModel::Backends backends;
        backends.onDevice = std::make_shared<OnDeviceModelNone>();
        backends.cloudConfigured = [](ModelBackend) { return true; };
        backends.cloudComplete = [this](ModelBackend, const QString&, const QString& system, const QString& user, bool) {
            ++m_asked;
            m_system = system;
            m_user = user;
            return m_reply;
        };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
        choose(ModelBackend::openai);
    }

    void choose(ModelBackend backend)
    {
        LocalModel::Choice choice;
        choice.backend = backend;
        m_model.setChoice(choice);
    }

    LocalModel m_model;
    QString m_reply;
    QString m_system;
    QString m_user;
    int m_asked = 0;
};

TEST_F(MeetingSummaryTest, TheModelIsAskedWithTheTemplateNotesAndTheTranscriptsEnd)
{
    const QList<TranscriptSegment> segments{line("you", QStringLiteral("Let us ship on Friday.")),
                                            line("others-2", QString(20000, QLatin1Char('x')))};
    m_reply = QStringLiteral(R"({"title":"Ship date","summary":"Agreed on Friday.","decisions":["Ship Friday"]})");
    const MeetingSummary summary =
        Summarizer::summarize(m_model, segments, QStringLiteral("en-US"), QStringLiteral("  \n "), MeetingTemplate::standup);
    EXPECT_EQ(summary, (MeetingSummary{"Ship date", "Agreed on Friday.", {"Ship Friday"}, {}, {}}));
    EXPECT_TRUE(m_system.contains(QStringLiteral("nobody asked for anything. This is a standup.")));
    EXPECT_TRUE(m_system.contains(QStringLiteral("someone took on. Write in the transcript's language (en-US).\nRespond with")));
    EXPECT_TRUE(m_user.startsWith(QStringLiteral("Transcript:\n"))) << "white-space notes give no block";
    EXPECT_EQ(m_user.size(), QStringLiteral("Transcript:\n").size() + 12000) << "only the transcript's last 12000 characters";

    EXPECT_EQ(Summarizer::summarySystemPrompt(MeetingTemplate::general, QStringLiteral("tr-TR"), QString()).size(), 319 + 44)
        << "the instructions, character for character, and the language line";
    EXPECT_EQ(Summarizer::kSummaryExample.size(), 126);
    const QString notes = Summarizer::notesBlock(QString(5000, QLatin1Char('n')));
    EXPECT_TRUE(notes.endsWith(QString(3000, QLatin1Char('n')) + QStringLiteral("\n\n")));
    EXPECT_FALSE(notes.contains(QString(3001, QLatin1Char('n')))) << "the first 3000 characters of the notes";
    EXPECT_EQ(Summarizer::transcriptText({line("you", "a"), line("others", "b"), line("others-3", "c"), line("Ada", "d")}),
              QStringLiteral("You: a\nOthers: b\nSpeaker 3: c\nAda: d"));
    EXPECT_EQ(meetingTemplateFromRaw(QStringLiteral("lecture")), MeetingTemplate::lecture);
    EXPECT_EQ(meetingTemplateFromRaw(QStringLiteral("retro")), MeetingTemplate::general);
}

TEST_F(MeetingSummaryTest, WithoutAUsableReplyTheSummaryIsPickedFromTheTranscript)
{
    const QList<TranscriptSegment> segments{line("you", QStringLiteral("We will review the budget tomorrow.")),
                                            line("others", QStringLiteral("The transaction log is broken. Ok.")),
                                            line("others", QStringLiteral("Someone should fix the budget sheet."))};
    m_reply = QStringLiteral(R"({"title":"No summary key"})");
    const MeetingSummary summary =
        Summarizer::summarize(m_model, segments, QStringLiteral("en-US"), std::nullopt, MeetingTemplate::general);
    EXPECT_EQ(summary.title, QStringLiteral("Review Budget Tomorrow"));
    EXPECT_EQ(
        summary.actionItems,
        (QStringList{"We will review the budget tomorrow.", "The transaction log is broken.", "Someone should fix the budget sheet."}))
        << "a cue also matches inside a longer word";
    EXPECT_TRUE(summary.summary.startsWith(QStringLiteral("We will review the budget tomorrow.")));

    choose(ModelBackend::apple); // no model of its own on this system
    const int asked = m_asked;
    EXPECT_EQ(Summarizer::summarize(m_model, segments, QStringLiteral("en-US"), std::nullopt, MeetingTemplate::general).title,
              QStringLiteral("Review Budget Tomorrow"));
    EXPECT_EQ(m_asked, asked);

    EXPECT_EQ(Summarizer::extractiveSummary(QStringLiteral("Ok. Yes. Fine."), 5), (MeetingSummary{"Meeting", "", {}, {}, {}}));
    QString seven;
    for (int i = 1; i <= 7; ++i)
        seven += QStringLiteral("Person %1 should call back. ").arg(i);
    EXPECT_EQ(Summarizer::extractiveSummary(seven, 5).actionItems.size(), 5);
}

} // namespace
} // namespace tavrik
