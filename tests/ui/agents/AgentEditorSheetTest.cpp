// The agent editor sheet offscreen: which controls each trigger and schedule
// shows, the Form/Markdown switch, the installed-app picker in its one-app
// mode, and the destination's note and notice. With TAVRIK_WRITE_REFERENCE=1
// it writes its pictures, light and dark, to tests/ui/reference/agents/.
#include "ui/agents/AgentEditorModel.h"

#include "agents/PluginFixture.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "ui/settings/CardTestSupport.h"

#include <QKeyEvent>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Tavrik_AgentsPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

class AgentEditorSheetTest : public PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        makePlugin(u"daily-report"_s, "#!/bin/sh\ncat\n", "name: Daily report\n");

        if (!m_engine.imageProvider(u"appicon"_s))
            m_engine.addImageProvider(u"appicon"_s, new TileProvider);
        AgentEditorModel::Services services;
        services.appNames = [](const QString& id) -> std::optional<QString> {
            return id == u"org.gnome.Calculator"_s ? std::optional(u"Calculator"_s) : std::nullopt;
        };
        services.installedApps = [] {
            return QList<InstalledApp>{
                {u"org.gnome.Calculator"_s, u"Calculator"_s}, {u"org.gnome.TextEditor"_s, u"Text Editor"_s}, {u"firefox"_s, u"Firefox"_s}};
        };
        services.approvals = &m_approvals;
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        m_model = std::make_unique<AgentEditorModel>(std::move(services), [this](std::optional<WorkflowRecord> outcome) {
            ++m_doneCalls;
            m_outcome = std::move(outcome);
        });

        m_window.resize(680, 720);
        m_window.setColor(DS::instance()->background());
        // The sheet is a popup: it hangs on an item of the window it covers.
        m_view = test::createView(m_engine,
                                  "import QtQuick\nimport Tavrik.Agents\n"
                                  "Item { id: host; required property AgentEditorModel editor; AgentEditorSheet { editor: host.editor } }",
                                  {{u"editor"_s, QVariant::fromValue<QObject*>(m_model.get())}});
        ASSERT_TRUE(m_view);
        m_view->setParentItem(m_window.contentItem());
        m_window.show();
    }

    void TearDown() override
    {
        m_view.reset();
        PluginFixture::TearDown();
    }

    static WorkflowRecord agent()
    {
        WorkflowRecord agent;
        agent.id = 3;
        agent.name = u"Weekly review"_s;
        agent.prompt = u"Summarise what I worked on this week: the projects, the decisions and what is still open."_s;
        agent.schedule = WorkflowRecord::Schedule::weekly;
        agent.hour = 9;
        agent.weekday = 6;
        agent.lookbackHours = 168;
        agent.saveToNotes = true;
        agent.sendTo = u"plugin:daily-report"_s;
        return agent;
    }

    void open(const WorkflowRecord& agent)
    {
        m_model->edit(agent);
        test::settle();
    }

    QQuickItem* root() const
    {
        return m_window.contentItem()->parentItem() ? m_window.contentItem()->parentItem() : m_window.contentItem();
    }
    QQuickItem* find(const char* name) const { return test::findVisible(root(), name); }
    QStringList shown(std::initializer_list<const char*> names) const
    {
        QStringList visible;
        for (const char* name : names)
            if (find(name))
                visible << QString::fromUtf8(name);
        return visible;
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::clickCentre(m_window, *item);
        test::settle();
    }

    // The segment or button of `parent` whose text is `title`.
    QQuickItem* button(QQuickItem* parent, const QString& title) const
    {
        for (QQuickItem* item : test::findAllVisible(parent, ""))
            if (item->property("text").toString() == title && item->inherits("QQuickAbstractButton"))
                return item;
        return nullptr;
    }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<AgentEditorModel> m_model;
    std::unique_ptr<QQuickItem> m_view;
    int m_doneCalls = 0;
    std::optional<WorkflowRecord> m_outcome;
};

