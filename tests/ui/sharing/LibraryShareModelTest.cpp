// The upload-and-share panel's model against a local sharing site through a
// real ShareService: situations and loading, the upload with its progress and
// failures, and the uploaded item's controls (visibility, invitations, link,
// removal).
#include "ui/sharing/LibraryShareModel.h"

#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/UrlOpener.h"
#include "sharing/ShareError.h"
#include "sharing/TavrikAccount.h"
#include "ui/sharing/LibraryShareSite.h"

#include <gtest/gtest.h>

#include <thread>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;
using Site = test::LibraryShareSite;
using Situation = LibraryShareModel::Situation;
using Kind = LibraryShareModel::Kind;

// An upload the test finishes by hand: what the panel handed the window.
struct HeldUpload {
    int calls = 0;
    ShareClient::Progress progress;
    std::function<void(ShareResult<share::Created>)> done;
};

ShareResult<share::Created> failed(const QString& message, bool limitReached = false)
{
    ShareResult<share::Created> result;
    result.failure = ShareFailure{message, limitReached};
    return result;
}

class LibraryShareModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_site.start())
            GTEST_SKIP() << Site::skipReason().toStdString();
    }

    // A panel over a fresh service; the account is linked unless `email` is none.
    LibraryShareModel& panel(Kind kind, std::optional<QString> slug, std::optional<QString> email = u"me@example.com"_s,
                             bool configured = true)
    {
        m_model.reset();
        m_service.reset();
        m_service = m_site.service(std::move(email), configured);
        LibraryShareModel::Embedding embedding;
        embedding.kind = kind;
        embedding.slug = std::move(slug);
        embedding.upload = [this](ShareClient::Progress progress, std::function<void(ShareResult<share::Created>)> done) {
            ++m_upload.calls;
            m_upload.progress = std::move(progress);
            m_upload.done = std::move(done);
        };
        embedding.onUploaded = [this](const share::Created& created) { m_uploaded.append(created); };
        embedding.onRemoved = [this] { ++m_removed; };
        LibraryShareModel::Services services;
        services.service = m_service.get();
        services.urlOpener = m_opener;
        services.clipboard = m_clipboard;
        m_model = std::make_unique<LibraryShareModel>(std::move(embedding), std::move(services));
        return *m_model;
    }

    // The panel came on screen and its item arrived.
    LibraryShareModel& loaded(const char* visibility = "private", nlohmann::json invites = nlohmann::json::array())
    {
        m_site.setItem(Site::item(u"abc"_s, m_site.origin() + u"/r/abc"_s, visibility, std::move(invites)));
        LibraryShareModel& model = panel(Kind::meeting, u"abc"_s);
        model.appeared();
        EXPECT_TRUE(test::pumpUntil([&] { return model.itemLoaded(); }));
        return model;
    }

    // Lets a request started by the model come back.
    void settle(LibraryShareModel& model)
    {
        EXPECT_TRUE(test::pumpUntil([&] { return !model.busy(); }));
    }

    Site m_site;
    std::unique_ptr<ShareService> m_service;
    std::shared_ptr<UrlOpenerFake> m_opener = std::make_shared<UrlOpenerFake>();
    std::shared_ptr<ClipboardWriterFake> m_clipboard = std::make_shared<ClipboardWriterFake>();
    std::unique_ptr<LibraryShareModel> m_model;
    HeldUpload m_upload;
    QList<share::Created> m_uploaded;
    int m_removed = 0;
};

