// The preview pane's pictures: the frame provider over a real sealed segment,
// the file thumbnail provider over files made here, and both views offscreen.
// With TAVRIK_WRITE_REFERENCE=1 it also writes the views, light and dark, to
// tests/ui/reference/search/ for review.
#include "ui/search/FileThumbnailProvider.h"
#include "ui/search/FrameImageProvider.h"
#include "ui/search/PreviewImages.h"

#include "capture/CaptureTestSupport.h"
#include "capture/FrameReader.h"
#include "capture/FrameStore.h"
#include "common/Clock.h"
#include "database/SegmentStore.h"
#include "ui/design/DesignSystem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

#include <sys/stat.h>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_SearchPlugin)

namespace tavrik {
namespace {

using namespace std::chrono_literals;

// Real time, only as a bound on work running on other threads.
constexpr int kWaitMs = 20'000;

bool waitUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(kWaitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct Answer {
    bool finished = false;
    QImage image;
    QString error;
};

// What the engine would get for `source` from `provider`.
Answer request(QQuickAsyncImageProvider& provider, const QUrl& source, QSize size = {}, bool cancel = false)
{
    // The engine hands a provider the address less "image://<id>/".
    const QString id = source.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, size));
    Answer answer;
    QObject::connect(response.get(), &QQuickImageResponse::finished, [&] { answer.finished = true; });
    if (cancel)
        response->cancel();
    if (!waitUntil([&] { return answer.finished; }))
        return answer;
    answer.error = response->errorString();
    if (std::unique_ptr<QQuickTextureFactory> factory{response->textureFactory()})
        answer.image = factory->image();
    return answer;
}

// Mean absolute difference per colour channel, out of 255, between a decoded
// frame and its BGRA source; the encoder keeps flat areas within about 1.
double meanDifference(const QImage& decoded, const PixelBuffer& source)
{
    if (decoded.size() != QSize(source.width(), source.height()))
        return 255;
    const QImage rgb = decoded.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const std::uint8_t* row = source.row(y);
        for (int x = 0; x < source.width(); ++x)
            total += std::abs(qBlue(line[x]) - row[4 * x]) + std::abs(qGreen(line[x]) - row[4 * x + 1])
                + std::abs(qRed(line[x]) - row[4 * x + 2]);
    }
    return total / (3.0 * source.width() * source.height());
}

// A sealed segment in a fresh store, and the reader the application would hold.
class FrameFixture : public test::CaptureFixture {
protected:
    // `count` frames one second apart; frame i shows picture(width, height, i).
    std::int64_t storeSegment(int width, int height, int count)
    {
        FrameStore store(segmentsFolder(), m_database, m_metrics, cipher(), 0, FrameStore::Options{&m_clock, {}});
        std::int64_t id = 0;
        for (int i = 0; i < count; ++i) {
            id = store.append(frame(picture(width, height, i), m_clock.now()))->segmentID;
            m_clock.advance(1s);
        }
        store.finishSegment();
        return id;
    }

