// The meetings model's summary: a new summary with its commitments, and where
// the model that writes it runs.
#include "ui/meetings/MeetingsModelFixture.h"

namespace tavrik {
namespace {

using namespace test;
using MeetingSummaryStateTest = MeetingsModelTest;

TEST_F(MeetingSummaryStateTest, ASummaryStoresItsJoinedListsAndCommitments)
{
    const std::int64_t id = addMeeting(kBase, 30, {}, 4);
    m_db->meetings().setMeetingTemplate(id, u"noSuchTemplate"_s);
    auto model = makeModel();
    reload(*model);
    m_db->meetings().setMeetingNotes(id, u"Bring the numbers"_s); // after the page loaded

    m_summary = {u"Budget review"_s,
                 u"We went through the budget."_s,
                 {u"Keep the plan"_s, u"Hire one more"_s},
                 {u"Ayse sends the report by Friday"_s},
                 {u"Check the invoices"_s}};
    model->summary()->summarize();
    EXPECT_TRUE(model->summary()->summarizing());
    model->summary()->summarize(); // one at a time
    EXPECT_EQ(m_modelCalls.size(), 1u);
    runModelCalls();
    EXPECT_FALSE(model->summary()->summarizing());

    ASSERT_TRUE(m_summaryAsked);
    EXPECT_EQ(m_summaryAsked->lines, 4);
    EXPECT_EQ(m_summaryAsked->meetingTemplate, MeetingTemplate::general);
    EXPECT_EQ(m_summaryAsked->notes, u"Bring the numbers"_s);
    const MeetingRecord stored = *m_db->meetings().meeting(id);
    EXPECT_EQ(stored.title, u"Budget review"_s);
    EXPECT_EQ(stored.decisions, u"Keep the plan\nHire one more"_s);
    EXPECT_EQ(stored.actionItems, u"Ayse sends the report by Friday"_s);
    const auto commitments = m_db->read([&](Connection& reader) {
        return reader.queryValue<std::int64_t>("SELECT count(*) FROM commitment WHERE meetingID = ?", id).value();
    });
    EXPECT_EQ(commitments, 4);
    EXPECT_EQ(m_notesSyncs, 1);
    EXPECT_EQ(model->selected()->title, u"Budget review"_s) << "reloaded";
}

TEST_F(MeetingSummaryStateTest, TheSummaryLineNamesWhereTheModelRuns)
{
    auto model = makeModel();
    EXPECT_EQ(model->summary()->engineText(), MeetingSummaryState::kOnDeviceModel);
    chooseBackend(ModelBackend::anthropic);
    model->refreshModel();
    EXPECT_EQ(model->summary()->engineText(), m_model.displayName());
    m_modelAvailable = false;
    model->refreshModel();
    EXPECT_EQ(model->summary()->engineText(), MeetingSummaryState::kExtractiveSummary);
    EXPECT_FALSE(model->summary()->modelAvailable());
}

} // namespace
} // namespace tavrik
