#pragma once

#include "capture/CapturedFrame.h"
#include "capture/OCRTextReader.h"
#include "capture/WindowContext.h"
#include "common/Clock.h"
#include "platform/desktop/Screenshot.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;
class FrameStore;

// Remember-now: keeps one moment on the user's request, whatever the capture
// schedule is doing. A full-size picture of the display under the pointer is
// read by accurate recognition, scrubbed and stored as a pinned capture, with
// the picture as a frame of that display's current video segment only when
// nothing (text, title or address) had to be scrubbed. The picture leaves out
// what periodic capture leaves out: windows of excluded apps, private browser
// windows, windows whose title holds an excluded word, and this application's
// own windows are painted black. The moment is refused when the front window
// is private, excluded or shows a password field; every refusal or failure is
// told as a notification.
//
// request() starts on the main thread, gathers its inputs there, runs the
// capture and recognition on a pool of its own and handles the outcome on the
// main thread again. Requests may overlap; each stores its own row. The
// destructor waits for the requests in flight (the application may quit
// during one); an outcome that arrives later is dropped.
class RememberNow {
public:
    enum class Failure { noStorage, noPermission, privateContent, nothingOnScreen, captureFailed };

    class Error : public std::exception {
    public:
        explicit Error(Failure failure)
            : m_failure(failure)
        {
        }
        Failure failure() const { return m_failure; }
        const char* what() const noexcept override;

    private:
        Failure m_failure;
    };

    struct Stored {
        std::int64_t id = 0;
        QString appName;
        std::int64_t characters = 0;
        std::uint64_t request = 0; // the number pictureTaken was told
    };

    // What one request reads, gathered on the main thread.
    struct Inputs {
        std::shared_ptr<ContextProvider> contextProvider;
        bool accessibilityTrusted = false;
        QSet<QString> excludedApps;
        QStringList excludedSites;
        QStringList excludedTitles;
        std::shared_ptr<Database> database;
        // The video store of a display (0 is the main one); each must outlive
        // the request. Empty: storage is not open.
        std::function<FrameStore*(std::uint32_t displayID)> frameStore;
    };

    // The application shell's side of a request.
    struct Shell {
        std::function<void()> closePanel; // the menu-bar panel, when shown
        std::function<bool()> screenRecordingGranted;
        std::function<std::optional<Inputs>()> inputs; // nothing while storage is not open
        // title, body, identifier
        std::function<void(const QString&, const QString&, const QString&)> notify;
        // The picture is taken and the moment will be stored unless reading
        // or storing it fails: the note window opens now, not after the
        // recognition the user would otherwise wait for. Request number, app.
        std::function<void(std::uint64_t, const QString&)> pictureTaken;
        // A moment was stored: refresh an open search and point the note
        // window at it ("Remembered this moment"), when those windows exist.
        std::function<void(const Stored&)> stored;
        // A request whose picture was taken stored nothing (it is told why).
        std::function<void(std::uint64_t)> notStored;
    };

    static inline const QString kNoticeTitle = QStringLiteral("Not remembered");
    static inline const QString kNoticeIdentifier = QStringLiteral("remember");
    static inline const QString kNoteHeadline = QStringLiteral("Remembered this moment");

    // The sentence the user sees.
    static QString sentence(Failure failure);

    RememberNow(std::shared_ptr<Screenshot> screenshot, std::shared_ptr<OCRTextReader> ocr, Shell shell, Clock& clock = Clock::system());

    // Main thread; returns at once.
    void request();

    // Steps run off the main thread: the context, the privacy test, the
    // picture, recognition, scrubbing and the pinned row. Throws Error, or
    // the database's or the screen's own errors.
    // `pictureTaken` hears the app's name once the picture is taken, on
    // this thread.
    Stored remember(const Inputs& inputs, const std::function<void(const QString& appName)>& pictureTaken = {}) const;

    // What the picture must not show, by the rules of periodic capture.
    static ScreenshotExclusions exclusions(const std::vector<DesktopWindow>& windows, const Inputs& inputs);

    // A frame of the picture for the frame store: the given time, the whole
    // picture as content and as the changed area, the picture's display.
    static CapturedFrame makeFrame(const ScreenshotImage& picture, const QDateTime& at);

private:
    // From any thread: finish() on the main thread, unless this object is
    // gone by then.
    void finishLater(std::optional<Stored> stored, QString failure, std::uint64_t request = 0) const;
    void finish(const std::optional<Stored>& stored, const QString& failure, std::uint64_t request) const;

    std::shared_ptr<Screenshot> m_screenshot;
    std::shared_ptr<OCRTextReader> m_ocr;
    Shell m_shell;
    Clock& m_clock;
    std::uint64_t m_requests = 0; // main thread
    // Expires with this object; the main thread checks it before an outcome.
    std::shared_ptr<const RememberNow*> m_self = std::make_shared<const RememberNow*>(this);
    // Last, so it is destroyed first: its destructor waits for the requests
    // still reading the members above.
    QThreadPool m_pool;
};

} // namespace tavrik
