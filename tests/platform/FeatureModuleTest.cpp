// Feature modules load from the build tree's module folder, found through the
// test program's run path as the program finds its own.
#include "platform/calendar/CalendarModule.h"
#include "platform/modules/FeatureModule.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace tavrik;

namespace {

QStringList warnings;

void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings.append(message);
}

class FeatureModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        warnings.clear();
        m_previous = qInstallMessageHandler(keepWarnings);
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST_F(FeatureModuleTest, AMissingModuleGivesNoEntryAndIsReportedOnce)
{
    FeatureModule missing("libtavrik-missing-part.so");
    EXPECT_EQ(missing.entry("tavrikCreateCalendarStore"), nullptr);
    EXPECT_EQ(missing.entry("tavrikCreateCalendarStore"), nullptr);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("libtavrik-missing-part.so could not be loaded"))) << warnings[0].toStdString();
}

TEST_F(FeatureModuleTest, TheCalendarModuleHasItsEntriesAndNoOthers)
{
    FeatureModule calendar(CalendarModule::kFileName);
    auto* makeStore = calendar.entry<CalendarModule::CalendarStoreFactory>(CalendarModule::kCalendarStoreEntry);
    auto* makeList = calendar.entry<CalendarModule::TaskListFactory>(CalendarModule::kTaskListEntry);
    ASSERT_NE(makeStore, nullptr);
    ASSERT_NE(makeList, nullptr);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    // Its own code stays inside: only the entries are visible.
    EXPECT_EQ(calendar.entry("_ZN6tavrik16CalendarStoreEds11isAvailableEv"), nullptr);

    std::unique_ptr<CalendarStore> store(makeStore());
    std::unique_ptr<TaskList> list(makeList());
    EXPECT_NE(store, nullptr);
    EXPECT_NE(list, nullptr);
}
