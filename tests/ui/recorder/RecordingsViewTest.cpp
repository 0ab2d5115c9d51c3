// The recordings page and the result window offscreen, over a real keyed
// store and a local sharing site: what each state shows, the page's record
// button and key caps, the cards' texts, thumbnails and actions, and the
// result window done and failed. With TAVRIK_WRITE_REFERENCE=1 it also
// writes their pictures, light and dark, to tests/ui/reference/recorder/.
#include "ui/recorder/RecordingResultModel.h"
#include "ui/recorder/RecordingThumbnails.h"
#include "ui/recorder/RecordingsFixture.h"
#include "ui/recorder/RecordingsPageModel.h"

#include "platform/files/FileManager.h"
#include "support/LogCapture.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "ui/sharing/LibraryShareSite.h"

#include <QLinearGradient>
#include <QPainter>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrik_RecorderPlugin)

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;
using Phase = ScreenRecorder::Phase;

// A picture that reads as a screen: a soft gradient with a window on it.
QImage screenPicture(QColor from, QColor to)
{
    QImage image(480, 270, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 480, 270);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(60, 40, 300, 180), QColor(250, 250, 250));
    painter.fillRect(QRect(60, 40, 300, 22), QColor(220, 220, 225));
    return image;
}

class RecordingsViewTest : public test::RecordingsFixture {
protected:
    void SetUp() override
    {
        test::RecordingsFixture::SetUp();
        if (!m_site.start())
            GTEST_SKIP() << test::LibraryShareSite::skipReason().toStdString();
        m_service = m_site.service();
        RecordingsModel::Services s = services();
        s.makeThumbnail = [](const QString& path) -> std::optional<QImage> {
            if (path.endsWith(u"blue.mp4"_s))
                return screenPicture(QColor(0x3a, 0x6e, 0xd8), QColor(0x8f, 0xb8, 0xf0));
            if (path.endsWith(u"green.mp4"_s))
                return screenPicture(QColor(0x2f, 0x8f, 0x5b), QColor(0xa8, 0xdc, 0xb9));
            return std::nullopt;
        };
        m_recordings = std::make_unique<RecordingsModel>(std::move(s));
        m_engine.addImageProvider(QLatin1String(RecordingThumbnailProvider::kId),
                                  new RecordingThumbnailProvider(m_recordings->thumbnailStore()));
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
        m_page.reset();
        m_result.reset();
    }

    void showPage(QString shortcut, QSize size = {860, 620})
    {
        RecordingsPageModel::Services s;
        s.recordings = m_recordings.get();
        s.share = m_service.get();
        s.fileManager = m_files;
        s.toggleScreenRecording = [this] { ++m_toggled; };
        s.recordScreenShortcut = [shortcut] { return shortcut; };
        s.open = [this](const RecordingRecord& record) {
            m_opened << record;
            return true;
        };
        m_page = std::make_unique<RecordingsPageModel>(std::move(s));
        m_view = test::createView(m_engine, "import Tavrik.Recorder\nRecordingsPage {}",
                                  {{u"model"_s, QVariant::fromValue<QObject*>(m_page.get())}});
        place(size);
    }

    RecordingResultModel& showResult(Phase phase, const std::optional<RecordingRecord>& record, const QString& failure = {},
                                     std::function<void(std::function<void(bool)>)> soundOutput = {})
    {
        RecordingResultModel::Services s;
        s.soundOutput = std::move(soundOutput);
        s.recordings = m_recordings.get();
        s.database = [this] { return &db(); };
        s.share = m_service.get();
        s.fileManager = m_files;
        s.askSavePath = [](const QString&) { return std::nullopt; };
        s.closeWindow = [this] { ++m_closed; };
        m_result = std::make_unique<RecordingResultModel>(std::move(s));
        m_result->show(phase, record, failure);
        m_view = test::createView(m_engine, "import Tavrik.Recorder\nRecordingResultView {}",
                                  {{u"model"_s, QVariant::fromValue<QObject*>(m_result.get())}});
        place({720, 600});
        return *m_result;
    }

    void place(QSize size)
    {
        ASSERT_TRUE(m_view);
        m_window.resize(size);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setSize(size);
        m_window.show();
        test::settle();
    }

    // The window cut to the view's own height.
    void picture(const char* state)
    {
        const int height = int(std::ceil(m_view->implicitHeight()));
        if (height > 0) {
            m_window.resize(m_window.width(), height);
            m_view->setHeight(height);
        }
        test::settle();
        test::writeReference(m_window, "recorder", state);
    }

    QQuickItem* find(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    QList<QQuickItem*> all(const char* name) const { return test::findAllVisible(m_window.contentItem(), name); }
    static QString text(QQuickItem* item) { return item ? item->property("text").toString() : u"<missing>"_s; }
    QStringList texts(const char* name) const
    {
        QStringList found;
        for (QQuickItem* item : all(name))
            found << text(item);
        return found;
    }
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        test::settle();
    }

