// The meetings view offscreen over the real model and a real store: the list
// by day, the meeting page with its summary and transcript, rows made only
// for the lines on screen, and the controls hidden where this computer has no
// service for them. With TAVRIK_WRITE_REFERENCE=1 it also writes the section,
// light and dark, to tests/ui/reference/meetings/ for review.
#include "ui/meetings/MeetingsFixture.h"

#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Meetings_SidePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_MeetingsPlugin)

namespace tavrik::test {
namespace {

class MeetingsViewTest : public ::testing::Test, public MeetingsFixture {
protected:
    QDateTime at(int day, int hour, int minute = 0, int second = 0) const
    {
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), QTimeZone::utc());
    }

    // Two meetings today and one yesterday; the newest summarised, with
    // named voices, notes and kept audio.
    void addDay()
    {
        const std::int64_t review = addMeeting(QStringLiteral("Design review"), at(3, 16, 5), 25);
        addLine(review, at(3, 16, 6), QStringLiteral("you"), QStringLiteral("Shall we go through the open points?"));
        const std::int64_t standup = addMeeting(QStringLiteral("Standup"), at(4, 9, 0), 15);
        addLine(standup, at(4, 9, 1), QStringLiteral("others"), QStringLiteral("Nothing blocked on my side."));
        m_planning = addMeeting(QStringLiteral("Quarter planning"), at(4, 13, 30), 62);
        const char* lines[][2] = {
            {"you", "Let's start with the roadmap for the next quarter."},
            {"you", "The search rewrite is the biggest item."},
            {"others-1", "Agreed. I would ship the import first, it is nearly done and people keep asking for it."},
            {"others-2", "Then we need the migration plan by Friday."},
            {"you", "I can write it."},
            {"others-1", "Good. Let's also keep an eye on the meeting audio size."},
        };
        int offset = 0;
        for (const auto& line : lines) {
            addLine(m_planning, at(4, 13, 31 + offset, 0), QString::fromLatin1(line[0]), QString::fromLatin1(line[1]));
            offset += 1;
        }
        m_db->meetings().renameSpeaker(m_planning, QStringLiteral("others-1"), QStringLiteral("Ana"));
        m_db->meetings().setMeetingNotes(m_planning, QStringLiteral("Ask Ana about the import dates."));
        m_db->meetings().setMeetingAudio(m_planning, QStringLiteral("planning.m4a.enc"), 1'240'000);
        summarise(m_planning, QStringLiteral("Quarter planning"),
                  QStringLiteral("The team agreed to ship the import first and start the search rewrite after it."),
                  QStringLiteral("Ship the import before the search rewrite\nKeep the meeting audio size in view"),
                  QStringLiteral("Write the migration plan by Friday\nCheck the import dates with Ana"));
    }

