// The meetings model's translation: batches with their context, lines
// already in the language, and a late batch.
#include "ui/meetings/MeetingsModelFixture.h"

namespace tavrik {
namespace {

using namespace test;
using MeetingTranslationStateTest = MeetingsModelTest;

TEST_F(MeetingTranslationStateTest, TranslatesInBatchesOfTwentyWithTheThreeLinesBefore)
{
    addMeeting(kBase, 30, u"Long"_s, 45);
    auto model = makeModel();
    reload(*model);
    ASSERT_EQ(model->transcript().size(), 45);

    model->translation()->translate(u"de"_s);
    EXPECT_TRUE(model->translation()->translating());
    EXPECT_EQ(model->translation()->language(), u"de"_s);
    runModelCalls();
    EXPECT_FALSE(model->translation()->translating());
    ASSERT_EQ(m_batches.size(), 3);
    EXPECT_EQ(m_batches[0].lines.size(), 20);
    EXPECT_EQ(m_batches[1].lines.size(), 20);
    EXPECT_EQ(m_batches[2].lines.size(), 5);
    EXPECT_TRUE(m_batches[0].context.isEmpty());
    const auto text = [&](int n) { return model->transcript().at(n - 1).text; };
    EXPECT_EQ(m_batches[1].context, (QStringList{text(18), text(19), text(20)}));
    EXPECT_EQ(m_batches[2].context, (QStringList{text(38), text(39), text(40)}));
    EXPECT_EQ(model->translation()->translations().size(), 45);
    EXPECT_EQ(model->translation()->translations().value(*model->transcript().at(44).id), u"de: "_s + text(45));
    EXPECT_EQ(model->translation()->engine(), MeetingTranslationState::ModelEngine);
}

TEST_F(MeetingTranslationStateTest, TheEngineIsWhoTranslatedTheLastBatch)
{
    addMeeting(kBase, 5, u"Short"_s, 2);
    auto model = makeModel();
    reload(*model);
    EXPECT_EQ(model->translation()->engine(), MeetingTranslationState::NoEngine);
    struct Case {
        Translator::Engine translatedBy;
        MeetingTranslationState::Engine shown;
    };
    for (const Case& c : {Case{Translator::Engine::apple, MeetingTranslationState::SystemEngine},
                          Case{Translator::Engine::model, MeetingTranslationState::ModelEngine}}) {
        m_translatedBy = c.translatedBy;
        model->translation()->translate(u"de"_s);
        runModelCalls();
        EXPECT_EQ(model->translation()->engine(), c.shown);
    }
}

TEST_F(MeetingTranslationStateTest, LinesAlreadyInTheTargetLanguageAreNotSent)
{
    addMeeting(kBase, 5, u"German"_s, 3);
    auto model = makeModel();
    reload(*model);

    // Sure enough: nothing to send, the run ends at once.
    m_recognizer->hypothesis = LanguageHypothesis{u"de"_s, 0.8};
    model->translation()->translate(u"de"_s);
    EXPECT_FALSE(model->translation()->translating());
    EXPECT_EQ(model->translation()->language(), u"de"_s);
    EXPECT_TRUE(m_modelCalls.empty());

    // Not sure enough: sent.
    m_recognizer->hypothesis = LanguageHypothesis{u"de"_s, 0.79};
    model->translation()->translate(u"de"_s);
    runModelCalls();
    ASSERT_EQ(m_batches.size(), 1);
    EXPECT_EQ(m_batches[0].lines.size(), 3);

    // Without an answer model nothing changes at all.
    m_modelAvailable = false;
    model->translation()->hide();
    model->translation()->translate(u"fr"_s);
    EXPECT_FALSE(model->translation()->language());
    EXPECT_EQ(m_batches.size(), 1);
}

TEST_F(MeetingTranslationStateTest, ABatchReturningAfterTheMeetingOrLanguageChangedIsDropped)
{
    const std::int64_t other = addMeeting(kBase, 5, u"Other"_s, 2);
    const std::int64_t shown = addMeeting(kBase.addSecs(600), 30, u"Shown"_s, 25);
    auto model = makeModel();
    reload(*model);
    ASSERT_EQ(model->selected()->id, shown);

    model->translation()->translate(u"de"_s);
    ASSERT_EQ(m_modelCalls.size(), 1u);
    model->select(other);
    settle();
    runModelCalls();
    EXPECT_TRUE(model->translation()->translations().isEmpty()) << "the late batch belongs to another meeting";
    EXPECT_FALSE(model->translation()->translating());
    EXPECT_EQ(m_batches.size(), 1) << "and no further batch goes out";

    // The same for a language switched off and on again meanwhile.
    model->select(shown);
    settle();
    model->translation()->translate(u"de"_s);
    model->translation()->hide();
    model->translation()->setLanguage(u"fr"_s);
    runModelCalls();
    EXPECT_TRUE(model->translation()->translations().isEmpty());
    EXPECT_FALSE(model->translation()->translating());
}

} // namespace
} // namespace tavrik