    test::LibraryShareSite m_site;
    std::unique_ptr<ShareService> m_service;
    std::unique_ptr<RecordingsModel> m_recordings;
    std::shared_ptr<FileManagerFake> m_files = std::make_shared<FileManagerFake>();
    std::unique_ptr<RecordingsPageModel> m_page;
    std::unique_ptr<RecordingResultModel> m_result;
    QList<RecordingRecord> m_opened;
    int m_toggled = 0;
    int m_closed = 0;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(RecordingsViewTest, WithoutRecordingsTheEmptyStateOffersTheRecordButton)
{
    showPage(u""_s);
    EXPECT_FALSE(find("headerRecordButton"));
    ASSERT_TRUE(find("emptyState"));
    EXPECT_EQ(find("emptyState")->property("message").toString(),
              u"Record the screen, a window or an area, with your voice. Recordings stay on this computer; you choose what goes to your "
              "127.0.0.1 library and who sees it."_s);
    EXPECT_FALSE(find("recordKeys")) << "no shortcut: no key caps";
    click(find("emptyRecordButton"));
    EXPECT_EQ(m_toggled, 1);

    m_view.reset();
    showPage(u"Alt+Shift+5"_s);
    ASSERT_TRUE(find("recordKeys"));
    EXPECT_EQ(find("recordKeys")->property("keys").toStringList(), (QStringList{u"Alt"_s, u"Shift"_s, u"5"_s}));
    test::writeReference(m_window, "recorder", "page-empty");
}

TEST_F(RecordingsViewTest, CardsShowTheirRecordingsAndActOnThem)
{
    m_site.setItem(test::LibraryShareSite::item(u"abc"_s, m_site.origin() + u"/r/abc"_s));
    insertRecording(u"Quarterly numbers walkthrough"_s, u"blue.mp4"_s, 1, u"abc"_s, 312.4);
    insertRecording(u""_s, u"plain.mp4"_s, 2, std::nullopt, 8.6);
    const QString longTitle = u"Screen recording, 18 Dec 2026, 12:08, the sidebar flickering on the second screen"_s;
    insertRecording(longTitle, u"green.mp4"_s, 3, std::nullopt, 59.5);
    showPage(u""_s);
    ASSERT_TRUE(test::waitFor([&] { return all("recordingCard").size() == 3; }));
    EXPECT_FALSE(find("emptyState"));
    ASSERT_TRUE(find("headerRecordButton"));
    EXPECT_EQ(texts("cardTitle"), (QStringList{longTitle, u"Untitled"_s, u"Quarterly numbers walkthrough"_s}));
    // A long title takes a second line and still fits its card.
    QQuickItem* longCard = all("recordingCard").at(0);
    QQuickItem* longText = test::findVisible(longCard, "cardTitle");
    EXPECT_EQ(longText->property("lineCount").toInt(), 2);
    QQuickItem* place = test::findVisible(longCard, "cardPlace");
    EXPECT_LE(place->mapToItem(longCard, QPointF(0, place->height())).y(), longCard->height()) << "the card's last line lies in the card";
    EXPECT_EQ(texts("cardPlace"), (QStringList{u"On this computer"_s, u"On this computer"_s, u"In your library"_s}));
    EXPECT_EQ(test::findVisible(all("recordingCard").at(0), "durationBadge")->childItems().front()->property("text").toString(), u"1:00"_s);
    EXPECT_EQ(texts("cardShare").size(), 3);
    ASSERT_TRUE(test::waitFor([&] {
        int ready = 0;
        for (QQuickItem* image : all("thumbnail"))
            ready += image->property("status").toInt() == 1;
        return ready == 2;
    })) << "the two with a picture; the third keeps its placeholder";
    // The picture keeps to the card's rounded top corners.
    const QImage shot = m_window.grabWindow();
    for (QQuickItem* card : {all("recordingCard").at(0), all("recordingCard").at(2)}) {
        const QColor corner = shot.pixelColor(card->mapToScene(QPointF(2, 2)).toPoint());
        const QColor surface = DS::instance()->surface();
        EXPECT_LT(qAbs(corner.red() - surface.red()) + qAbs(corner.green() - surface.green()) + qAbs(corner.blue() - surface.blue()), 40)
            << "the thumbnail's square corner shows outside the rounding";
    }
    test::writeReference(m_window, "recorder", "page-cards");

    click(all("recordingCard").at(1));
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.front().path, u"plain.mp4"_s);

    // The uploaded one's share sheet, then its delete confirmation.
    click(test::findVisible(all("recordingCard").at(2), "cardShare"));
    ASSERT_TRUE(find("shareSheetTitle")) << "the sheet is open";
    EXPECT_EQ(text(find("shareSheetTitle")), u"Quarterly numbers walkthrough"_s);
    click(find("shareSheetDone"));
    EXPECT_FALSE(m_page->sharing());

    m_page->askDelete(*m_recordings->recordings().at(2).id);
    test::settle();
    ASSERT_TRUE(find("confirmTitle")) << "the confirmation is open";
    EXPECT_EQ(m_page->deleteMessage(), u"The video is removed from this computer and from your 127.0.0.1 library."_s);
    m_page->cancelDelete();
    m_page->askDelete(*m_recordings->recordings().at(1).id);
    EXPECT_EQ(m_page->deleteMessage(), u"The video is removed from this computer."_s);
    m_page->confirmDelete();
    test::settle();
    EXPECT_EQ(all("recordingCard").size(), 2);
}

