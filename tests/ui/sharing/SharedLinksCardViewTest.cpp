// The Library card offscreen, over a real store and the local HTTPS server as
// the sharing site. With TAVRIK_WRITE_REFERENCE=1 it also writes its
// pictures, light and dark, to tests/ui/reference/sharing/.
#include "SharedLinksCardFixture.h"

#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrik_SharingPlugin)

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

class SharedLinksCardViewTest : public test::SharedLinksCardFixture {
protected:
    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
        test::SharedLinksCardFixture::TearDown();
    }

    void show(QSize size = {680, 420})
    {
        m_view = test::createView(m_engine, "import Tavrik.Sharing\nSharedLinksCard {}",
                                  {{u"model"_s, QVariant::fromValue<QObject*>(m_card.get())}});
        ASSERT_TRUE(m_view);
        m_window.resize(size);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setPosition({20, 20});
        m_view->setWidth(size.width() - 40);
        m_window.show();
        test::settle();
    }

    QList<QQuickItem*> all(const char* name) const { return test::findAllVisible(m_window.contentItem(), name); }
    QQuickItem* find(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    static QQuickItem* findIn(QQuickItem* root, const char* name) { return test::findVisible(root, name); }
    static QString text(QQuickItem* item) { return item ? item->property("text").toString() : u"<missing>"_s; }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        test::settle();
    }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(SharedLinksCardViewTest, LinkedShowsTheAccountAndEveryRowWithItsActions)
{
    link();
    save(u"standup"_s, u"Weekly standup"_s, 0, SharedLinkRecord::Kind::meeting);
    save(u"demo"_s, u"Onboarding demo"_s, 60);
    save(u"clip"_s, {}, 120);
    makeCard();
    show();

    EXPECT_EQ(text(find("accountTitle")), u"ana@example.com"_s);
    for (const char* button : {"openLibraryButton", "disconnectButton"})
        EXPECT_TRUE(find(button)) << button;
    for (const char* hidden : {"connectButton", "cancelConnectButton", "libraryEmpty", "notSetUpNotice", "removalProblem"})
        EXPECT_FALSE(find(hidden)) << hidden;

    const QList<QQuickItem*> rows = all("linkRow");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(text(findIn(rows[0], "linkTitle")), u"Untitled"_s);
    EXPECT_EQ(text(findIn(rows[2], "linkTitle")), u"Weekly standup"_s);
    EXPECT_EQ(all("linkDivider").size(), 2) << "no rule under the last row";
    EXPECT_FALSE(findIn(rows[2], "linkDivider"));
    test::writeReference(m_window, "sharing", "library-linked");

    click(findIn(rows[1], "removeButton"));
    ASSERT_TRUE(find("confirmTitle"));
    EXPECT_EQ(text(find("confirmTitle")), u"Remove from your library?"_s);
    click(find("confirmAccept"));
    EXPECT_FALSE(find("confirmTitle"));
    EXPECT_EQ(m_card->deleting(), u"demo"_s) << "the choice outlives the sheet's closing";
    EXPECT_EQ(text(findIn(all("linkRow")[1], "removeButton")), u"Removing…"_s);
    for (QQuickItem* row : all("linkRow"))
        EXPECT_FALSE(findIn(row, "removeButton")->isEnabled());

    m_work.run();
    test::settle();
    EXPECT_EQ(all("linkRow").size(), 2);
    EXPECT_TRUE(findIn(all("linkRow")[1], "removeButton")->isEnabled());
}

TEST_F(SharedLinksCardViewTest, NotConnectedWithNothingUploadedOffersConnect)
{
    makeCard(true, {});
    show({680, 300});
    EXPECT_EQ(text(find("accountTitle")), u"Not connected"_s);
    EXPECT_TRUE(find("connectButton"));
    EXPECT_FALSE(find("disconnectButton"));
    EXPECT_FALSE(find("linkList"));
    EXPECT_EQ(text(find("libraryEmpty")), u"Nothing uploaded yet. Record the screen with Not set, or use Library on a meeting."_s);
    test::writeReference(m_window, "sharing", "library-not-connected");

    answer([](const auto&) { return status(503, "The library is resting."); });
    click(find("connectButton"));
    m_work.run();
    test::settle();
    ASSERT_TRUE(find("accountProblem"));
    EXPECT_EQ(find("accountProblem")->property("title").toString(), u"The account was not connected."_s);
    EXPECT_EQ(find("accountProblem")->property("message").toString(), u"The library is resting."_s);
    EXPECT_TRUE(find("connectButton")) << "a failed link offers Connect again";
}

TEST_F(SharedLinksCardViewTest, ARefusedRemovalThenConnectingShowsTheCodeAndTheProblem)
{
    link();
    save(u"clip"_s, u"Onboarding demo"_s, 0);
    makeCard();
    show({680, 340});
    answer([](const test::HttpsTestServer::Request& request) {
        if (request.path == "/api/app/link/start")
            return test::HttpsTestServer::Response{200, {}, R"({"code":"K7QPM2XD","pollToken":"p-1","url":"https://127.0.0.2/approve"})"};
        return status(401, "Your session ended. Connect again.");
    });
    m_card->askRemove(u"clip"_s);
    m_card->remove();
    m_work.run();
    test::settle();
    ASSERT_TRUE(find("removalProblem"));
    EXPECT_EQ(text(find("accountTitle")), u"Not connected"_s);
    EXPECT_FALSE(findIn(all("linkRow")[0], "removeButton")->isEnabled());

    click(find("connectButton"));
    m_work.run(); // the code arrives; the first poll waits on the clock
    test::settle();
    EXPECT_TRUE(find("connectingSpinner"));
    EXPECT_TRUE(find("cancelConnectButton"));
    EXPECT_FALSE(find("connectButton"));
    EXPECT_EQ(text(find("approvalCode")), u"K7QP-M2XD"_s);
    EXPECT_EQ(m_card->codeText(), u"Approve code K7QP-M2XD in your browser"_s);
    EXPECT_TRUE(m_opener->opened.isEmpty()) << "an approval page on another host is not opened";
    test::writeReference(m_window, "sharing", "library-connecting");

    click(find("cancelConnectButton"));
    EXPECT_FALSE(find("codeLine"));
    EXPECT_TRUE(find("connectButton"));
}

TEST_F(SharedLinksCardViewTest, NotSetUpSaysSoInPlaceOfTheAccount)
{
    link();
    save(u"clip"_s, u"Onboarding demo"_s, 0);
    makeCard(false);
    show({680, 220});
    EXPECT_EQ(find("notSetUpNotice")->property("title").toString(), u"Sharing is not set up on this computer."_s);
    for (const char* hidden : {"accountRow", "libraryExplanation", "connectButton", "openLibraryButton"})
        EXPECT_FALSE(find(hidden)) << hidden;
    ASSERT_EQ(all("linkRow").size(), 1);
    EXPECT_FALSE(findIn(all("linkRow")[0], "removeButton")->isEnabled());
    EXPECT_TRUE(findIn(all("linkRow")[0], "copyLinkButton")->isEnabled());
    test::writeReference(m_window, "sharing", "library-not-set-up");
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
