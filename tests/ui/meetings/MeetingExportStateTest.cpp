// The meetings model's exports: share content, the clipboard summary and
// Markdown, and the kept page links.
#include "ui/meetings/MeetingsModelFixture.h"

namespace tavrik {
namespace {

using namespace test;
using MeetingExportStateTest = MeetingsModelTest;

TEST_F(MeetingExportStateTest, ShareContentCopiedSummaryAndNames)
{
    auto model = makeModel();
    EXPECT_FALSE(model->exports()->shareContent(true));
    EXPECT_TRUE(model->exports()->markdownNote().isEmpty());

    struct Case {
        std::optional<int> seconds;
        qint64 minutes;
    };
    for (const Case& c : {Case{std::nullopt, 0}, Case{89, 1}, Case{29, 0}, Case{90, 2}}) {
        const std::int64_t id = m_db->meetings().insertMeeting(kBase.addDays(-5), u"en-US"_s);
        if (c.seconds)
            m_db->meetings().endMeeting(id, kBase.addDays(-5).addSecs(*c.seconds));
        model->open(m_db, id);
        settle();
        EXPECT_EQ(model->exports()->shareContent(false)->durationMinutes, c.minutes) << c.seconds.value_or(-1);
    }

    const std::int64_t id = addMeeting(kBase, 30, {}, 0);
    addLine(id, kBase, kBase.addSecs(3), u"Hello"_s, u"others-2"_s);
    m_db->meetings().saveMeetingSummary(id, {}, u"All fine."_s, u""_s, u"- alpha\n\n\u2022 beta \n\u2610"_s, u""_s);
    m_db->meetings().renameMeeting(id, {});
    model->open(m_db, id);
    settle();

    const auto withLines = model->exports()->shareContent(true);
    ASSERT_TRUE(withLines);
    EXPECT_EQ(withLines->startedAt, u"2026-03-10T09:00:00Z"_s);
    EXPECT_EQ(withLines->durationMinutes, 30);
    EXPECT_EQ(withLines->summary, u"All fine."_s);
    EXPECT_TRUE(withLines->decisions.isEmpty());
    EXPECT_EQ(withLines->actionItems, (QStringList{u"alpha"_s, u"beta"_s}));
    ASSERT_TRUE(withLines->transcript);
    ASSERT_EQ(withLines->transcript->size(), 1);
    EXPECT_EQ(withLines->transcript->first().speaker, u"Speaker 2"_s);
    EXPECT_FALSE(model->exports()->shareContent(false)->transcript) << "absent, not empty";
    EXPECT_TRUE(MeetingExportState::listItems(std::nullopt).isEmpty());

    EXPECT_TRUE(model->exports()->pdfName().startsWith(u"Meeting "_s));
    EXPECT_TRUE(model->exports()->reminderNote().startsWith(u"From Tavrik \u00B7 Meeting \u00B7 "_s));

    model->exports()->copySummary();
    EXPECT_EQ(m_clipboard->writes, 1);
    EXPECT_TRUE(m_clipboard->formats.contains(ClipboardWatcher::kOwnContentType));
    const QStringList copied = m_clipboard->text.split(u'\n');
    EXPECT_EQ(copied.first(), u"Meeting"_s);
    EXPECT_TRUE(m_clipboard->text.contains(u"\n\nAll fine.\n\nAction items:\n"_s));
    EXPECT_FALSE(m_clipboard->text.contains(u"Decisions:"_s)) << "an empty decisions text has no section";
    EXPECT_TRUE(model->exports()->copied());
    m_clock.advance(1499ms);
    settle();
    EXPECT_TRUE(model->exports()->copied());
    m_clock.advance(1ms);
    settle();
    EXPECT_FALSE(model->exports()->copied());

    model->exports()->copyMarkdown();
    EXPECT_EQ(m_clipboard->text, u"# \n1 lines\n"_s);
    EXPECT_TRUE(m_clipboard->formats.contains(ClipboardWatcher::kOwnContentType));
    const QString saved = m_dir.filePath(u"outside/note.md"_s);
    ASSERT_TRUE(model->exports()->saveMarkdown(QUrl::fromLocalFile(saved)));
    EXPECT_EQ(QFile::permissions(saved), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(MeetingExportStateTest, KeepsTheNewestSharedLinkOfTheMeeting)
{
    const std::int64_t id = addMeeting(kBase, 5, u"Named"_s, 0);
    auto model = makeModel();
    reload(*model);
    ASSERT_EQ(model->selected()->id, id);

    EXPECT_TRUE(model->exports()->meetingLink().isEmpty());
    model->exports()->pageCreated({u"first"_s, u"https://example.com/first"_s, std::nullopt}, u"Named"_s, id);
    m_clock.advance(1000ms);
    model->exports()->pageCreated({u"second"_s, u"https://example.com/second"_s, std::nullopt}, u"Named"_s, id);
    EXPECT_EQ(model->exports()->meetingLink().value(u"slug"_s), u"second"_s);
    EXPECT_EQ(model->exports()->meetingLink().value(u"title"_s), u"Named"_s);
    model->exports()->removeMeetingLink(u"second"_s);
    EXPECT_EQ(model->exports()->meetingLink().value(u"slug"_s), u"first"_s);
}

} // namespace
} // namespace tavrik
