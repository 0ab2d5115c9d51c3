// The phone card and its pairing sheet over a real phone sync model: what
// they show for each state of the model, what their actions do to it, and
// the copied link's way on and off the clipboard.
#include "PhoneCardFixture.h"

#include "phone/SyncWire.h"
#include "ui/phone/PairingCode.h"
#include "ui/phone/PhoneText.h"

#include <QImage>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;
using State = PairingSheetModel::State;

TEST(PhoneTextTest, ConnectionLineSaysHowLongAgoInWords)
{
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
    struct Case {
        qint64 secondsAgo;
        const char* line;
    } cases[] = {
        {-300, "Last connected just now"}, // a clock set back
        {0, "Last connected just now"},
        {59, "Last connected just now"},
        {60, "Last connected 1 minute ago"},
        {5 * 60 + 59, "Last connected 5 minutes ago"},
        {3599, "Last connected 59 minutes ago"},
        {3600, "Last connected 1 hour ago"},
        {2 * 3600 + 1800, "Last connected 2 hours ago"},
        {23 * 3600 + 3599, "Last connected 23 hours ago"},
        {24 * 3600, "Last connected yesterday"},
        {47 * 3600, "Last connected yesterday"},
        {48 * 3600, "Last connected 2 days ago"},
        {7 * 86400, "Last connected last week"},
        {14 * 86400, "Last connected 2 weeks ago"},
        {29 * 86400, "Last connected 4 weeks ago"},
        {30 * 86400, "Last connected last month"},
        {90 * 86400, "Last connected 3 months ago"},
        {365 * 86400, "Last connected last year"},
        {3 * 365 * 86400, "Last connected 3 years ago"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        EXPECT_EQ(connectionLine(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.line));
    }
    EXPECT_EQ(connectionLine(std::nullopt, now), u"Not connected yet"_s);
}

// The code's message is the exact link, read back by a QR reader from the
// picture the sheet draws (white around it, as on screen).
TEST(PairingCodeTest, AQRReaderGetsExactlyTheInviteLink)
{
    sync::PairingInvite invite;
    invite.macID = u"5D0C7A1E-8F3B-4C2A-9E61-0B7D2F4A9C13"_s;
    invite.macName = u"Ana’s computer"_s;
    invite.macKey = QByteArray(32, '\x5a');
    invite.secret = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    invite.expires = QDateTime(QDate(2026, 3, 2), QTime(9, 40), Qt::UTC);
    const QString link = invite.url().toString(QUrl::FullyEncoded);
    ASSERT_TRUE(link.startsWith(u"tavrik://pair?d="_s)) << link.toStdString();

    const QImage code = pairingCodeImage(link);
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(code.width(), code.height());
    EXPECT_EQ(code.width() % 8, 0) << "a module is 8 by 8 pixels";
    EXPECT_GE(code.width() / 8, 21);
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x)
            ASSERT_TRUE(code.pixelColor(x, y) == Qt::black || code.pixelColor(x, y) == Qt::white) << "hard edges only";

    QImage framed(code.width() + 96, code.height() + 96, QImage::Format_Grayscale8);
    framed.fill(Qt::white);
    for (int y = 0; y < code.height(); ++y)
        std::copy_n(code.constScanLine(y), code.width(), framed.scanLine(y + 48) + 48);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"code.png"_s);
    ASSERT_TRUE(framed.save(path));
    const std::optional<QString> read = test::readQRCode(path);
    if (!read)
        GTEST_SKIP() << "zbarimg is not installed (zbar-tools)";
    EXPECT_EQ(*read, link);
}

TEST(PairingCodeTest, TextTooLongForAnyCodeGivesNoImage)
{
    EXPECT_TRUE(pairingCodeImage(QString(5000, u'x')).isNull());
}

class PhoneCardModelTest : public test::PhoneCardFixture {};

