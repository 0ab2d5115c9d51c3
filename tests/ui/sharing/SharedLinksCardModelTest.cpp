// The Library card's model over a real encrypted store, with the local HTTPS
// server as the sharing site behind a real ShareService.
#include "SharedLinksCardFixture.h"

#include "capture/ClipboardWatcher.h"
#include "common/DateText.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTimeZone>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;
using Model = SharedLinkListModel;

class SharedLinksCardModelTest : public test::SharedLinksCardFixture {
protected:
    QVariant role(int row, Model::Role role) const { return m_card->links()->data(m_card->links()->index(row), role); }
    QStringList slugs() const
    {
        QStringList slugs;
        for (const SharedLinkRecord& link : m_card->links()->links())
            slugs << link.slug;
        return slugs;
    }
    void removeNow(const QString& slug)
    {
        m_card->askRemove(slug);
        ASSERT_TRUE(m_card->confirming());
        m_card->remove();
    }
    // A linked card with one row "clip", removed while the site answers
    // `code` with the error text `error`.
    void removeAnswered(int code, const QByteArray& error)
    {
        link();
        save(u"clip"_s, u"Demo"_s, 0);
        makeCard();
        answer([code, error](const auto&) { return status(code, error); });
        removeNow(u"clip"_s);
        m_work.run();
    }
    QList<QByteArray> deletes() const
    {
        QList<QByteArray> paths;
        for (const auto& request : m_server->requests()) {
            if (request.method == "DELETE")
                paths << request.path;
        }
        return paths;
    }
};

TEST_F(SharedLinksCardModelTest, RowsShowNewestFirstWithTheirTileTitleDateAndLastFlag)
{
    save(u"older"_s, u"Standup"_s, 0, SharedLinkRecord::Kind::meeting);
    save(u"newer"_s, {}, 30, SharedLinkRecord::Kind::video);
    makeCard();

    ASSERT_EQ(slugs(), (QStringList{u"newer"_s, u"older"_s}));
    EXPECT_EQ(role(0, Model::titleRole).toString(), u"Untitled"_s);
    EXPECT_EQ(role(1, Model::titleRole).toString(), u"Standup"_s);
    EXPECT_EQ(role(0, Model::symbolRole).toString(), u"play.rectangle"_s);
    EXPECT_EQ(role(1, Model::symbolRole).toString(), u"doc.text"_s);
    EXPECT_EQ(role(0, Model::dateRole).toString(), abbreviatedDateTimeText(at(30), QLocale(), QTimeZone::systemTimeZone()));
    EXPECT_FALSE(role(0, Model::lastRole).toBool());
    EXPECT_TRUE(role(1, Model::lastRole).toBool()) << "only the last row has no divider";
}

TEST_F(SharedLinksCardModelTest, TheEmptyTextNamesTheShortcutOrNotSet)
{
    struct Case {
        QString shortcut;
        QString shown;
    } const cases[] = {{u"Ctrl+Shift+R"_s, u"Ctrl+Shift+R"_s}, {{}, u"Not set"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut.toStdString());
        makeCard(true, c.shortcut);
        EXPECT_EQ(m_card->links()->rowCount(), 0);
        EXPECT_EQ(m_card->emptyText(), u"Nothing uploaded yet. Record the screen with "_s + c.shown + u", or use Library on a meeting."_s);
    }
}

TEST_F(SharedLinksCardModelTest, TheAccountRowFollowsTheAccount)
{
    makeCard();
    EXPECT_EQ(m_card->accountState(), SharedLinksCardModel::AccountState::NotConnected);
    EXPECT_EQ(m_card->accountTitle(), u"Not connected"_s);
    EXPECT_EQ(
        m_card->explanation(),
        u"Recordings and meeting pages you upload are kept in your account on 127.0.0.1, private until you invite people or open a link."_s);

    link(u"ana@example.com"_s);
    makeCard();
    EXPECT_EQ(m_card->accountState(), SharedLinksCardModel::AccountState::Connected);
    EXPECT_EQ(m_card->accountTitle(), u"ana@example.com"_s);
    EXPECT_TRUE(m_card->canRemove());
}

