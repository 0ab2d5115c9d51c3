// The phone card and its pairing sheet offscreen, over a real phone sync
// model: what shows in each state, the keys of the sheet, and the code on
// screen read back by a QR reader. With TAVRIK_WRITE_REFERENCE=1 it also
// writes their pictures, light and dark, to tests/ui/reference/phone/.
#include "PhoneCardFixture.h"

#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrik_PhonePlugin)

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

class PhoneCardViewTest : public test::PhoneCardFixture {
protected:
    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
        test::PhoneCardFixture::TearDown();
    }

    void show(QSize size = {680, 300})
    {
        makeCard();
        m_view =
            test::createView(m_engine, "import Tavrik.Phone\nPhoneCard {}", {{u"model"_s, QVariant::fromValue<QObject*>(m_card.get())}});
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
    // The sheet hangs in the window's overlay, outside the card.
    QQuickItem* find(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    static QString text(QQuickItem* item) { return item ? item->property("text").toString() : u"<missing>"_s; }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        test::settle();
    }
    void key(Qt::Key key)
    {
        QTest::keyClick(&m_window, key);
        test::settle();
    }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(PhoneCardViewTest, WithoutAPhoneOnlyPairingShows)
{
    show({680, 200});
    ASSERT_TRUE(find("pairButton"));
    EXPECT_EQ(text(find("pairButton")), u"Pair an iPhone…"_s);
    EXPECT_EQ(find("pairButton")->property("variant").toInt(), 0) << "primary";
    for (const char* hidden : {"phoneRow", "syncRow", "syncSwitch", "problemNotice", "pairingSheet"})
        EXPECT_FALSE(find(hidden)) << hidden;
    test::writeReference(m_window, "phone", "card-no-phone");
}

TEST_F(PhoneCardViewTest, APhoneGetsItsRowThenTheSyncRowAndTheProblem)
{
    storePhones(R"([{"id":"p1","name":"Ana's iPhone","pairedAt":794120000}])");
    m_syncSetting = true;
    m_secrets.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(0));
    makePhoneSync();
    giveDatabase();
    m_phone->start(); // the key cannot be read: a problem, no server
    show({680, 330});

    EXPECT_EQ(text(find("pairButton")), u"Pair another…"_s);
    EXPECT_EQ(find("pairButton")->property("variant").toInt(), 1) << "secondary";
    const QList<QQuickItem*> rows = all("phoneSetting");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->property("title").toString(), u"Ana's iPhone"_s);
    EXPECT_EQ(rows[0]->property("detail").toString(), u"Not connected yet"_s);
    ASSERT_TRUE(find("syncRow"));
    EXPECT_GT(find("syncRow")->y(), rows[0]->parentItem()->y()) << "the sync row follows the phones";
    EXPECT_EQ(find("syncRow")->property("detail").toString(), u"Off. Your iPhone keeps what it already has."_s);
    EXPECT_TRUE(find("syncSwitch")->property("checked").toBool());
    ASSERT_TRUE(find("problemNotice"));
    EXPECT_EQ(find("problemNotice")->property("title").toString(), u"The pairing key could not be read from the keyring."_s);
    test::writeReference(m_window, "phone", "card-one-phone");

    m_phone->start(); // the key reads now: the server listens
    test::settle();
    EXPECT_EQ(find("syncRow")->property("detail").toString(), u"Listening on the local network for your paired iPhone."_s);
    EXPECT_FALSE(find("problemNotice"));

    click(find("syncSwitch"));
    EXPECT_EQ(m_settingWrites, QList<bool>{false});
    EXPECT_FALSE(m_phone->listening());
    EXPECT_EQ(find("syncRow")->property("detail").toString(), u"Off. Your iPhone keeps what it already has."_s);

    click(find("removeButton"));
    EXPECT_FALSE(find("phoneRow"));
    EXPECT_FALSE(find("syncRow"));
    EXPECT_EQ(text(find("pairButton")), u"Pair an iPhone…"_s);
}