TEST_F(PhoneCardModelTest, NoPhoneOffersPairingOnlyAndPairingOpensTheCode)
{
    makeCard();
    EXPECT_FALSE(m_card->hasPhones());
    EXPECT_EQ(m_card->pairLabel(), u"Pair an iPhone…"_s);
    EXPECT_TRUE(m_card->pairIsPrimary());
    EXPECT_EQ(m_card->phones()->rowCount(), 0);
    EXPECT_EQ(m_card->problem(), QString());
    EXPECT_FALSE(m_card->sheetUp());

    m_card->pair();
    EXPECT_EQ(m_settingWrites, QList<bool>{true}) << "pairing turns sync on";
    EXPECT_TRUE(m_card->sheetUp());
    ASSERT_TRUE(m_phone->invite());
    EXPECT_EQ(m_card->sheet()->state(), State::Code);
    EXPECT_TRUE(m_card->sheet()->hasCode());
    EXPECT_FALSE(m_card->hasPhones()) << "the sync row stays out of reach with sync on";
}

TEST_F(PhoneCardModelTest, StoredPhonesShowTheirConnectionLines)
{
    // 794 136 600 s after 2001-01-01 is 2026-03-02 09:30 UTC, the clock's now.
    storePhones(R"([{"id":"p1","name":"Ana's iPhone","pairedAt":794120000},)"
                R"({"id":"p2","name":"Work iPhone","pairedAt":794120000,"lastSeen":794129400}])");
    makeCard();
    ASSERT_TRUE(m_card->hasPhones());
    EXPECT_EQ(m_card->pairLabel(), u"Pair another…"_s);
    EXPECT_FALSE(m_card->pairIsPrimary());
    PhoneListModel& rows = *m_card->phones();
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.data(rows.index(0), PhoneListModel::nameRole).toString(), u"Ana's iPhone"_s);
    EXPECT_EQ(rows.data(rows.index(0), PhoneListModel::connectionRole).toString(), u"Not connected yet"_s);
    EXPECT_EQ(rows.data(rows.index(1), PhoneListModel::connectionRole).toString(), u"Last connected 2 hours ago"_s);

    m_clock.advance(std::chrono::hours(22));
    EXPECT_EQ(rows.data(rows.index(1), PhoneListModel::connectionRole).toString(), u"Last connected yesterday"_s)
        << "worked out when read, not when loaded";
}