TEST_F(SharedLinksCardModelTest, ACodeShowsItsFirstAndLastFourCharacters)
{
    struct Case {
        const char* code;
        const char* shown;
    } const cases[] = {{"ABCDEFGH", "ABCD-EFGH"}, {"ABCDEF", "ABCD-CDEF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(TavrikAccount::displayCode(QString::fromLatin1(c.code)), QString::fromLatin1(c.shown));
    }
}

TEST_F(SharedLinksCardModelTest, WithoutAnEmailRemoveIsOffWhileCopyAndOpenWork)
{
    save(u"clip"_s, u"Demo"_s, 0);
    makeCard();
    EXPECT_FALSE(m_card->canRemove());
    m_card->askRemove(u"clip"_s);
    EXPECT_FALSE(m_card->confirming());

    m_card->copyLink(u"clip"_s);
    EXPECT_EQ(m_clipboard->text, m_server->url(u"/r/clip"_s).toString());
    EXPECT_EQ(m_clipboard->formats, ClipboardWatcher::ownText(u"x"_s)->formats()) << "our own copy is marked, so it is not captured";
    m_card->open(u"clip"_s);
    EXPECT_EQ(m_opener->opened, (QList<QUrl>{m_server->url(u"/r/clip"_s)}));
}

TEST_F(SharedLinksCardModelTest, OnlyHttpsAddressesOnAllowedHostsAreOpened)
{
    link();
    const QString port = QString::number(m_server->port());
    save(u"script"_s, u"a"_s, 0, SharedLinkRecord::Kind::video, u"javascript:alert(1)"_s);
    save(u"plain"_s, u"b"_s, 1, SharedLinkRecord::Kind::video, u"http://127.0.0.1:"_s + port + u"/r/plain"_s);
    save(u"foreign"_s, u"c"_s, 2, SharedLinkRecord::Kind::video, u"https://127.0.0.2:"_s + port + u"/r/foreign"_s);
    save(u"junk"_s, u"d"_s, 3, SharedLinkRecord::Kind::video, u"not an address"_s);
    makeCard();
    for (const QString& slug : {u"script"_s, u"plain"_s, u"foreign"_s, u"junk"_s})
        m_card->open(slug);
    EXPECT_TRUE(m_opener->opened.isEmpty());

    m_card->openLibrary();
    EXPECT_EQ(m_opener->opened, (QList<QUrl>{m_server->url(u"/library"_s)}));
}

TEST_F(SharedLinksCardModelTest, NotSetUpSendsNothingAndKeepsTheLocalRows)
{
    link();
    save(u"clip"_s, u"Demo"_s, 0);
    makeCard(false);
    EXPECT_FALSE(m_card->setUp());
    EXPECT_EQ(m_card->notSetUpText(), u"Sharing is not set up on this computer."_s);
    EXPECT_EQ(m_card->links()->rowCount(), 1);
    EXPECT_FALSE(m_card->canRemove());
    m_card->askRemove(u"clip"_s);
    m_card->remove();
    m_card->connectAccount();
    m_card->openLibrary();
    m_work.run();
    EXPECT_TRUE(m_server->requests().isEmpty());
    EXPECT_TRUE(m_opener->opened.isEmpty());
}

// "Not set up" comes with the way to set it up: the site's two addresses,
// checked before anything is stored or sent.
TEST_F(SharedLinksCardModelTest, NotSetUpOffersTheSetupAndChecksBothAddresses)
{
    makeCard(false);
    EXPECT_FALSE(m_card->canSetUp()) << "no store given: no setup";

    QList<QStringList> stored;
    m_storeSite = [&](const QString& site, const QString& host) { stored.append({site, host}); };
    makeCard(false);
    ASSERT_TRUE(m_card->canSetUp());
    const QString site = m_server->url().toString();
    struct Case {
        QString site;
        QString host;
        QString problem;
    } const wrong[] = {
        {u"http://library.example.org"_s, u"uploads.example.org"_s, SharedLinksCardModel::kBadSite},
        {u"https://library.example.org/app"_s, u"uploads.example.org"_s, SharedLinksCardModel::kBadSite},
        {u"library"_s, u"uploads.example.org"_s, SharedLinksCardModel::kBadSite},
        {site, u"https://uploads.example.org"_s, SharedLinksCardModel::kBadUploadHost},
        {site, u"uploads.example.org/put"_s, SharedLinksCardModel::kBadUploadHost},
        {site, u"uploads example"_s, SharedLinksCardModel::kBadUploadHost},
    };
    for (const Case& c : wrong) {
        SCOPED_TRACE((c.site + u' ' + c.host).toStdString());
        m_card->setUpSharing(c.site, c.host);
        EXPECT_EQ(m_card->setUpProblem(), c.problem);
    }
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_FALSE(m_card->setUp());

    m_card->setUpSharing(u"  "_s + site + u" "_s, u"Uploads.Example.org "_s);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0], (QStringList{ShareClient::siteOrigin(site)->toString(), u"uploads.example.org"_s})) << "the origin only";
    EXPECT_TRUE(m_card->setUp()) << "the service follows at once";
    EXPECT_FALSE(m_card->canSetUp());
    EXPECT_TRUE(m_card->setUpProblem().isEmpty());
}