TEST_F(AgentEditorSheetTest, EachTriggerShowsItsOwnControls)
{
    open(agent());
    ASSERT_TRUE(find("form"));
    EXPECT_EQ(find("sendToPicker")->property("currentText").toString(), u"Plugin: Daily report (not approved)"_s);
    EXPECT_EQ(find("pluginNote")->property("text").toString(),
              u"The output goes to the plugin's program on this computer as JSON; what the program does with it is up to the program."_s);
    EXPECT_FALSE(find("outsideAppNotice"));
    test::writeReference(m_window, "agents", "editor-weekly-plugin");

    const QList<std::tuple<const char*, WorkflowRecord::Schedule, QStringList>> table{
        {"schedule", WorkflowRecord::Schedule::hourly, {u"schedulePicker"_s}},
        {"schedule", WorkflowRecord::Schedule::daily, {u"schedulePicker"_s, u"hourPicker"_s}},
        {"schedule", WorkflowRecord::Schedule::weekly, {u"schedulePicker"_s, u"hourPicker"_s, u"weekdayPicker"_s}},
        {"sometimes", WorkflowRecord::Schedule::daily, {u"schedulePicker"_s, u"hourPicker"_s}},
        {"meeting_ended", WorkflowRecord::Schedule::weekly, {}},
        {"day_started", WorkflowRecord::Schedule::weekly, {}},
        {"watched", WorkflowRecord::Schedule::weekly, {u"wordField"_s}},
        {"app_opened", WorkflowRecord::Schedule::weekly, {u"appButton"_s}},
    };
    for (const auto& [trigger, schedule, controls] : table) {
        SCOPED_TRACE(trigger);
        WorkflowRecord edited = agent();
        edited.trigger = QString::fromUtf8(trigger);
        edited.schedule = schedule;
        edited.triggerValue = u"org.gnome.Calculator"_s;
        open(edited);
        EXPECT_EQ(shown({"schedulePicker", "hourPicker", "weekdayPicker", "wordField", "appButton"}), controls);
        EXPECT_TRUE(find("triggerPicker"));
    }
    // Switching from the app to the word keeps the value: the field shows the id.
    m_model->setTrigger(AgentEditorModel::Trigger::Watched);
    test::settle();
    EXPECT_EQ(find("wordField")->property("text").toString(), u"org.gnome.Calculator"_s);
}

TEST_F(AgentEditorSheetTest, MarkdownShowsTheFileAndAFailedFormSwitchShowsTheMessage)
{
    open(agent());
    click(button(find("modePicker"), u"Markdown"_s));
    ASSERT_TRUE(m_model->markdownMode());
    EXPECT_FALSE(find("form"));
    QQuickItem* editor = find("markdownEditor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->property("text").toString(), m_model->markdown());
    EXPECT_TRUE(m_model->markdown().contains(u"send_to: plugin:daily-report"_s));
    test::writeReference(m_window, "agents", "editor-markdown");

    m_model->setMarkdown(m_model->markdown().replace(u"notify: true"_s, u"notify: maybe"_s));
    click(button(find("modePicker"), u"Form"_s));
    EXPECT_TRUE(m_model->markdownMode());
    ASSERT_TRUE(find("errorText"));
    EXPECT_EQ(find("errorText")->property("text").toString(), u"notify must be true or false."_s);
    EXPECT_TRUE(find("markdownEditor")->property("text").toString().contains(u"notify: maybe"_s));

    m_model->setMarkdown(m_model->markdown().replace(u"notify: maybe"_s, u"notify: no"_s));
    click(button(find("modePicker"), u"Form"_s));
    EXPECT_FALSE(m_model->markdownMode());
    EXPECT_FALSE(find("errorText"));
    EXPECT_TRUE(find("form"));
    EXPECT_FALSE(find("notify")->property("checked").toBool()) << "the form shows what the text set";

    click(find("cancel"));
    EXPECT_EQ(m_doneCalls, 1);
    EXPECT_FALSE(m_outcome);
}

TEST_F(AgentEditorSheetTest, TheAppPickerChoosesOneAppForTheTrigger)
{
    WorkflowRecord edited = agent();
    edited.id.reset();
    edited.name = u"Calculator notes"_s;
    edited.prompt = u"Note what I worked out."_s;
    edited.trigger = u"app_opened"_s;
    edited.lookbackHours = 1;
    edited.sendTo = u"slack"_s;
    open(edited);
    EXPECT_EQ(find("appButton")->property("text").toString(), u"Choose app…"_s);
    EXPECT_FALSE(find("pluginNote"));
    ASSERT_TRUE(find("outsideAppNotice"));
    EXPECT_EQ(find("outsideAppNotice")->property("message").toString(), u"Posts to a channel through an incoming webhook."_s);

    click(find("appButton"));
    ASSERT_TRUE(test::waitFor([&] { return test::findAllVisible(root(), "appChoice").size() == 3; }));
    EXPECT_FALSE(find("pickerAdd")->isEnabled());
    // By name: Calculator, Firefox, Text Editor; a second pick replaces the first.
    click(test::findAllVisible(root(), "appChoice").value(2));
    click(test::findAllVisible(root(), "appChoice").value(0));
    test::writeReference(m_window, "agents", "app-picker-one");
    click(find("pickerAdd"));
    EXPECT_TRUE(test::waitFor([&] { return !find("appPicker"); }));
    EXPECT_EQ(m_model->triggerValue(), u"org.gnome.Calculator"_s);
    EXPECT_EQ(find("appButton")->property("text").toString(), u"Calculator"_s);
    test::writeReference(m_window, "agents", "editor-app-outside");

    click(find("save"));
    ASSERT_EQ(m_doneCalls, 1);
    ASSERT_TRUE(m_outcome);
    EXPECT_EQ(m_outcome->triggerValue, u"org.gnome.Calculator"_s);
    EXPECT_FALSE(find("form")) << "a saved sheet closes";
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
