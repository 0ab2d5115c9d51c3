// Action items through a fake task list: what each reminder carries, what is
// skipped, the sentences of the failures, and that a failed batch leaves
// nothing behind for the next call.
#include "connectors/RemindersExport.h"

#include "platform/calendar/TaskListFake.h"

#include <gtest/gtest.h>

using namespace tavrik;

namespace {

QStringList g_appLog;

void collectAppLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "com.tavrik.Tavrik.app")
        g_appLog.append(message);
}

class RemindersExportTest : public ::testing::Test {
protected:
    RemindersExportTest()
    {
        g_appLog.clear();
        m_previousHandler = qInstallMessageHandler(collectAppLog);
    }
    ~RemindersExportTest() override { qInstallMessageHandler(m_previousHandler); }

    TaskListFake m_tasks;
    const QString m_notes = QStringLiteral("From Tavrik · Planning · Jan 5, 2026 at 3:04 PM");

private:
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace

TEST_F(RemindersExportTest, TrimsItemsSkipsBlankOnesAndGivesEachTheNotes)
{
    const QStringList items{
        QStringLiteral("  Send the budget\t"),
        QString(),
        QStringLiteral(" \t  "),
        QStringLiteral(" First line\nsecond line "), // the line break stays
        QStringLiteral("\u00a0Book the room\u2003"), // Unicode spaces are spaces
        QStringLiteral("\nCall Ann\n"), // line breaks are not trimmed
    };

    const RemindersOutcome outcome = addToReminders(m_tasks, items, m_notes);

    EXPECT_EQ(outcome, (RemindersOutcome{4, std::nullopt}));
    const std::vector<std::vector<TaskItem>> expected{{
        {QStringLiteral("Send the budget"), m_notes},
        {QStringLiteral("First line\nsecond line"), m_notes},
        {QStringLiteral("Book the room"), m_notes},
        {QStringLiteral("\nCall Ann\n"), m_notes},
    }};
    EXPECT_EQ(m_tasks.batches(), expected);
    EXPECT_EQ(g_appLog, QStringList{QStringLiteral("Added 4 reminders")});
}

TEST_F(RemindersExportTest, NothingToAddStillAsksForTheListAndLogsZero)
{
    for (const QStringList& items : {QStringList{}, QStringList{QStringLiteral("  "), QStringLiteral("\t")}}) {
        SCOPED_TRACE(items.join(u'|').toStdString());
        g_appLog.clear();
        EXPECT_EQ(addToReminders(m_tasks, items, m_notes), (RemindersOutcome{0, std::nullopt}));
        EXPECT_EQ(g_appLog, QStringList{QStringLiteral("Added 0 reminders")});
    }
    EXPECT_EQ(m_tasks.calls(), 2);

    m_tasks.setHasList(false);
    EXPECT_EQ(addToReminders(m_tasks, {}, m_notes), (RemindersOutcome{std::nullopt, QStringLiteral("No Reminders list is available.")}));
}

TEST_F(RemindersExportTest, WithoutAListNothingIsAddedAndNothingLogged)
{
    m_tasks.setHasList(false);
    EXPECT_EQ(addToReminders(m_tasks, {QStringLiteral("Send the budget")}, m_notes),
              (RemindersOutcome{std::nullopt, QStringLiteral("No Reminders list is available.")}));
    EXPECT_TRUE(m_tasks.batches().empty());
    EXPECT_TRUE(g_appLog.isEmpty());
}

TEST_F(RemindersExportTest, AFailedBatchAddsNothingThenOrLater)
{
    m_tasks.failNextBatchAt(1, QStringLiteral("The task list is read-only."));
    const RemindersOutcome failed =
        addToReminders(m_tasks, {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}, m_notes);
    EXPECT_EQ(failed, (RemindersOutcome{std::nullopt, QStringLiteral("The task list is read-only.")}));
    EXPECT_TRUE(m_tasks.batches().empty());
    EXPECT_TRUE(g_appLog.isEmpty());

    const RemindersOutcome next = addToReminders(m_tasks, {QStringLiteral("Four")}, m_notes);
    EXPECT_EQ(next, (RemindersOutcome{1, std::nullopt}));
    const std::vector<std::vector<TaskItem>> expected{{{QStringLiteral("Four"), m_notes}}};
    EXPECT_EQ(m_tasks.batches(), expected) << "only the next call's own item";
}

TEST_F(RemindersExportTest, AFailureWithoutWordsStillGetsASentence)
{
    m_tasks.failNextBatchAt(0, QString());
    const RemindersOutcome outcome = addToReminders(m_tasks, {QStringLiteral("One")}, m_notes);
    ASSERT_TRUE(outcome.message.has_value());
    EXPECT_FALSE(outcome.message->isEmpty());
    EXPECT_FALSE(outcome.added.has_value());
}
