// The upload-and-share panel offscreen over a local sharing site: the part
// each situation shows, the window's own options, and the uploaded item's
// controls driven by clicks. With TAVRIK_WRITE_REFERENCE=1 it also writes
// the pictures, light and dark, to tests/ui/reference/sharing/.
#include "ui/sharing/LibraryShareModel.h"

#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/UrlOpener.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "ui/sharing/LibraryShareSite.h"

#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Tavrik_SharingPlugin)

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;
using Site = test::LibraryShareSite;
using Kind = LibraryShareModel::Kind;

class LibraryShareViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_site.start())
            GTEST_SKIP() << Site::skipReason().toStdString();
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
    }

    LibraryShareModel& show(Kind kind, std::optional<QString> slug, std::optional<QString> email = u"me@example.com"_s,
                            bool configured = true, const char* document = "LibraryShareView {}")
    {
        m_service = m_site.service(std::move(email), configured);
        LibraryShareModel::Embedding embedding;
        embedding.kind = kind;
        embedding.slug = std::move(slug);
        embedding.upload = [this](ShareClient::Progress progress, std::function<void(ShareResult<share::Created>)>) {
            m_progress = std::move(progress);
        };
        embedding.onRemoved = [this] { ++m_removed; };
        LibraryShareModel::Services services;
        services.service = m_service.get();
        services.urlOpener = std::make_shared<UrlOpenerFake>();
        services.clipboard = m_clipboard;
        services.openSharingSettings = m_openSharingSettings;
        m_model = std::make_unique<LibraryShareModel>(std::move(embedding), std::move(services));
        const QByteArray source = QByteArray("import Tavrik.Design\nimport Tavrik.Sharing\n") + document;
        m_view = test::createView(m_engine, source.constData(), {{u"model"_s, QVariant::fromValue<QObject*>(m_model.get())}});
        EXPECT_TRUE(m_view);
        if (!m_view)
            return *m_model;
        m_window.resize(560, 700);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setPosition({20, 20});
        m_view->setWidth(520);
        m_window.show();
        test::settle();
        return *m_model;
    }

    QQuickItem* find(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    QList<QQuickItem*> all(const char* name) const { return test::findAllVisible(m_window.contentItem(), name); }
    QString text(const char* name) const
    {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QString();
    }

    // The window cut to the panel's height, so the picture shows no empty page.
    void picture(const char* state)
    {
        m_window.resize(560, int(std::ceil(m_view->implicitHeight())) + 40);
        test::settle();
        test::writeReference(m_window, "sharing", state);
    }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        test::settle();
    }

    Site m_site;
    std::unique_ptr<ShareService> m_service;
    std::shared_ptr<ClipboardWriterFake> m_clipboard = std::make_shared<ClipboardWriterFake>();
    std::unique_ptr<LibraryShareModel> m_model;
    ShareClient::Progress m_progress;
    int m_removed = 0;
    std::function<void()> m_openSharingSettings; // none: no button
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(LibraryShareViewTest, WithoutASiteOnlyTheNoticeShows)
{
    show(Kind::meeting, std::nullopt, u"me@example.com"_s, false);
    ASSERT_TRUE(find("notSetUpNotice"));
    EXPECT_EQ(find("notSetUpNotice")->property("title").toString(), u"Sharing is not set up on this computer."_s);
    for (const char* name : {"connectButton", "signUpButton", "uploadButton", "uploadedPart", "problemNotice", "openSharingSettingsButton"})
        EXPECT_FALSE(find(name)) << name;
}

// "Not set up" leads to the place that sets it up.
TEST_F(LibraryShareViewTest, NotSetUpOpensTheSettingsThatSetItUp)
{
    int opened = 0;
    m_openSharingSettings = [&] { ++opened; };
    show(Kind::video, std::nullopt, u"me@example.com"_s, false);
    ASSERT_TRUE(find("openSharingSettingsButton"));
    EXPECT_EQ(find("notSetUpNotice")->property("message").toString(), u"Name your sharing service in Settings → Connect → Library."_s);
    test::pressAndRelease(m_window, *find("openSharingSettingsButton"));
    test::settle();
    EXPECT_EQ(opened, 1);
    picture("panel-not-set-up");
}