TEST_F(RecordingsViewTest, TheShareSheetUploadsTheRecording)
{
    insertRecording(u"Bug repro: sidebar flicker"_s, writeFile(u"green.mp4"_s), 3, std::nullopt, 59.5);
    showPage(u""_s);
    ASSERT_TRUE(test::waitFor([&] { return all("recordingCard").size() == 1; }));
    click(test::findVisible(all("recordingCard").at(0), "cardShare"));
    ASSERT_TRUE(find("shareSheetTitle")) << "the sheet is open";
    ASSERT_TRUE(test::waitFor([&] { return find("uploadButton") != nullptr; }));
    m_window.resize(860, 620);
    test::settle();
    test::writeReference(m_window, "recorder", "page-share-sheet");
}

TEST_F(RecordingsViewTest, TheResultWindowShowsTheRecordingOrWhyItFailed)
{
    const QString movie = test::haveFfmpeg() ? writeMovie(u"demo.mp4"_s) : writeFile(u"demo.mp4"_s);
    const RecordingRecord record = insertRecording(u"Onboarding flow"_s, movie, 1, std::nullopt, 72);
    RecordingResultModel& model = showResult(Phase::done, record);
    ASSERT_TRUE(find("titleField"));
    EXPECT_EQ(text(find("titleField")), u"Onboarding flow"_s);
    EXPECT_TRUE(text(find("infoText")).startsWith(u"1:12 \u00B7 "_s));
    EXPECT_TRUE(find("player"));
    // The seek bar is the design system's, in the palette.
    QQuickItem* seek = find("positionSlider");
    ASSERT_TRUE(seek);
    EXPECT_EQ(seek->property("handle").value<QQuickItem*>()->property("color").value<QColor>(), DS::instance()->surface());
    EXPECT_EQ(seek->property("background").value<QQuickItem*>()->property("color").value<QColor>(), DS::instance()->border());
    EXPECT_TRUE(find("saveCopyButton"));
    EXPECT_TRUE(find("revealButton"));
    EXPECT_FALSE(find("copyProblem"));
    ASSERT_TRUE(test::waitFor([&] { return find("uploadButton") != nullptr; }));
    click(find("revealButton"));
    EXPECT_EQ(m_files->revealed().size(), 1u);
    model.saveCopyTo(movie);
    test::settle();
    ASSERT_TRUE(find("copyProblem"));
    EXPECT_EQ(find("copyProblem")->property("message").toString(), u"That is the recording itself."_s);
    picture("result-done");

    click(find("deleteButton"));
    EXPECT_TRUE(model.confirmDelete());
    ASSERT_TRUE(find("confirmTitle")) << "the confirmation is open";

    m_view.reset();
    showResult(Phase::failed, std::nullopt, u"The recording could not be saved: Nothing was recorded."_s);
    ASSERT_TRUE(find("failedState"));
    EXPECT_FALSE(find("donePart"));
    EXPECT_EQ(find("failedState")->property("message").toString(), u"The recording could not be saved: Nothing was recorded."_s);
    click(find("closeButton"));
    EXPECT_EQ(m_closed, 1);
    picture("result-failed");

    m_view.reset();
    showResult(Phase::finishing, std::nullopt);
    EXPECT_TRUE(find("busyIndicator"));
    EXPECT_FALSE(find("failedState"));
}

// Without a sound server the player gets no sound output, so opening a
// recording leaves nothing in the journal; the output comes once a server
// answers.
TEST_F(RecordingsViewTest, WithoutASoundServerTheRecordingPlaysWithoutSoundAndQuietly)
{
    const QString movie = test::haveFfmpeg() ? writeMovie(u"quiet.mp4"_s) : writeFile(u"quiet.mp4"_s);
    const RecordingRecord record = insertRecording(u"Quiet"_s, movie, 1, std::nullopt, 12);
    std::function<void(bool)> answer;
    test::LogCapture log;
    showResult(Phase::done, record, {}, [&](std::function<void(bool)> reply) { answer = std::move(reply); });
    ASSERT_TRUE(answer) << "asked as the window opens";
    answer(false);
    test::settle();
    QObject* player = m_view->findChild<QObject*>(u"mediaPlayer"_s);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->property("audioOutput").value<QObject*>(), nullptr);
    for (const test::LogCapture::Line& line : log.lines())
        EXPECT_FALSE(line.category.startsWith(u"qt.multimedia"_s) || line.message.contains(u"pa_context_connect"_s))
            << line.category.toStdString() << ": " << line.message.toStdString();

    answer(true);
    test::settle();
    EXPECT_NE(player->property("audioOutput").value<QObject*>(), nullptr);
}

} // namespace
} // namespace tavrik

// Offscreen, without a GPU, in one time zone and language, so the pictures
// do not depend on the machine.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TZ", "UTC", 1);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QGuiApplication app(argc, argv);
    tavrik::ds::registerBundledFonts();
    tavrik::ds::useControlStyle();
    tavrik::DS::instance()->setDarkOverride(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
