// Reminders in a real Evolution Data Server's default task list (the built-in
// local one), on the private session bus of tests/support/with-session; the
// tasks are read back through the service's own client.
#include "connectors/RemindersExport.h"

#include "platform/GLibHandles.h"
#include "platform/calendar/TaskListEds.h"
#include "support/EdsSession.h"

#undef signals
#include <libecal/libecal.h>
#define signals Q_SIGNALS

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace tavrik;
using tavrik::test::insidePrivateSession;
using tavrik::test::kNotInsideSession;
using tavrik::test::SharedEdsServices;

namespace {

constexpr char kSwitchedOffList[] = "tavrik-test-old-tasks";

// A task list the user switched off, to be made the default.
bool writeSources()
{
    return tavrik::test::writeFile(
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/evolution/sources/") + QLatin1String(kSwitchedOffList) + ".source",
        "[Data Source]\nDisplayName=Old tasks\nEnabled=false\nParent=local-stub\n\n[Task List]\nBackendName=local\n");
}

// Makes a task list the default for this process (settings live in memory
// under with-session) while it lives.
class DefaultTaskList {
public:
    explicit DefaultTaskList(const char* uid)
        : m_settings(g_settings_new("org.gnome.Evolution.DefaultSources"))
    {
        g_settings_set_string(m_settings.get(), "default-task-list", uid);
    }
    ~DefaultTaskList() { g_settings_reset(m_settings.get(), "default-task-list"); }

private:
    glib::Object<GSettings> m_settings;
};

// (summary, description) of every VTODO in the default task list, by summary.
std::vector<std::pair<QString, QString>> defaultListTasks()
{
    GError* rawError = nullptr;
    const glib::Object<ESourceRegistry> registry(e_source_registry_new_sync(nullptr, &rawError));
    const glib::Object<ESource> source(registry ? e_source_registry_ref_default_task_list(registry.get()) : nullptr);
    const glib::Object<EClient> client(
        source ? e_cal_client_connect_sync(source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS, guint32(-1), nullptr, &rawError) : nullptr);
    GSList* components = nullptr;
    if (client)
        e_cal_client_get_object_list_sync(E_CAL_CLIENT(client.get()), "#t", &components, nullptr, &rawError);
    const glib::Error error(rawError);
    EXPECT_FALSE(error) << error->message;

    std::vector<std::pair<QString, QString>> tasks;
    for (GSList* item = components; item; item = item->next) {
        auto* component = static_cast<ICalComponent*>(item->data);
        EXPECT_EQ(i_cal_component_isa(component), I_CAL_VTODO_COMPONENT);
        tasks.emplace_back(QString::fromUtf8(i_cal_component_get_summary(component)),
                           QString::fromUtf8(i_cal_component_get_description(component)));
    }
    e_util_free_nullable_object_slist(components);
    std::sort(tasks.begin(), tasks.end());
    return tasks;
}

class RemindersExportEdsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!insidePrivateSession())
            GTEST_SKIP() << kNotInsideSession;
        const QString& problem = SharedEdsServices::start(writeSources);
        if (!problem.isEmpty())
            GTEST_SKIP() << problem.toStdString();
    }
};

} // namespace

// Declared first so it runs before the service is started.
TEST(RemindersExportWithoutService, SaysNoListIsAvailable)
{
    if (!insidePrivateSession())
        GTEST_SKIP() << kNotInsideSession;
    if (SharedEdsServices::started())
        GTEST_SKIP() << "the task service already runs in this session (tests ran out of order)";
    TaskListEds tasks;
    EXPECT_EQ(addToReminders(tasks, {QStringLiteral("Send the budget")}, QStringLiteral("notes")),
              (RemindersOutcome{std::nullopt, QStringLiteral("No Reminders list is available.")}));
}

TEST_F(RemindersExportEdsTest, AddsTrimmedItemsAsTasksOfTheDefaultList)
{
    TaskListEds tasks;
    const QString notes = QStringLiteral("From Tavrik · Planning · Jan 5, 2026 at 3:04 PM");
    const RemindersOutcome outcome = addToReminders(
        tasks, {QStringLiteral("  Send the budget\t"), QStringLiteral(" \t "), QStringLiteral("Book the room\nfor Friday")}, notes);

    EXPECT_EQ(outcome, (RemindersOutcome{2, std::nullopt}));
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("Book the room\nfor Friday"), notes},
        {QStringLiteral("Send the budget"), notes},
    };
    EXPECT_EQ(defaultListTasks(), expected);

    // Nothing to add still finds the list.
    EXPECT_EQ(addToReminders(tasks, {}, notes), (RemindersOutcome{0, std::nullopt}));
    EXPECT_EQ(defaultListTasks().size(), 2u);
}

TEST_F(RemindersExportEdsTest, ASwitchedOffDefaultListIsNoList)
{
    const DefaultTaskList switchedOff(kSwitchedOffList);
    TaskListEds tasks;
    EXPECT_EQ(addToReminders(tasks, {QStringLiteral("Send the budget")}, QString()),
              (RemindersOutcome{std::nullopt, QStringLiteral("No Reminders list is available.")}));
}
