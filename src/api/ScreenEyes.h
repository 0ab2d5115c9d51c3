#pragma once

#include "platform/desktop/ScreenPictures.h"
#include "platform/desktop/WindowList.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tavrik {

class AIAccess;
class TextRecognizer;

// Looks at the live screen for the local API's screen tools: lists the
// windows and marks those never to be shown, finds the window a tool names,
// takes a picture of it or of a display, turns a picture into redacted text
// lines in screen coordinates and reading order, and cuts and encodes small
// pictures.
//
// Screen coordinates are global X11 pixels, origin at the top-left of the
// screen, y downwards; on X11 a point is a pixel (pixelScale() is 1).
//
// Nothing is cached between calls: every operation reads a fresh window list
// and fresh pictures. The exclusions come from the AIAccess policy given at
// construction, copied under its lock at each listing. Thread-safe; many
// requests may look at once.
class ScreenEyes {
public:
    // One window of the desktop as a tool may see it.
    struct WindowInfo {
        std::uint32_t id = 0;
        QString bundleID; // the app identity; "" when unknown
        QString app;
        QString title;
        QRect frame; // global pixels
        bool blocked = false; // never shown to a tool
        bool operator==(const WindowInfo&) const = default;
    };

    // One recognised line, already redacted; frame in screen coordinates with
    // whole-number edges.
    struct TextLine {
        QString text;
        QRectF frame;
        bool operator==(const TextLine&) const = default;
    };

    // One picture: `frame` is the screen rectangle it covers; app and title
    // name the window pictured, none for a display.
    struct Shot {
        QImage image;
        QRectF frame;
        std::optional<QString> app;
        std::optional<QString> title;
    };

    struct Lines {
        std::vector<TextLine> lines; // reading order
        std::int64_t redacted = 0; // secrets replaced in all lines together
    };

    // The failure of every operation here, carrying the reply's HTTP status.
    class Failure : public std::runtime_error {
    public:
        Failure(const QString& message, int status);
        QString message;
        int status;
    };

    static inline const QString kNoPermission = QStringLiteral("Tavrik cannot see the screen; its setup says why and what to do.");
    static inline const QString kPrivateWindow = QStringLiteral(
        "That window is private in Tavrik (an excluded app or title, a private browser window, or Tavrik itself), so it cannot be shown.");
    static inline const QString kWindowClosed = QStringLiteral("That window just closed.");
    static inline const QString kNoSuchDisplay = QStringLiteral("No such display.");
    static inline const QString kScreenshotFailed =
        QStringLiteral("The screenshot failed. Check in Settings → General → Permissions that Tavrik can see the screen.");
    static inline const QString kRegionOutside = QStringLiteral("The region is outside the picture.");
    static inline const QString kCropFailed = QStringLiteral("Could not crop the picture.");

    // The platform parts it looks through. A null recognizer means the
    // process's Tesseract engine.
    struct Seams {
        std::shared_ptr<WindowList> windowList;
        std::shared_ptr<ScreenPictures> pictures;
        std::shared_ptr<TextRecognizer> recognizer;
    };

    ScreenEyes(Seams seams, const AIAccess& access);

    static const QString& ownBundleID();
    static const QStringList& errorWords();
    static const QRegularExpression& errorPattern();

    // Front to back; blocked windows included and marked. Empty when the
    // desktop cannot be asked.
    std::vector<WindowInfo> windows() const;
    // The window list's entry as a tool sees it, or none for windows that are
    // not ordinary application windows or are 40 pixels wide or high or less.
    static std::optional<WindowInfo> windowInfo(const DesktopWindow& window, const QSet<QString>& excludedBundleIDs,
                                                const QStringList& excludedTitles);
    // Ours, an excluded app's, a private browser window or an excluded title.
    static bool isBlocked(const DesktopWindow& window, const QSet<QString>& excludedBundleIDs, const QStringList& excludedTitles);
    // The name of the focused window's app; "" when none.
    QString frontApp() const;
    // The number of displays; 0 when the desktop cannot be asked.
    int displayCount() const;

    // Throws Failure (404, 403).
    WindowInfo window(const QString& app, const std::optional<QString>& title) const;
    // Throws Failure (403, 404, 500).
    Shot shot(const std::optional<QString>& app, const std::optional<QString>& title, std::optional<std::int64_t> display) const;
    // Throws TextRecognitionError.
    Lines lines(const Shot& shot) const;

    static void readingOrder(std::vector<TextLine>& lines);
    static std::optional<TextLine> find(const QString& text, const std::vector<TextLine>& lines);
    static std::vector<TextLine> errorLines(const std::vector<TextLine>& lines);
    // Throws Failure (400, 500).
    static Shot crop(const Shot& shot, const QRectF& rect);
    // JPEG at quality 70, scaled down to maxWidth pixels when wider; none when
    // it cannot be made.
    static std::optional<QByteArray> jpeg(const QImage& image, int maxWidth);
    // Pixels per screen unit of the display the rectangle lies on.
    double pixelScale(const QRectF& rect) const;

    // Loads the recognizer in the background once per instance, so the first
    // look does not pay for it.
    void warmUp();

    // A picture as a QImage (32-bit RGB), copied.
    static QImage image(const PixelBuffer& pixels);

private:
    Seams m_seams;
    const AIAccess& m_access;
    std::mutex m_warmUpMutex;
    bool m_warmedUp = false;
};

} // namespace tavrik