TEST_F(PhoneCardViewTest, TheCodeOnScreenReadsAsTheLinkAndEscapeCancels)
{
    show({680, 640});
    click(find("pairButton"));
    ASSERT_TRUE(find("pairingSheet"));
    EXPECT_EQ(text(find("codeTitle")), u"Pair your iPhone"_s);
    EXPECT_EQ(text(find("copyButton")), u"Copy the link instead"_s);
    ASSERT_TRUE(find("cancelButton"));
    EXPECT_EQ(text(find("codeNote")),
              u"The code works once, for ten minutes, on this network. Copying the link puts it on this computer's clipboard."_s);
    for (const char* other : {"pairedTitle", "doneButton", "expiredTitle", "newCodeButton"})
        EXPECT_FALSE(find(other)) << other;
    QQuickItem* code = find("pairingCode");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->width(), 244);
    EXPECT_EQ(find("pairingSheet")->width(), 420 - 2 * 32) << "420 wide with 32 of margin";

    QTemporaryDir dir;
    const QString shot = dir.filePath(u"sheet.png"_s);
    // The link as the picture is taken, so a later change shows as such.
    const QString shown = link();
    ASSERT_TRUE(m_window.grabWindow().save(shot));
    const std::optional<QString> read = test::readQRCode(shot);
    if (read) {
        EXPECT_EQ(*read, shown) << "the code a camera sees is the link";
    }
    EXPECT_EQ(link(), shown) << "the invite changed while its code was read";
    test::writeReference(m_window, "phone", "sheet-code");

    click(find("copyButton"));
    EXPECT_EQ(text(find("copyButton")), u"Copied"_s);
    EXPECT_EQ(m_clipboard->ownText(), link());

    key(Qt::Key_Escape);
    EXPECT_FALSE(m_phone->invite()) << "Escape is Cancel";
    EXPECT_FALSE(m_card->sheetUp());
    EXPECT_FALSE(find("pairingSheet"));
    EXPECT_EQ(m_clipboard->text(), QString()) << "the cancelled link left the clipboard";
    if (!read)
        GTEST_SKIP() << "zbarimg is not installed (zbar-tools): the code on screen was not read";
}

TEST_F(PhoneCardViewTest, APairingTurnsTheSheetToSuccessAndReturnIsDone)
{
    show({680, 640});
    click(find("pairButton"));
    pairPhone(u"p1"_s, u"Ana's iPhone"_s);
    test::settle();
    EXPECT_EQ(text(find("pairedTitle")), u"Ana's iPhone is paired"_s);
    EXPECT_TRUE(find("pairedMark"));
    EXPECT_TRUE(find("doneButton"));
    for (const char* other : {"codeTitle", "pairingCode", "cancelButton", "expiredTitle"})
        EXPECT_FALSE(find(other)) << other;
    test::writeReference(m_window, "phone", "sheet-success");

    key(Qt::Key_Return);
    EXPECT_FALSE(m_card->sheetUp());
    EXPECT_FALSE(find("pairingSheet"));
    EXPECT_EQ(all("phoneRow").size(), 1);

    click(find("pairButton"));
    pairPhone(u"p2"_s, u"Ana's iPad"_s);
    test::settle();
    key(Qt::Key_Escape);
    EXPECT_FALSE(m_card->sheetUp()) << "Escape closes the success state too";
}

TEST_F(PhoneCardViewTest, ExpiredOffersANewCodeOrCloseAndEscapeCloses)
{
    show({680, 640});
    click(find("pairButton"));
    m_phone->cancelInvite();
    test::settle();
    EXPECT_EQ(text(find("expiredTitle")), u"The pairing code expired."_s);
    EXPECT_FALSE(find("expiredReason"));
    for (const char* other : {"cancelButton", "copyButton", "doneButton", "pairingCode"})
        EXPECT_FALSE(find(other)) << other;
    test::writeReference(m_window, "phone", "sheet-expired");

    key(Qt::Key_Return);
    EXPECT_TRUE(m_card->sheetUp()) << "Return presses nothing here";
    click(find("newCodeButton"));
    EXPECT_TRUE(find("pairingCode"));
    EXPECT_TRUE(m_phone->invite());
    m_phone->cancelInvite();
    test::settle();
    key(Qt::Key_Escape);
    EXPECT_FALSE(m_card->sheetUp());
    EXPECT_FALSE(find("pairingSheet"));
}

TEST_F(PhoneCardViewTest, WithoutTheComputersKeyTheSheetSaysWhyAndCloses)
{
    show({680, 640});
    m_secrets.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(0));
    click(find("pairButton"));
    EXPECT_EQ(text(find("expiredTitle")), u"No pairing code could be made."_s);
    EXPECT_EQ(text(find("expiredReason")), QString::fromUtf8(PhoneSync::kInviteKeyProblem));
    EXPECT_EQ(text(find("closeButton")), u"Close"_s);
    test::writeReference(m_window, "phone", "sheet-no-key");

    click(find("closeButton"));
    EXPECT_FALSE(m_card->sheetUp());
    EXPECT_FALSE(find("pairingSheet"));
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