    // Flips bytes in the middle of a segment's sealed file.
    void corrupt(std::int64_t segmentID)
    {
        QFile file(m_database->segments().segment(segmentID)->path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = char(~bytes[i]);
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    std::shared_ptr<FrameReader> newReader() { return std::make_shared<FrameReader>(m_database, cipher()); }

    ManualClock m_clock;
};

class FrameImageProviderTest : public FrameFixture {};

TEST_F(FrameImageProviderTest, AnAddressGivesBackItsExactReference)
{
    EXPECT_TRUE(FrameImageProvider::source(std::nullopt).isEmpty());
    for (const FrameRef ref : {FrameRef{1, 0}, FrameRef{42, 0.1}, FrameRef{7, 1e-9}, FrameRef{9'007'199'254'740'993, 1234.5678901234567}}) {
        const QUrl url = FrameImageProvider::source(ref);
        SCOPED_TRACE(url.toString().toStdString());
        ASSERT_TRUE(url.toString().startsWith(QLatin1String("image://frame/")));
        EXPECT_EQ(FrameImageProvider::parseId(url.toString().mid(14)), ref);
    }
    for (const char* id : {"", "1", "1/2/3", "x/1", "1/x", "1/nan", "1/inf"})
        EXPECT_FALSE(FrameImageProvider::parseId(QString::fromLatin1(id))) << id;
}

TEST_F(FrameImageProviderTest, DecodesTheFrameOfASealedSegment)
{
    const std::int64_t id = storeSegment(96, 64, 3);
    const std::shared_ptr<FrameReader> reader = newReader();
    FrameImageProvider provider([reader] { return reader; });

    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        const Answer answer = request(provider, FrameImageProvider::source(FrameRef{id, double(i)}));
        ASSERT_TRUE(answer.finished);
        EXPECT_EQ(answer.error, QString());
        EXPECT_LT(meanDifference(answer.image, *picture(96, 64, i)), 6.0);
        EXPECT_GT(meanDifference(answer.image, *picture(96, 64, 1)), 12.0) << "this frame, not its neighbour";
    }
}

// The thumbnail address answers the same frame at the reader's small size,
// and a bad reference behind it is still a bad address.
TEST_F(FrameImageProviderTest, ThumbnailAddressGivesTheFrameAtThumbnailSize)
{
    const std::int64_t id = storeSegment(800, 448, 3);
    const std::shared_ptr<FrameReader> reader = newReader();
    FrameImageProvider provider([reader] { return reader; });

    const QUrl url = FrameImageProvider::thumbnailSource(FrameRef{id, 2});
    EXPECT_EQ(url.toString(), QStringLiteral("image://frame/thumb/%1/2").arg(id));
    const Answer answer = request(provider, url);
    ASSERT_TRUE(answer.finished);
    EXPECT_EQ(answer.error, QString());
    EXPECT_LE(std::max(answer.image.width(), answer.image.height()), FrameReader::kThumbnailSide);
    EXPECT_LT(meanDifference(answer.image.scaled(800, 448), *picture(800, 448, 2)), 12.0);
    EXPECT_GT(meanDifference(answer.image.scaled(800, 448), *picture(800, 448, 1)), 12.0) << "this frame, not its neighbour";

    EXPECT_EQ(request(provider, QUrl(QStringLiteral("image://frame/thumb/x/1"))).error, FrameImageProvider::kBadAddress);
    EXPECT_EQ(request(provider, FrameImageProvider::source(FrameRef{id, 2})).image.width(), 800) << "the full address keeps its size";
}

// Whatever goes wrong ends the request with an error: the view must never
// stay at "loading".
TEST_F(FrameImageProviderTest, EveryFailureFinishesWithAnError)
{
    const std::int64_t good = storeSegment(64, 48, 2);
    const std::int64_t broken = storeSegment(64, 48, 2);
    corrupt(broken);
    const std::int64_t missing = m_database->segments().insertSegment(m_clock.now(), 64, 48, 0);

    const struct Case {
        const char* name;
        bool storageOpen;
        QUrl source;
        QString error;
    } cases[] = {
        {"storage closed", false, FrameImageProvider::source(FrameRef{good, 0}), FrameImageProvider::kStorageClosed},
        {"corrupt segment", true, FrameImageProvider::source(FrameRef{broken, 0}), FrameImageProvider::kUnreadable},
        {"segment without a file", true, FrameImageProvider::source(FrameRef{missing, 0}), FrameImageProvider::kUnreadable},
        {"no such segment", true, FrameImageProvider::source(FrameRef{good + 100, 0}), FrameImageProvider::kUnreadable},
        {"past the last frame", true, FrameImageProvider::source(FrameRef{good, 5}), FrameImageProvider::kUnreadable},
        {"not an address", true, QUrl(QStringLiteral("image://frame/abc")), FrameImageProvider::kBadAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<FrameReader> reader = c.storageOpen ? newReader() : nullptr;
        FrameImageProvider provider([reader] { return reader; });
        const Answer answer = request(provider, c.source);
        ASSERT_TRUE(answer.finished);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_TRUE(answer.image.isNull());
    }

    // The engine cancels the request of an address it has left; that request
    // must still finish, or the engine never lets go of it.
    const std::shared_ptr<FrameReader> reader = newReader();
    FrameImageProvider provider([reader] { return reader; });
    EXPECT_TRUE(request(provider, FrameImageProvider::source(FrameRef{good, 1}), {}, true).finished);
}

// Files made for each test in a temporary folder.
class FileThumbnailProviderTest : public ::testing::Test {
protected:
    QString makePdf(const QString& name, QPageSize::PageSizeId size, QColor color)
    {
        const QString path = m_dir.filePath(name);
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(size));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), color);
        return path;
    }
    QString makeImage(const QString& name, QSize size, QColor color, const char* format = "PNG")
    {
        const QString path = m_dir.filePath(name);
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    QString makeText(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Notes from the planning meeting.\n");
        return path;
    }

    QTemporaryDir m_dir;
    FileThumbnailProvider m_provider;
};

TEST_F(FileThumbnailProviderTest, APdfOrAPictureFitsInto320By200AtScale2)
{
    const struct Case {
        const char* name;
        QString path;
        QSize size;
        QRgb centre;
    } cases[] = {
        {"pdf, first page", makePdf(QStringLiteral("report.pdf"), QPageSize::A4, Qt::red), QSize(283, 400), qRgb(255, 0, 0)},
        {"wide png", makeImage(QStringLiteral("wide.png"), QSize(3000, 1000), Qt::blue), QSize(640, 213), qRgb(0, 0, 255)},
        {"tall jpeg", makeImage(QStringLiteral("tall.jpg"), QSize(1000, 3000), Qt::green, "JPEG"), QSize(133, 400), qRgb(0, 255, 0)},
        {"small picture, never enlarged", makeImage(QStringLiteral("small.png"), QSize(100, 50), Qt::blue), QSize(100, 50),
         qRgb(0, 0, 255)},
        // Characters that would end a path or start a query in an address.
        {"odd name", makeImage(QStringLiteral("a b?#%20ü.png"), QSize(800, 800), Qt::blue), QSize(400, 400), qRgb(0, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = request(m_provider, FileThumbnailProvider::thumbnailSource(QUrl::fromLocalFile(c.path)));
        ASSERT_TRUE(answer.finished);
        ASSERT_EQ(answer.error, QString());
        EXPECT_NEAR(answer.image.width(), c.size.width(), 1);
        EXPECT_NEAR(answer.image.height(), c.size.height(), 1);
        const QRgb centre = answer.image.pixel(answer.image.width() / 2, answer.image.height() / 2);
        EXPECT_NEAR(qRed(centre), qRed(c.centre), 8);
        EXPECT_NEAR(qGreen(centre), qGreen(c.centre), 8);
        EXPECT_NEAR(qBlue(centre), qBlue(c.centre), 8);
    }
}

// Without a thumbnail the view keeps the file's icon, which every path gets,
// even one that is not there; a name that says "no thumbnail" is not asked.
TEST_F(FileThumbnailProviderTest, OtherFilesKeepTheirIcon)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.png")));
    QFile broken(m_dir.filePath(QStringLiteral("broken.pdf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("%PDF-1.4\nnot really\n");
    broken.close();

    const struct Case {
        QString path;
        bool asked;
    } cases[] = {
        {makeText(QStringLiteral("notes.txt")), false},
        {makeText(QStringLiteral("minutes")), true},
        {m_dir.filePath(QStringLiteral("gone.png")), true},
        {m_dir.filePath(QStringLiteral("folder.png")), true},
        {broken.fileName(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QUrl file = QUrl::fromLocalFile(c.path);
        const QUrl source = FileThumbnailProvider::thumbnailSource(file);
        EXPECT_EQ(!source.isEmpty(), c.asked);
        if (!source.isEmpty()) {
            const Answer thumbnail = request(m_provider, source);
            ASSERT_TRUE(thumbnail.finished);
            EXPECT_FALSE(thumbnail.error.isEmpty());
            EXPECT_TRUE(thumbnail.image.isNull());
        }

        const Answer icon = request(m_provider, FileThumbnailProvider::iconSource(file, Qt::gray), QSize(64, 64));
        ASSERT_TRUE(icon.finished);
        EXPECT_EQ(icon.error, QString());
        ASSERT_FALSE(icon.image.isNull());
        EXPECT_LE(icon.image.width(), 64);
        EXPECT_LE(icon.image.height(), 64);
    }

    const QUrl remote(QStringLiteral("https://example.com/a.pdf"));
    EXPECT_TRUE(FileThumbnailProvider::thumbnailSource(remote).isEmpty());
    EXPECT_TRUE(FileThumbnailProvider::iconSource(remote, Qt::gray).isEmpty());
    const QString relative = QString::fromLatin1(QByteArray("a.pdf").toBase64(QByteArray::Base64UrlEncoding));
    EXPECT_FALSE(request(m_provider, QUrl(QStringLiteral("image://thumbnail/picture/") + relative)).error.isEmpty())
        << "only absolute paths are read";
}

// A view inside a window of its own, laid out and drawn.
class Shown {
public:
    Shown(QQmlEngine& engine, const char* view, const QVariantMap& properties)
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Tavrik/Search/%1.qml").arg(QLatin1String(view))));
        // Creating from a component that failed to load crashes in Qt 6.4.
        if (!component.isReady()) {
            error = component.errorString();
            return;
        }
        m_root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        if (!m_root) {
            error = component.errorString();
            return;
        }
        m_window.setColor(DS::instance()->surface());
        m_root->setParentItem(m_window.contentItem());
        m_root->setPosition(QPointF(12, 12));
        m_root->setSize(QSizeF(320, 200));
        m_window.resize(344, 224);
        m_window.show();
    }
    ~Shown()
    {
        if (m_root)
            m_root->setParentItem(nullptr);
    }

    QQuickItem* root() const { return m_root.get(); }
    QQuickItem* item(const char* name) const { return m_root->findChild<QQuickItem*>(QLatin1String(name)); }
    QString placeholder() const { return item("placeholderText")->property("text").toString(); }
    bool pictureShown() const { return item("picture")->isVisible(); }
    QImage picture() { return m_window.grabWindow(); }

    QString error;

private:
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
};

// The reader the application holds while storage is open; the provider
// asks for it on the image loader's thread.
class ReaderHolder {
public:
    void set(std::shared_ptr<FrameReader> reader)
    {
        std::lock_guard lock(m_mutex);
        m_reader = std::move(reader);
    }
    FrameImageProvider::ReaderSource source()
    {
        return [this] {
            std::lock_guard lock(m_mutex);
            return m_reader;
        };
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<FrameReader> m_reader;
};

class PreviewViewsTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        m_readers.set(newReader());
        PreviewImages::install(m_engine, m_readers.source());
    }

    ReaderHolder m_readers;
    QQmlEngine m_engine;
};

TEST_F(PreviewViewsTest, FramePreviewTellsLoadingFromMissingAndFailed)
{
    const std::int64_t id = storeSegment(160, 100, 2);
    const std::int64_t broken = storeSegment(64, 48, 1);
    corrupt(broken);

    Shown shown(m_engine, "FramePreview", {});
    ASSERT_TRUE(shown.root()) << shown.error.toStdString();
    EXPECT_EQ(shown.placeholder(), QStringLiteral("No picture for this memory"));
    EXPECT_EQ(shown.item("placeholderSymbol")->property("symbol"), QStringLiteral("photo.badge.exclamationmark"));

    shown.root()->setProperty("frame", FrameImageProvider::source(FrameRef{id, 0}));
    EXPECT_EQ(shown.placeholder(), QStringLiteral("Loading picture…"));
    EXPECT_EQ(shown.item("placeholderSymbol")->property("symbol"), QStringLiteral("photo"));
    ASSERT_TRUE(waitUntil([&] { return shown.pictureShown(); }));

    // A memory without a frame hides the old picture at once.
    shown.root()->setProperty("frame", QUrl());
    EXPECT_FALSE(shown.pictureShown());
    EXPECT_EQ(shown.placeholder(), QStringLiteral("No picture for this memory"));

    // A new address never shows the last picture while it loads.
    shown.root()->setProperty("frame", FrameImageProvider::source(FrameRef{id, 0}));
    ASSERT_TRUE(waitUntil([&] { return shown.pictureShown(); }));
    shown.root()->setProperty("frame", FrameImageProvider::source(FrameRef{id, 1}));
    EXPECT_FALSE(shown.pictureShown());
    EXPECT_EQ(shown.placeholder(), QStringLiteral("Loading picture…"));
    ASSERT_TRUE(waitUntil([&] { return shown.pictureShown(); }));

    for (const auto& [name, storageOpen, source] : {std::tuple{"corrupt segment", true, FrameImageProvider::source(FrameRef{broken, 0})},
                                                    std::tuple{"storage closed", false, FrameImageProvider::source(FrameRef{id, 0})}}) {
        SCOPED_TRACE(name);
        m_readers.set(storageOpen ? newReader() : nullptr);
        shown.root()->setProperty("frame", source);
        ASSERT_TRUE(waitUntil([&] { return shown.placeholder() != QStringLiteral("Loading picture…"); }));
        EXPECT_EQ(shown.placeholder(), QStringLiteral("The picture could not be read"));
        EXPECT_FALSE(shown.pictureShown());
    }
}

TEST_F(PreviewViewsTest, FileThumbnailShowsTheIconUntilAThumbnailArrives)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("plan.pdf"));
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 3), Qt::darkCyan);
    }
    const QString text = dir.filePath(QStringLiteral("plan.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plan\n");
    file.close();

    Shown shown(m_engine, "FileThumbnail", {{QStringLiteral("url"), QUrl::fromLocalFile(pdf)}});
    ASSERT_TRUE(shown.root()) << shown.error.toStdString();
    EXPECT_TRUE(shown.item("icon")->isVisible()) << "at once";
    ASSERT_TRUE(waitUntil([&] { return shown.item("thumbnail")->isVisible(); }));
    EXPECT_FALSE(shown.item("icon")->isVisible());

    shown.root()->setProperty("url", QUrl::fromLocalFile(text));
    QQuickItem* icon = shown.item("icon");
    ASSERT_TRUE(waitUntil([&] { return icon->property("status").toInt() == 1; }));
    EXPECT_EQ(shown.item("thumbnail")->property("status").toInt(), 0) << "a text file's thumbnail is never asked for";
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->width(), 64);
    EXPECT_FALSE(shown.item("thumbnail")->isVisible());
}

// The pictures for review: each view's states side by side, in both appearances.
TEST_F(PreviewViewsTest, ReferencePictures)
{
    if (qEnvironmentVariableIntValue("TAVRIK_WRITE_REFERENCE") != 1)
        GTEST_SKIP() << "set TAVRIK_WRITE_REFERENCE=1 to write them";
    const QString folder = QString::fromUtf8(TAVRIK_SOURCE_DIR) + QStringLiteral("/tests/ui/reference/search");
    QDir().mkpath(folder);
    const std::int64_t wide = storeSegment(640, 260, 1);
    const std::int64_t broken = storeSegment(64, 48, 1);
    corrupt(broken);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("plan.pdf"));
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::white);
        painter.fillRect(QRect(writer.width() / 10, writer.height() / 10, writer.width() * 8 / 10, writer.height() / 8), QColor(0xE8643C));
    }
    const QString text = dir.filePath(QStringLiteral("plan.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plan\n");
    file.close();

    const struct View {
        const char* name;
        const char* view;
        QList<QVariantMap> states;
    } views[] = {
        {"frame-preview",
         "FramePreview",
         {{{QStringLiteral("frame"), FrameImageProvider::source(FrameRef{wide, 0})}},
          {},
          {{QStringLiteral("frame"), FrameImageProvider::source(FrameRef{broken, 0})}}}},
        {"file-thumbnail",
         "FileThumbnail",
         {{{QStringLiteral("url"), QUrl::fromLocalFile(pdf)}}, {{QStringLiteral("url"), QUrl::fromLocalFile(text)}}}},
    };
    for (const bool dark : {false, true}) {
        DS::instance()->setDarkOverride(dark);
        for (const View& view : views) {
            QImage sheet(QSize(344 * int(view.states.size()), 224), QImage::Format_ARGB32);
            QPainter painter(&sheet);
            for (qsizetype i = 0; i < view.states.size(); ++i) {
                Shown shown(m_engine, view.view, view.states[i]);
                ASSERT_TRUE(shown.root()) << shown.error.toStdString();
                // Until nothing is loading any more.
                waitUntil([&] {
                    for (const QQuickItem* item : shown.root()->findChildren<QQuickItem*>())
                        if (item->inherits("QQuickImage") && item->property("status").toInt() == 2)
                            return false;
                    return true;
                });
                painter.drawImage(QPoint(344 * int(i), 0), shown.picture());
            }
            painter.end();
            EXPECT_TRUE(sheet.save(folder + QStringLiteral("/%1-%2.png").arg(QLatin1String(view.name), dark ? "dark" : "light")));
        }
    }
    DS::instance()->setDarkOverride(std::nullopt);
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The pictures are drawn without a GPU.
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