    void show()
    {
        makeModel();
        reload();
        QQmlComponent component(&m_engine);
        component.setData("import Tavrik.Meetings\nMeetingsView {}", QUrl());
        m_root.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model.get())}})));
        ASSERT_TRUE(m_root) << component.errorString().toStdString();
        view = m_root->property("viewState").value<MeetingsViewState*>();
        ASSERT_TRUE(view);
        view->setClock(&clock);
        view->setCalendar(Calendar{QTimeZone::utc()}, QLocale(QLocale::English, QLocale::UnitedStates));
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(QSizeF(1100, 760));
        m_window.resize(1100, 760);
        m_window.show();
        wait();
    }

    void TearDown() override
    {
        if (m_root)
            m_root->setParentItem(nullptr);
    }

    static void wait(int ms = 150)
    {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Runs the event loop until `done` holds; false after five seconds.
    static bool waitFor(const std::function<bool()>& done)
    {
        const QDeadlineTimer deadline(5000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    QList<QQuickItem*> named(QQuickItem* item, const QString& name) const
    {
        QList<QQuickItem*> found;
        if (item->objectName() == name && item->isVisible())
            found.append(item);
        for (QQuickItem* child : item->childItems())
            found << named(child, name);
        return found;
    }
    // Sheets live in the window's overlay, beside the content.
    QList<QQuickItem*> named(const char* name) const
    {
        QQuickItem* top = m_window.contentItem()->parentItem() ? m_window.contentItem()->parentItem() : m_window.contentItem();
        return named(top, QLatin1String(name));
    }

    void writeReference(const QString& state)
    {
        if (qEnvironmentVariableIntValue("TAVRIK_WRITE_REFERENCE") != 1)
            return;
        const QString folder = QStringLiteral(TAVRIK_SOURCE_DIR "/tests/ui/reference/meetings/");
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            DS::instance()->setDarkOverride(dark);
            wait(2 * DS::instance()->standardDuration());
            const QString name = state + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            EXPECT_TRUE(m_window.grabWindow().save(folder + name)) << name.toStdString();
        }
        DS::instance()->setDarkOverride(std::nullopt);
    }

    std::int64_t m_planning = 0;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
    MeetingsViewState* view = nullptr;
};

TEST_F(MeetingsViewTest, ListAndPageWithSummaryAndTranscript)
{
    addDay();
    show();
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(named("meetingRow").size(), 3);
    ASSERT_EQ(named("pageTitle").size(), 1);
    EXPECT_EQ(named("pageTitle")[0]->property("text").toString(), QStringLiteral("Quarter planning"));
    EXPECT_EQ(named("transcriptRow").size(), 6);
    EXPECT_EQ(named("audioCard").size(), 1);
    EXPECT_EQ(named("summaryText").size(), 1);
    EXPECT_EQ(player->loads, QStringList{QStringLiteral("planning.m4a.enc")}) << "the page asked for its audio";
    // No service for these on this computer: not shown.
    for (const char* absent : {"pdfButton", "screenButton", "importButton", "rewindButton"})
        EXPECT_TRUE(named(absent).isEmpty()) << absent;
    EXPECT_EQ(named("moreButton").size(), 1);
    EXPECT_EQ(named("sharePageButton").size(), 1) << "the fixture has a sharing service";
    EXPECT_EQ(named("shareButton").size(), 1);

    // The audio opened and playing at Ana's line: its row is highlighted.
    player->arrive(62 * 60);
    model->player()->load(); // the player holds it already: only tells the view
    model->player()->seekTo(182);
    wait();
    EXPECT_EQ(view->lines()->playingRow(), 2);
    EXPECT_EQ(view->audioStatus(),
              QStringLiteral("Ana: Agreed. I would ship the import first, it is nearly done and people keep asking for it."));
    writeReference(QStringLiteral("meeting-page"));
}

TEST_F(MeetingsViewTest, SheetsOpenFromTheViewState)
{
    addDay();
    show();
    ASSERT_FALSE(HasFatalFailure());

    // Deleting asks first; cancelling changes nothing.
    const auto sheetButton = [&](const char* name) { return waitFor([&] { return named(name).size() == 1; }); };
    const auto confirming = [&] { return view->property("confirmDeleteMeeting").toBool(); };
    view->setProperty("confirmDeleteMeeting", true);
    ASSERT_TRUE(sheetButton("confirmCancel"));
    QMetaObject::invokeMethod(named("confirmCancel")[0], "clicked");
    EXPECT_TRUE(waitFor([&] { return !confirming(); }));
    EXPECT_TRUE(m_db->meetings().meeting(m_planning));
    view->setProperty("confirmDeleteMeeting", true);
    ASSERT_TRUE(sheetButton("confirmAccept"));
    QMetaObject::invokeMethod(named("confirmAccept")[0], "clicked");
    EXPECT_TRUE(waitFor([&] { return named("meetingRow").size() == 2; }));
    EXPECT_FALSE(m_db->meetings().meeting(m_planning));
    EXPECT_TRUE(waitFor([&] { return !confirming(); }));

    // The naming sheet shows the label's default name and saves through the model.
    ASSERT_TRUE(waitFor([&] { return view->lines()->rowCount() == 1; })) << "the standup's one line";
    const std::int64_t standup = *model->selected()->id;
    view->beginRenaming(0);
    ASSERT_TRUE(sheetButton("renameField"));
    // The sheet's panel lies behind all of it.
    ASSERT_EQ(named("sheetPanel").size(), 1);
    const QRectF panel = named("sheetPanel")[0]->mapRectToScene(QRectF(QPointF(), named("sheetPanel")[0]->size()));
    for (QQuickItem* item : {named("renameField")[0], named("renameSave")[0]})
        EXPECT_TRUE(panel.contains(item->mapRectToScene(QRectF(QPointF(), item->size())))) << item->objectName().toStdString();
    named("renameField")[0]->setProperty("text", QStringLiteral("Cem"));
    QMetaObject::invokeMethod(named("renameField")[0], "textEdited");
    QMetaObject::invokeMethod(named("renameSave")[0], "clicked");
    EXPECT_TRUE(waitFor([&] { return named("renameField").isEmpty(); }));
    EXPECT_EQ(m_db->meetings().meeting(standup)->speakerNameMap().value(QStringLiteral("others")), QStringLiteral("Cem"));
}

TEST_F(MeetingsViewTest, EmptyWindow)
{
    show();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(named("meetingRow").isEmpty());
    ASSERT_EQ(named("noSelection").size(), 1);
    EXPECT_EQ(named("noSelection")[0]->property("title").toString(), QStringLiteral("No meetings yet"));
    writeReference(QStringLiteral("empty"));
}

TEST_F(MeetingsViewTest, LongTranscriptMakesRowsOnlyForTheLinesOnScreen)
{
    const std::int64_t id = addMeeting(QStringLiteral("Long"), at(4, 8), 300);
    for (int i = 0; i < 2000; ++i)
        addLine(id, at(4, 8).addSecs(i * 3), i % 3 ? QStringLiteral("you") : QStringLiteral("others-1"),
                QStringLiteral("Line %1 of a long meeting").arg(i));
    show();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(view->lines()->rowCount(), 2000);
    const int made = named("transcriptRow").size();
    EXPECT_GT(made, 5);
    EXPECT_LT(made, 100);
}

} // namespace
} // namespace tavrik::test

int main(int argc, char** argv)
{
    ::umask(077);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    ::setenv("TZ", "UTC", 1);
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    tavrik::ds::registerBundledFonts();
    tavrik::ds::useControlStyle();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