TEST_F(SharedLinksCardModelTest, ARemovalDeletesOnTheServiceFirstThenTheRowAndTheRecordingsMark)
{
    link();
    save(u"keep"_s, u"Keep"_s, 0);
    save(u"gone"_s, u"Gone"_s, 1);
    makeCard();

    m_card->askRemove(u"gone"_s);
    EXPECT_EQ(m_card->confirmMessage(),
              u"It is deleted from 127.0.0.1 and everyone you shared it with loses access. Your copy on this computer is not affected."_s);
    m_card->cancelRemove();
    EXPECT_FALSE(m_card->confirming());
    m_card->remove();
    EXPECT_TRUE(m_work.empty()) << "a cancelled confirmation removes nothing";

    QSignalSpy resets(m_card->links(), &QAbstractItemModel::modelReset);
    QSignalSpy changedRows(m_card->links(), &QAbstractItemModel::dataChanged);
    removeNow(u"gone"_s);
    EXPECT_FALSE(m_card->confirming());
    EXPECT_EQ(m_card->deleting(), u"gone"_s);
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(changedRows.size(), 1) << "only the row being removed is announced";
    EXPECT_EQ(changedRows.front().front().value<QModelIndex>().row(), 0);
    EXPECT_TRUE(role(0, Model::removingRole).toBool()) << "the row reads Removing…";
    EXPECT_FALSE(role(1, Model::removingRole).toBool());
    EXPECT_FALSE(m_card->canRemove()) << "every Remove is off while one runs";
    m_card->askRemove(u"keep"_s);
    EXPECT_FALSE(m_card->confirming()) << "one removal at a time";
    EXPECT_EQ(slugs(), (QStringList{u"gone"_s, u"keep"_s})) << "nothing local changes before the service answered";

    m_work.run();
    ASSERT_EQ(deletes(), (QList<QByteArray>{"/api/share/gone"}));
    EXPECT_EQ(m_server->requests().front().headers.value("authorization"), "Bearer token-123");
    EXPECT_EQ(slugs(), (QStringList{u"keep"_s}));
    EXPECT_EQ(db().recordings().allSharedLinks().size(), 1);
    EXPECT_EQ(m_cleared, (QStringList{u"gone"_s}));
    EXPECT_TRUE(m_card->deleting().isEmpty());
    EXPECT_TRUE(m_card->problem().isEmpty());
    EXPECT_TRUE(m_card->canRemove());
}

TEST_F(SharedLinksCardModelTest, AnItemTheServiceNoLongerHasCountsAsRemoved)
{
    removeAnswered(404, "Not found.");
    EXPECT_TRUE(slugs().isEmpty());
    EXPECT_TRUE(db().recordings().allSharedLinks().isEmpty());
    EXPECT_TRUE(m_card->problem().isEmpty());
}

TEST_F(SharedLinksCardModelTest, AFailedRemovalKeepsTheRowAndShowsWhyUntilTheNextStarts)
{
    removeAnswered(500, "The library is resting.");
    EXPECT_EQ(m_card->problem(), u"The library is resting."_s);
    EXPECT_EQ(slugs(), (QStringList{u"clip"_s}));
    EXPECT_EQ(db().recordings().allSharedLinks().size(), 1);
    EXPECT_TRUE(m_cleared.isEmpty());
    EXPECT_TRUE(m_card->canRemove());

    removeNow(u"clip"_s);
    EXPECT_TRUE(m_card->problem().isEmpty()) << "the next removal clears the notice at once";
    m_work.run();
    EXPECT_EQ(m_card->problem(), u"The library is resting."_s);
}

TEST_F(SharedLinksCardModelTest, ARefusedTokenForgetsTheAccount)
{
    removeAnswered(401, "Sign in again.");
    EXPECT_EQ(m_card->problem(), u"Sign in again."_s);
    EXPECT_EQ(m_card->accountTitle(), u"Not connected"_s);
    EXPECT_EQ(m_card->accountState(), SharedLinksCardModel::AccountState::NotConnected);
    EXPECT_FALSE(m_card->canRemove());
    EXPECT_FALSE(m_settings->contains(u"libraryAccountEmail"_s));
    EXPECT_EQ(slugs(), (QStringList{u"clip"_s}));
}

TEST_F(SharedLinksCardModelTest, ARemovalStillClearsTheLocalRecordsWhenTheCardHasGone)
{
    link();
    save(u"clip"_s, u"Demo"_s, 0);
    makeCard();
    removeNow(u"clip"_s);
    m_card.reset();
    m_work.run();
    EXPECT_TRUE(db().recordings().allSharedLinks().isEmpty());
    EXPECT_EQ(m_cleared, (QStringList{u"clip"_s}));
}

} // namespace
} // namespace tavrik
