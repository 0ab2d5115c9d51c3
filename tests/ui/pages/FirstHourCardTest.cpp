// The Life page's first-hour card offscreen: its sentence, one button per
// question and the hide button. With TAVRIK_WRITE_REFERENCE=1 it also writes
// its pictures, light and dark, to tests/ui/reference/pages/.
#include "ui/pages/FirstHourCardModel.h"

#include "ui/meetings/MeetingsUiSupport.h"

#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Tavrik_PagesPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

void click(QQuickWindow& window, QQuickItem* item)
{
    ASSERT_TRUE(item);
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    QCoreApplication::processEvents();
}

TEST(FirstHourCardTest, SentenceQuestionsAndHide)
{
    FirstHour hour;
    hour.minutes = 42;
    hour.apps = {u"Editor"_s, u"Terminal"_s};
    hour.appIDs = {u"code"_s, u"org.gnome.Terminal"_s};
    hour.sites = {u"docs.qt.io"_s};
    hour.questions = FirstHour::suggestedQuestions(hour.apps, hour.appIDs, hour.sites);
    QStringList asked;
    int hidden = 0;
    FirstHourCardModel model(hour, {[&](const QString& question) { asked << question; }, [&] { ++hidden; }},
                             QLocale(QLocale::English, QLocale::UnitedStates));

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view = test::createView(engine, "import Tavrik.Pages\nFirstHourCard {}", {{u"model"_s, QVariant::fromValue(&model)}});
    ASSERT_TRUE(view);
    window.resize(720, 260);
    view->setParentItem(window.contentItem());
    view->setPosition({16, 16});
    view->setWidth(800); // wider than the card grows
    window.setColor(DS::instance()->background());
    window.show();
    QCoreApplication::processEvents();

    QQuickItem* summary = test::findVisible(view.get(), "firstHourSummary");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->property("text").toString(),
              u"Tavrik remembered 42 minutes of your screen in Editor and Terminal. You read pages on docs.qt.io. Everything stays on this "
              "computer."_s);
    EXPECT_LE(summary->width(), 680 - 32);
    const QList<QQuickItem*> questions = test::findAllVisible(view.get(), "questionButton");
    ASSERT_EQ(questions.size(), 3);
    test::writeReference(window, "pages", "first-hour");

    click(window, questions[1]);
    EXPECT_EQ(asked, QStringList{u"What was I doing in Editor?"_s});
    click(window, test::findVisible(view.get(), "hideButton"));
    EXPECT_EQ(hidden, 1);
    view->setParentItem(nullptr);
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