TEST_F(LibraryShareViewTest, NotConnectedOffersConnectAndSignUp)
{
    show(Kind::meeting, u"abc"_s, std::nullopt);
    EXPECT_TRUE(find("connectButton"));
    EXPECT_TRUE(find("signUpButton"));
    EXPECT_FALSE(find("uploadPart"));
    EXPECT_FALSE(find("notSetUpNotice"));
    picture("panel-not-connected");
}

TEST_F(LibraryShareViewTest, ReadyShowsTheWindowsOptionsAndUploadingItsProgress)
{
    show(Kind::meeting, std::nullopt, u"me@example.com"_s, true,
         "LibraryShareView { TavrikCheckbox { objectName: 'transcriptOption'; text: 'Include the transcript'; checked: true } }");
    EXPECT_EQ(find("uploadNotice")->property("title").toString(), u"This meeting page leaves your computer."_s);
    EXPECT_TRUE(find("transcriptOption"));
    EXPECT_TRUE(find("uploadButton"));
    EXPECT_FALSE(find("progressText"));
    picture("panel-ready-meeting");

    m_view.reset();
    LibraryShareModel& video = show(Kind::video, std::nullopt);
    EXPECT_FALSE(find("optionsSlot")) << "an empty slot takes no room";
    click(find("uploadButton"));
    ASSERT_TRUE(m_progress);
    m_progress(0.42);
    ASSERT_TRUE(test::waitFor([&] { return text("progressText") == u"Uploading\u2026 42%"_s; }));
    EXPECT_FALSE(find("uploadButton"));
    EXPECT_TRUE(video.uploading());
    picture("panel-uploading-video");
}

TEST_F(LibraryShareViewTest, TheUploadedItemsControlsActOnIt)
{
    m_site.setItem(Site::item(u"abc"_s, m_site.origin() + u"/r/abc"_s, "people",
                              {{{"email", "ada@example.com"}, {"viewed", true}}, {{"email", "grace@example.com"}, {"viewed", false}}}));
    LibraryShareModel& model = show(Kind::meeting, u"abc"_s);
    ASSERT_TRUE(test::waitFor([&] { return all("inviteRow").size() == 2; }));
    const QList<QQuickItem*> rows = all("visibilityRow");
    ASSERT_EQ(rows.size(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(rows[row]->property("selected").toBool(), row == 1) << row;
        EXPECT_TRUE(rows[row]->isEnabled()) << row;
    }
    QStringList badges;
    for (QQuickItem* invite : all("inviteBadge"))
        badges << invite->property("text").toString();
    EXPECT_EQ(badges, (QStringList{u"Opened"_s, u"Invited"_s}));
    EXPECT_FALSE(find("sendButton")->isEnabled()) << "nothing typed";

    click(find("copyButton"));
    EXPECT_EQ(m_clipboard->text, m_site.origin() + u"/r/abc"_s);
    EXPECT_EQ(text("copyButton"), u"Copied"_s);

    m_site.setOverride([](const Site::Server::Request& request) -> std::optional<Site::Server::Response> {
        if (request.method == "PATCH")
            return Site::error(500, "The library is resting.");
        return std::nullopt;
    });
    click(rows[2]);
    ASSERT_TRUE(test::waitFor([&] { return find("problemNotice") != nullptr; }));
    EXPECT_EQ(find("problemNotice")->property("title").toString(), u"That did not work."_s);
    EXPECT_TRUE(rows[1]->property("selected").toBool()) << "a failed change keeps the item";
    picture("panel-uploaded");

    m_site.setOverride({});
    click(find("removeButton"));
    ASSERT_TRUE(find("confirmAccept"));
    click(find("confirmAccept"));
    ASSERT_TRUE(test::waitFor([&] { return m_removed == 1; }));
    EXPECT_FALSE(model.confirmRemove());
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