TEST_F(LibraryShareModelTest, TheSituationAndTheLoadingKeyFollowTheStateAlone)
{
    struct Case {
        const char* name;
        std::optional<QString> email;
        std::optional<QString> slug;
        bool configured;
        Situation situation;
        const char* key;
    } const cases[] = {
        {"no site", u"me@example.com"_s, u"abc"_s, false, Situation::notSetUp, "true-abc"},
        {"no account", std::nullopt, u"abc"_s, true, Situation::notConnected, "false-abc"},
        {"no account, no slug", std::nullopt, std::nullopt, true, Situation::notConnected, "false-"},
        {"an empty e-mail is connected", u""_s, std::nullopt, true, Situation::readyToUpload, "true-"},
        {"with a slug", u"me@example.com"_s, u"abc"_s, true, Situation::uploaded, "true-abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryShareModel& model = panel(Kind::video, c.slug, c.email, c.configured);
        EXPECT_EQ(model.situation(), c.situation);
        EXPECT_EQ(model.loadingKey(), QLatin1String(c.key));
    }
    // Not set up, or without an account, the panel asks the site nothing.
    for (const bool configured : {false, true}) {
        panel(Kind::meeting, u"abc"_s, configured ? std::nullopt : std::optional(u"me@example.com"_s), configured).appeared();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(m_site.requests().isEmpty());

    LibraryShareModel& empty = panel(Kind::video, std::nullopt, u""_s);
    EXPECT_EQ(empty.uploadNoticeTitle(), u"The video leaves your computer."_s);
    EXPECT_EQ(empty.uploadNoticeMessage(), u"It is kept in 's library on 127.0.0.1, visible only to you until you share it."_s);
    EXPECT_EQ(panel(Kind::meeting, std::nullopt).uploadNoticeTitle(), u"This meeting page leaves your computer."_s);
}

TEST_F(LibraryShareModelTest, LoadsOncePerKeyAndANewSlugReplacesTheItem)
{
    LibraryShareModel& model = loaded("link");
    EXPECT_EQ(model.visibility(), int(share::Visibility::link));
    model.appeared(); // drawn again, same key
    QCoreApplication::processEvents();
    EXPECT_EQ(m_site.requests().size(), 1);

    m_site.setItem(Site::item(u"def"_s, m_site.origin() + u"/r/def"_s, "people"));
    model.setSlug(u"def"_s);
    EXPECT_FALSE(model.itemLoaded()) << "the old item would lend its link and visibility to the new slug";
    EXPECT_EQ(model.link(), m_site.origin() + u"/r/def"_s);
    ASSERT_TRUE(test::pumpUntil([&] { return model.itemLoaded(); }));
    EXPECT_EQ(model.item()->slug, u"def"_s);
    EXPECT_EQ(m_site.requests().size(), 2);
}

TEST_F(LibraryShareModelTest, ConnectingWithASlugLoadsTheItemAsSoonAsTheEmailArrives)
{
    m_site.setItem(Site::item(u"abc"_s, m_site.origin() + u"/r/abc"_s, "link"));
    const QString approval = m_site.origin() + u"/link/approve"_s;
    m_site.setOverride([approval](const Site::Server::Request& request) -> std::optional<Site::Server::Response> {
        if (request.path == "/api/app/link/start")
            return Site::json(200, {{"code", "ABCDEFGH"}, {"pollToken", "poll-1"}, {"url", approval.toStdString()}});
        if (request.path == "/api/app/link/poll")
            return Site::json(200, {{"token", "fresh-token"}, {"email", "me@example.com"}});
        return std::nullopt;
    });
    LibraryShareModel& model = panel(Kind::video, u"abc"_s, std::nullopt);
    model.appeared();
    model.connectAccount();
    EXPECT_TRUE(model.connecting());
    ASSERT_TRUE(test::pumpUntil([&] { return !model.codeText().isEmpty(); }));
    EXPECT_EQ(model.codeText(), u"Code ABCD-EFGH"_s);
    EXPECT_EQ(model.situation(), Situation::notConnected);
    EXPECT_EQ(m_site.requests().size(), 1) << "no load while not connected";

    m_site.clock().advance(TavrikAccount::kPollInterval);
    ASSERT_TRUE(test::pumpUntil([&] { return model.itemLoaded(); }));
    EXPECT_EQ(model.situation(), Situation::uploaded);
    EXPECT_EQ(model.loadingKey(), u"true-abc"_s);
    EXPECT_EQ(model.visibility(), int(share::Visibility::link));
}

TEST_F(LibraryShareModelTest, ALoadAnsweredNotFoundCallsOnRemovedAndOtherFailuresShowTheirSentence)
{
    m_site.setItem(nullptr);
    LibraryShareModel& model = panel(Kind::video, u"gone"_s);
    model.appeared();
    ASSERT_TRUE(test::pumpUntil([&] { return m_removed == 1; }));
    EXPECT_TRUE(model.problemText().isEmpty());

    m_site.setOverride([](const auto&) { return Site::error(500, "The library is resting."); });
    LibraryShareModel& failing = panel(Kind::video, u"abc"_s);
    failing.appeared();
    ASSERT_TRUE(test::pumpUntil([&] { return !failing.problemText().isEmpty(); }));
    EXPECT_EQ(failing.problemText(), u"The library is resting."_s);
    EXPECT_EQ(failing.problemTitle(), u"That did not work."_s);
    EXPECT_EQ(m_removed, 1);
    EXPECT_FALSE(failing.itemLoaded());
}

TEST_F(LibraryShareModelTest, AnAnswerThatForgetsTheAccountReturnsThePanelToNotConnected)
{
    LibraryShareModel& model = loaded();
    m_site.setOverride([](const Site::Server::Request& request) -> std::optional<Site::Server::Response> {
        if (request.method == "PATCH")
            return Site::error(401, "Sign in again.");
        return std::nullopt;
    });
    model.choose(int(share::Visibility::link));
    ASSERT_TRUE(test::pumpUntil([&] { return model.situation() == Situation::notConnected; }));
    EXPECT_EQ(model.loadingKey(), u"false-abc"_s);
    EXPECT_FALSE(m_service->account().linked());
}

TEST_F(LibraryShareModelTest, TheUploadShowsItsProgressAndEndsInOnUploadedOrItsFailure)
{
    LibraryShareModel& video = panel(Kind::video, std::nullopt);
    video.startUpload();
    ASSERT_EQ(m_upload.calls, 1);
    EXPECT_EQ(video.situation(), Situation::uploading);
    EXPECT_EQ(video.progressText(), u"Uploading\u2026 0%"_s);
    // Reported from the sending thread; only the main thread touches the panel.
    std::thread([progress = m_upload.progress] {
        progress(0.5);
        progress(0.999);
    }).join();
    ASSERT_TRUE(test::pumpUntil([&] { return video.progress() == 0.999; }));
    EXPECT_EQ(video.progressText(), u"Uploading\u2026 99%"_s);

    m_upload.done(failed(u"Your plan has no room left."_s, true));
    ASSERT_TRUE(test::pumpUntil([&] { return !video.uploading(); }));
    EXPECT_EQ(video.situation(), Situation::readyToUpload);
    EXPECT_EQ(video.problemTitle(), u"Your library is full."_s);
    EXPECT_EQ(video.problemText(), u"Your plan has no room left."_s);

    video.startUpload(); // the next attempt clears the notice before it starts
    EXPECT_TRUE(video.problemText().isEmpty());
    EXPECT_FALSE(video.limitReached());
    m_upload.done(failed(u"This meeting has nothing to share yet."_s));
    ASSERT_TRUE(test::pumpUntil([&] { return !video.uploading(); }));
    EXPECT_EQ(video.problemTitle(), u"That did not work."_s);
    EXPECT_EQ(video.problemText(), u"This meeting has nothing to share yet."_s);

    video.startUpload();
    const share::Created created{u"new1"_s, m_site.origin() + u"/r/new1"_s, std::nullopt};
    m_upload.done({created, {}});
    ASSERT_TRUE(test::pumpUntil([&] { return !video.uploading(); }));
    EXPECT_EQ(m_uploaded, QList<share::Created>{created});
    EXPECT_EQ(video.situation(), Situation::readyToUpload) << "until the window hands the slug over";
    EXPECT_TRUE(video.problemText().isEmpty());

    LibraryShareModel& meeting = panel(Kind::meeting, std::nullopt);
    meeting.startUpload();
    m_upload.progress(0.5);
    ASSERT_TRUE(test::pumpUntil([&] { return meeting.progress() == 0.5; }));
    EXPECT_EQ(meeting.progressText(), u"Uploading\u2026"_s);
}

TEST_F(LibraryShareModelTest, AnUploadOutlivesThePanelAndStillReachesTheWindow)
{
    panel(Kind::video, std::nullopt).startUpload();
    m_model.reset();
    m_upload.progress(0.7);
    m_upload.done({share::Created{u"late"_s, m_site.origin() + u"/r/late"_s, std::nullopt}, {}});
    ASSERT_TRUE(test::pumpUntil([&] { return !m_uploaded.isEmpty(); }));
    EXPECT_EQ(m_uploaded.front().slug, u"late"_s);
}

TEST_F(LibraryShareModelTest, AddressesSplitAtSpacesCommasSemicolonsAndLineFeedsOnly)
{
    struct Case {
        QString text;
        QStringList parts;
    } const cases[] = {
        {u"a@x.com, b@y.com;c@z.com\nd@w.com"_s, {u"a@x.com"_s, u"b@y.com"_s, u"c@z.com"_s, u"d@w.com"_s}},
        {u"a@x.com\tb@y.com"_s, {u"a@x.com\tb@y.com"_s}},
        {u" ,;\n"_s, {}},
        {u"Ada@X.com  ada@x.com"_s, {u"Ada@X.com"_s, u"ada@x.com"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(LibraryShareModel::splitAddresses(c.text), c.parts);
    }
}

TEST_F(LibraryShareModelTest, InvitingSendsTheAddressPartsAndOpensAPrivateItemToPeople)
{
    LibraryShareModel& model = loaded();
    struct Case {
        QString emails;
        bool canSend;
    } const gates[] = {{u"   \t "_s, false}, {u"\n\n"_s, true}, {u"nobody"_s, true}};
    for (const auto& [emails, canSend] : gates) {
        SCOPED_TRACE(emails.toStdString());
        model.setEmails(emails);
        EXPECT_EQ(model.canSend(), canSend);
        model.sendInvites(); // no part with "@": nothing happens
        EXPECT_FALSE(model.busy());
        EXPECT_EQ(model.emails(), emails);
    }
    EXPECT_EQ(m_site.requests().size(), 1) << "only the load";

    model.setEmails(u"ada@x.com, nobody;grace@y.com\tbob@z.com"_s);
    model.setMessage(u"Notes from today"_s);
    model.sendInvites();
    EXPECT_TRUE(model.busy());
    EXPECT_FALSE(model.canSend());
    settle(model);
    const auto sent = m_site.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/api/share/abc/invites");
    EXPECT_EQ(Site::body(sent), (nlohmann::json{{"emails", {"ada@x.com", "grace@y.com\tbob@z.com"}}, {"message", "Notes from today"}}));
    EXPECT_EQ(model.visibility(), int(share::Visibility::people));
    EXPECT_EQ(model.visibilityCaption(), u"Invited people open it from their e-mail, or signed in with that address."_s);
    EXPECT_EQ(model.invites().size(), 2);
    EXPECT_TRUE(model.emails().isEmpty());
    EXPECT_TRUE(model.message().isEmpty());

    model.removeInvite(u"ada@x.com"_s);
    settle(model);
    ASSERT_EQ(model.invites().size(), 1);
    EXPECT_EQ(model.invites().front().toMap().value(u"email"_s).toString(), u"grace@y.com\tbob@z.com"_s);

    m_site.setOverride([](const auto&) { return Site::error(500, "Mail is down."); });
    model.setEmails(u"eve@x.com"_s);
    model.setMessage(u"Hi"_s);
    model.sendInvites();
    settle(model);
    EXPECT_EQ(model.problemText(), u"Mail is down."_s);
    EXPECT_EQ(model.emails(), u"eve@x.com"_s) << "a failure keeps what was typed";
    EXPECT_EQ(model.message(), u"Hi"_s);
}

TEST_F(LibraryShareModelTest, ChoosingSendsEvenTheSelectedVisibilityAndOnlyWithALoadedItem)
{
    LibraryShareModel& unloaded = panel(Kind::meeting, u"abc"_s);
    unloaded.choose(int(share::Visibility::link));
    unloaded.removeInvite(u"ada@x.com"_s);
    EXPECT_FALSE(unloaded.busy());
    EXPECT_EQ(unloaded.visibility(), int(share::Visibility::isPrivate)) << "\"Only me\" until the item loads";

    LibraryShareModel& model = loaded();
    model.choose(int(share::Visibility::isPrivate));
    EXPECT_TRUE(model.busy());
    settle(model);
    model.choose(int(share::Visibility::link));
    settle(model);
    QList<QByteArray> patches;
    for (const auto& request : m_site.requests()) {
        if (request.method == "PATCH")
            patches << request.body;
    }
    EXPECT_EQ(patches, (QList<QByteArray>{R"({"visibility":"private"})", R"({"visibility":"link"})"}));
    EXPECT_EQ(model.visibility(), int(share::Visibility::link));
    EXPECT_EQ(model.copyHelp(), u"Copy the link"_s);
}

TEST_F(LibraryShareModelTest, CopyingPutsTheSiteLinkBeforeLoadAndTheItemsAfter)
{
    LibraryShareModel& model = panel(Kind::video, u"abc"_s);
    EXPECT_EQ(model.copyHelp(), u"The link opens only for you, signed in."_s);
    model.copyLink();
    EXPECT_EQ(m_clipboard->text, m_site.origin() + u"/r/abc"_s);
    EXPECT_TRUE(model.copied());

    m_site.setItem(Site::item(u"abc"_s, u"https://localhost/v/abc"_s));
    LibraryShareModel& item = panel(Kind::video, u"abc"_s);
    item.appeared();
    ASSERT_TRUE(test::pumpUntil([&] { return item.itemLoaded(); }));
    item.copyLink();
    EXPECT_EQ(m_clipboard->text, u"https://localhost/v/abc"_s);
    EXPECT_EQ(m_clipboard->writes, 2);
    EXPECT_TRUE(item.copied());

    m_clipboard.reset();
    m_opener.reset();
    LibraryShareModel& bare = panel(Kind::video, u"abc"_s);
    EXPECT_FALSE(bare.canCopy());
    EXPECT_FALSE(bare.canOpen());
    EXPECT_FALSE(bare.canSignUp());
    bare.copyLink();
    bare.openLink();
    EXPECT_FALSE(bare.copied());
}

TEST_F(LibraryShareModelTest, OnlyTheSitesOwnHttpsAddressesReachTheOpener)
{
    struct Case {
        QString url;
        bool opens;
    } const cases[] = {
        {u"javascript:alert(1)"_s, false},
        {u"http://127.0.0.1/r/abc"_s, false},
        {u"https://127.0.0.2/r/abc"_s, false},
        {u"https://localhost/r/abc"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        m_opener->opened.clear();
        m_site.setItem(Site::item(u"abc"_s, c.url));
        LibraryShareModel& model = panel(Kind::meeting, u"abc"_s);
        model.appeared();
        ASSERT_TRUE(test::pumpUntil([&] { return model.itemLoaded(); }));
        model.openLink();
        EXPECT_EQ(m_opener->opened, c.opens ? QList<QUrl>{QUrl(c.url)} : QList<QUrl>{});
    }

    m_opener->opened.clear();
    LibraryShareModel& model = panel(Kind::meeting, std::nullopt, std::nullopt);
    ASSERT_TRUE(model.canSignUp());
    model.signUp();
    EXPECT_EQ(m_opener->opened, QList<QUrl>{QUrl(m_site.origin() + u"/signup"_s)});
}

TEST_F(LibraryShareModelTest, RemovingAsksFirstAndAnItemAlreadyGoneStillCallsOnRemoved)
{
    LibraryShareModel& model = loaded();
    model.askRemove();
    EXPECT_TRUE(model.confirmRemove());
    EXPECT_EQ(model.removeMessage(),
              u"It is deleted from 127.0.0.1 and everyone you shared it with loses access. Your copy on this computer stays."_s);
    model.cancelRemove();
    EXPECT_FALSE(model.confirmRemove());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_site.requests().size(), 1) << "Cancel sends nothing";

    m_site.setOverride([](const Site::Server::Request& request) -> std::optional<Site::Server::Response> {
        if (request.method == "DELETE")
            return Site::error(503, "Try later.");
        return std::nullopt;
    });
    model.askRemove();
    model.removeItem();
    settle(model);
    EXPECT_EQ(model.problemText(), u"Try later."_s);
    EXPECT_EQ(m_removed, 0);
    EXPECT_TRUE(model.itemLoaded());

    m_site.setOverride({});
    m_site.setItem(nullptr); // deleted elsewhere meanwhile: "Not found."
    model.askRemove();
    model.removeItem();
    m_model.reset(); // the window closed; the removal still reaches it
    ASSERT_TRUE(test::pumpUntil([&] { return m_removed == 1; }));
}

} // namespace
} // namespace tavrik