TEST_F(PhoneCardModelTest, SyncRowFollowsTheServerNotTheSwitch)
{
    storePhones(R"([{"id":"p1","name":"Ana's iPhone","pairedAt":794130000,"lastSeen":794136000}])");
    m_syncSetting = true;
    makeCard();
    EXPECT_TRUE(m_card->syncOn());
    EXPECT_EQ(m_card->syncDetail(), u"Off. Your iPhone keeps what it already has."_s) << "no database yet: no server";

    giveDatabase();
    int changes = 0;
    QObject::connect(m_card.get(), &PhoneCardModel::changed, [&changes] { ++changes; });
    m_phone->start();
    ASSERT_TRUE(m_phone->listening());
    EXPECT_GT(changes, 0);
    EXPECT_EQ(m_card->syncDetail(), u"Listening on the local network for your paired iPhone."_s);

    // The setting is written before the model decides: the server stops.
    m_card->setSyncEnabled(false);
    EXPECT_EQ(m_settingWrites, QList<bool>{false});
    EXPECT_FALSE(m_card->syncOn());
    EXPECT_FALSE(m_phone->listening());
    EXPECT_EQ(m_card->syncDetail(), u"Off. Your iPhone keeps what it already has."_s);

    m_card->setSyncEnabled(true);
    EXPECT_TRUE(m_phone->listening());
}

TEST_F(PhoneCardModelTest, ProblemShowsAsTheModelReportsIt)
{
    storePhones(R"([{"id":"p1","name":"Ana's iPhone","pairedAt":794130000}])");
    m_syncSetting = true;
    makeCard();
    giveDatabase();
    m_secrets.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(0));
    m_phone->start();
    EXPECT_EQ(m_card->problem(), QString::fromLatin1(PhoneSync::kKeyProblem));
    EXPECT_TRUE(m_card->syncOn());
    EXPECT_EQ(m_card->syncDetail(), u"Off. Your iPhone keeps what it already has."_s);
}

TEST_F(PhoneCardModelTest, RemovingTheOnlyPhoneTakesItsRowAndTheSyncRow)
{
    storePhones(R"([{"id":"p1","name":"Ana's iPhone","pairedAt":794130000}])");
    makeCard();
    m_card->remove(u"unknown"_s);
    EXPECT_EQ(m_card->phones()->rowCount(), 1);

    m_card->remove(u"p1"_s);
    EXPECT_TRUE(m_phone->phones().isEmpty());
    EXPECT_EQ(m_card->phones()->rowCount(), 0);
    EXPECT_FALSE(m_card->hasPhones());
    EXPECT_EQ(m_card->pairLabel(), u"Pair an iPhone…"_s);
}

TEST_F(PhoneCardModelTest, APairingWhileTheCodeShowsTurnsTheSheetToSuccess)
{
    makeCard();
    m_card->pair();
    ASSERT_EQ(m_card->sheet()->state(), State::Code);
    pairPhone(u"p1"_s, u"Ana's iPhone"_s);
    EXPECT_EQ(m_card->sheet()->state(), State::Success);
    EXPECT_EQ(m_card->sheet()->pairedTitle(), u"Ana's iPhone is paired"_s);
    ASSERT_EQ(m_card->phones()->rowCount(), 1);
    EXPECT_EQ(m_card->phones()->data(m_card->phones()->index(0), PhoneListModel::connectionRole).toString(), u"Last connected just now"_s);

    m_card->sheet()->done();
    EXPECT_FALSE(m_card->sheetUp());
    EXPECT_FALSE(m_phone->invite());
    // The next pairing starts from a fresh code, not the last success.
    m_card->pair();
    EXPECT_EQ(m_card->sheet()->state(), State::Code);
}

TEST_F(PhoneCardModelTest, EveryWayDownCancelsAnOpenInvite)
{
    struct Way {
        const char* name;
        std::function<void(PhoneCardModel&)> takeDown;
    } ways[] = {
        {"Cancel", [](PhoneCardModel& card) { card.sheet()->cancel(); }},
        {"the window", [](PhoneCardModel& card) { card.closeSheet(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        makeCard();
        m_card->pair();
        ASSERT_TRUE(m_phone->invite());
        way.takeDown(*m_card);
        EXPECT_FALSE(m_card->sheetUp());
        EXPECT_FALSE(m_phone->invite());
    }

    // The card going away with its sheet up.
    makeCard();
    m_card->pair();
    m_card.reset();
    EXPECT_FALSE(m_phone->invite());
}

TEST_F(PhoneCardModelTest, WithoutAnInviteTheSheetIsExpiredUntilANewCode)
{
    makeCard();
    m_card->pair();
    m_phone->cancelInvite(); // the invite went while the sheet stayed up
    EXPECT_EQ(m_card->sheet()->state(), State::Expired);
    EXPECT_FALSE(m_card->sheet()->hasCode());

    m_card->sheet()->showNewCode();
    EXPECT_EQ(m_card->sheet()->state(), State::Code);
    EXPECT_TRUE(m_card->sheetUp());
}

TEST_F(PhoneCardModelTest, AnInviteThatCannotBeMadeOpensTheSheetSayingWhy)
{
    makeCard();
    PairingSheetModel& sheet = *m_card->sheet();
    EXPECT_EQ(sheet.expiredReason(), QString());
    m_secrets.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(0));
    m_card->pair();
    EXPECT_EQ(m_settingWrites, QList<bool>{true});
    EXPECT_TRUE(m_card->sheetUp());
    EXPECT_EQ(sheet.state(), State::Expired);
    EXPECT_EQ(sheet.expiredTitle(), u"No pairing code could be made."_s);
    EXPECT_EQ(sheet.expiredReason(), QString::fromUtf8(PhoneSync::kInviteKeyProblem));
    EXPECT_EQ(m_card->problem(), QString()) << "the card adds no message of its own";

    // The keyring answers again: a code, and the reason is gone with the failure.
    sheet.showNewCode();
    EXPECT_EQ(sheet.state(), State::Code);
    m_phone->cancelInvite();
    EXPECT_EQ(sheet.expiredTitle(), u"The pairing code expired."_s);
    EXPECT_EQ(sheet.expiredReason(), QString());
}

TEST_F(PhoneCardModelTest, EscapeTakesTheSheetDownInEveryState)
{
    const struct {
        const char* name;
        std::function<void()> bring;
        State state;
    } cases[] = {
        {"code", [] {}, State::Code},
        {"success", [this] { pairPhone(u"p1"_s, u"Ana's iPhone"_s); }, State::Success},
        {"expired", [this] { m_phone->cancelInvite(); }, State::Expired},
        {"no key",
         [this] {
             m_phone->cancelInvite();
             m_secrets.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(0));
             m_card->sheet()->showNewCode();
         },
         State::Expired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeCard();
        m_card->pair();
        c.bring();
        ASSERT_EQ(m_card->sheet()->state(), c.state);
        m_card->sheet()->dismiss();
        EXPECT_FALSE(m_card->sheetUp());
        EXPECT_FALSE(m_phone->invite()) << "an open code is cancelled on the way down";
    }
}

TEST_F(PhoneCardModelTest, CopyingPutsTheLinkOnTheClipboardMarkedOursAndSecret)
{
    makeCard();
    m_card->pair();
    PairingSheetModel& sheet = *m_card->sheet();
    EXPECT_EQ(sheet.copyLabel(), u"Copy the link instead"_s);

    sheet.copyLink();
    ASSERT_TRUE(m_clipboard->last);
    EXPECT_EQ(m_clipboard->text(), link());
    EXPECT_TRUE(m_clipboard->last->hasFormat(ClipboardWatcher::kOwnContentType));
    EXPECT_EQ(m_clipboard->last->data(u"x-kde-passwordManagerHint"_s), "secret");
    EXPECT_TRUE(sheet.copied());
    EXPECT_EQ(sheet.copyLabel(), u"Copied"_s);

    sheet.copyLink();
    EXPECT_EQ(m_clipboard->writes, 2);
    EXPECT_EQ(m_clipboard->text(), link());

    // A new code keeps the label; a new showing starts it afresh.
    sheet.showNewCode();
    EXPECT_TRUE(sheet.copied());
    sheet.cancel();
    m_card->pair();
    EXPECT_FALSE(sheet.copied());
}

TEST_F(PhoneCardModelTest, TheCopiedLinkLeavesTheClipboardWhenItCanNoLongerPair)
{
    struct Case {
        const char* name;
        std::function<void()> then;
    } cases[] = {
        {"cancelled", [this] { m_card->sheet()->cancel(); }},
        {"used", [this] { pairPhone(u"p1"_s, u"Ana's iPhone"_s); }},
        {"replaced", [this] { m_card->sheet()->showNewCode(); }},
        {"expired", [this] { m_clock.advance(std::chrono::seconds(600)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeCard();
        m_card->pair();
        m_card->sheet()->copyLink();
        ASSERT_EQ(m_clipboard->ownText(), link());
        c.then();
        EXPECT_EQ(m_clipboard->text(), QString());
    }
}

TEST_F(PhoneCardModelTest, ALinkStillValidOrSomethingCopiedSinceStays)
{
    makeCard();
    m_card->pair();
    m_card->sheet()->copyLink();
    m_clock.advance(std::chrono::seconds(599));
    EXPECT_EQ(m_clipboard->ownText(), link()) << "one second before the expiry";

    m_clipboard->userCopies(u"meeting notes"_s);
    const int writes = m_clipboard->writes;
    m_card->sheet()->cancel();
    EXPECT_EQ(m_clipboard->text(), u"meeting notes"_s);
    EXPECT_EQ(m_clipboard->writes, writes);
}

TEST_F(PhoneCardModelTest, WithoutAClipboardThereIsNoCopy)
{
    m_clipboard.reset();
    makePhoneSync();
    PhoneCardModel card({m_phone.get(), [] { return false; }, {}, &m_clock, nullptr, {}});
    card.pair();
    EXPECT_FALSE(card.sheet()->canCopy());
    card.sheet()->copyLink();
    EXPECT_FALSE(card.sheet()->copied());
}

} // namespace
} // namespace tavrik
