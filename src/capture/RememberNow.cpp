#include "capture/RememberNow.h"

#include "capture/FrameProcessor.h"
#include "capture/FrameStore.h"
#include "capture/Redactor.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"

namespace tavrik {

const char* RememberNow::Error::what() const noexcept
{
    switch (m_failure) {
    case Failure::noStorage:
        return "Tavrik's storage is not open.";
    case Failure::noPermission:
        return "Tavrik cannot see the screen.";
    case Failure::privateContent:
        return "Not remembered: an excluded app, a private window or a password field is in front.";
    case Failure::nothingOnScreen:
        return "Nothing readable on screen.";
    case Failure::captureFailed:
        break;
    }
    return "The screen could not be captured.";
}

QString RememberNow::sentence(Failure failure)
{
    return QString::fromUtf8(Error(failure).what());
}

RememberNow::RememberNow(std::shared_ptr<Screenshot> screenshot, std::shared_ptr<OCRTextReader> ocr, Shell shell, Clock& clock)
    : m_screenshot(std::move(screenshot))
    , m_ocr(std::move(ocr))
    , m_shell(std::move(shell))
    , m_clock(clock)
{
}

void RememberNow::request()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_shell.closePanel)
        m_shell.closePanel();
    const std::optional<Inputs> inputs = m_shell.inputs ? m_shell.inputs() : std::nullopt;
    if (!inputs || !inputs->database || !inputs->frameStore) {
        finishLater(std::nullopt, sentence(Failure::noStorage));
        return;
    }
    if (m_shell.screenRecordingGranted && !m_shell.screenRecordingGranted()) {
        finishLater(std::nullopt, sentence(Failure::noPermission));
        return;
    }
    const std::uint64_t request = ++m_requests;
    // The user waits for this one: never the main thread, and never behind
    // the shared pool's long work.
    m_pool.start(
        [this, inputs = *inputs, request] {
            std::optional<Stored> stored;
            QString failure;
            bool taken = false;
            const auto pictureTaken = [this, request, &taken](const QString& appName) {
                taken = true;
                runOnMain([self = std::weak_ptr(m_self), request, appName] {
                    if (const std::shared_ptr<const RememberNow*> alive = self.lock(); alive && (*alive)->m_shell.pictureTaken)
                        (*alive)->m_shell.pictureTaken(request, appName);
                });
            };
            try {
                stored = remember(inputs, pictureTaken);
                stored->request = request;
            } catch (const Error& error) {
                failure = QString::fromUtf8(error.what());
            } catch (const std::exception&) {
                failure = sentence(Failure::captureFailed);
            }
            finishLater(stored, failure, taken ? request : 0);
        },
        QThread::HighPriority);
}

void RememberNow::finishLater(std::optional<Stored> stored, QString failure, std::uint64_t request) const
{
    runOnMain([self = std::weak_ptr(m_self), stored = std::move(stored), failure = std::move(failure), request] {
        if (const std::shared_ptr<const RememberNow*> alive = self.lock())
            (*alive)->finish(stored, failure, request);
    });
}

void RememberNow::finish(const std::optional<Stored>& stored, const QString& failure, std::uint64_t request) const
{
    if (stored) {
        if (m_shell.stored)
            m_shell.stored(*stored);
        return;
    }
    if (request != 0 && m_shell.notStored)
        m_shell.notStored(request);
    if (m_shell.notify)
        m_shell.notify(kNoticeTitle, failure, kNoticeIdentifier);
}

RememberNow::Stored RememberNow::remember(const Inputs& inputs, const std::function<void(const QString& appName)>& pictureTaken) const
{
    if (!inputs.database)
        throw Error(Failure::noStorage);
    const std::optional<WindowContext> context =
        inputs.contextProvider ? inputs.contextProvider->frontmostContext(inputs.accessibilityTrusted) : std::nullopt;
    if (!context)
        throw Error(Failure::nothingOnScreen);
    const bool isPrivate = context->isPrivateWindow || (context->url && FrameProcessor::isExcludedSite(*context->url, inputs.excludedSites))
        || FrameProcessor::isExcludedTitle(context->windowTitle, inputs.excludedTitles) || inputs.excludedApps.contains(context->bundleID)
        || context->secureFieldFocused;
    if (isPrivate)
        throw Error(Failure::privateContent);
    if (!m_screenshot)
        throw Error(Failure::captureFailed);

    const std::vector<DesktopWindow> windows = inputs.contextProvider->windowList()->windows();
    const ScreenshotImage picture = m_screenshot->grabDisplayUnderPointer(exclusions(windows, inputs)); // throws ScreenCaptureError
    if (!picture.pixels)
        throw Error(Failure::captureFailed);
    // Only now: a window shown before the grab would be painted black over
    // what the user wanted kept.
    if (pictureTaken)
        pictureTaken(context->appName);

    QString recognised;
    try {
        if (m_ocr)
            recognised = m_ocr->recognizeText(OCRTextReader::view(*picture.pixels), std::nullopt, true).text;
    } catch (const TextRecognitionError&) {
        // An empty moment is still kept.
    }
    const Redactor& redactor = Redactor::standard();
    const Redactor::Result scrubbed = redactor.redact(collapseWhitespace(recognised));
    const Redactor::Result title = redactor.redact(context->windowTitle);
    std::optional<Redactor::Result> address;
    if (context->url)
        address = redactor.redact(*context->url);
    const std::int64_t redactions = scrubbed.count + title.count + (address ? address->count : 0);

    CaptureRecord record;
    record.capturedAt = m_clock.now();
    record.bundleID = context->bundleID;
    record.appName = context->appName;
    record.windowTitle = title.text;
    if (address)
        record.url = address->text;
    record.source = TextSource::ocr;
    record.textHash = fnv1a64(scrubbed.text);
    record.text = scrubbed.text;
    record.displayID = int(picture.displayID);
    FrameStore* store = inputs.frameStore ? inputs.frameStore(picture.displayID) : nullptr;
    if (redactions == 0 && store) {
        if (const std::optional<FrameRef> ref = store->append(makeFrame(picture, record.capturedAt))) {
            record.segmentID = ref->segmentID;
            record.frameTime = ref->time;
        }
    }
    const std::int64_t id = inputs.database->captures().pinCapture(record, std::nullopt);
    qCInfo(lcStorage, "Remembered a moment on demand");
    return Stored{id, context->appName, std::int64_t(graphemeCount(scrubbed.text))};
}

ScreenshotExclusions RememberNow::exclusions(const std::vector<DesktopWindow>& windows, const Inputs& inputs)
{
    ScreenshotExclusions excluded;
    excluded.apps = inputs.excludedApps;
    for (const DesktopWindow& window : windows) {
        if (inputs.excludedApps.contains(window.appID) || PrivateWindowDetector::isPrivateWindow(window.appID, window.title)
            || FrameProcessor::isExcludedTitle(window.title, inputs.excludedTitles))
            excluded.windows.push_back(window.id);
    }
    return excluded;
}

CapturedFrame RememberNow::makeFrame(const ScreenshotImage& picture, const QDateTime& at)
{
    CapturedFrame frame;
    frame.pixelBuffer = picture.pixels;
    frame.capturedAt = at;
    if (picture.pixels) {
        const QRectF whole(0, 0, picture.pixels->width(), picture.pixels->height());
        frame.contentRect = whole;
        frame.dirtyRects = {whole};
    }
    if (picture.displayID != 0) {
        frame.displayID = picture.displayID;
        frame.displayBounds = QRectF(picture.displayFrame);
    }
    return frame;
}

} // namespace tavrik
