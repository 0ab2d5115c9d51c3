#include "ui/rewind/text/RewindTextMode.h"

#include "capture/ClipboardWatcher.h"
#include "common/MainThread.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "ui/rewind/text/RewindText.h"

#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace tavrik {

RewindTextMode::RewindTextMode(Services services, std::function<Shown()> shown, std::function<void(Change)> changed, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_shown(std::move(shown))
    , m_changed(std::move(changed))
{
}

RewindTextMode::~RewindTextMode()
{
    if (m_textTask)
        m_textTask->cancel();
    if (m_matchTask)
        m_matchTask->cancel();
}

void RewindTextMode::runInBackground(std::function<void()> work)
{
    tavrik::runInBackground(m_services.background, std::move(work));
}

namespace {

// Made by the first recognition, on its worker: loading the engine's language
// data takes hundreds of milliseconds, which the program's start must not wait for.
const OCRTextReader& systemReader()
{
    static const OCRTextReader reader;
    return reader;
}

std::vector<OCRTextReader::Line> recognizeLines(const std::shared_ptr<const OCRTextReader>& ocr, const QImage& image)
{
    return rewind::recognizeLines(ocr ? *ocr : systemReader(), image);
}

} // namespace

// ---- Text mode -------------------------------------------------------------

void RewindTextMode::toggleTextMode()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_textMode = !m_textMode;
    emit textModeChanged();
    if (m_changed)
        m_changed(Change::textMode);
    if (m_textMode)
        loadTextLines();
    else
        setTextLines({}, std::nullopt);
}

void RewindTextMode::loadTextLines()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_textTask)
        m_textTask->cancel();
    const Shown shown = m_shown();
    if (!shown.entryID || shown.image.isNull() || shown.isThumbnail)
        return;
    const std::int64_t id = *shown.entryID;
    if (m_textLinesForEntry == id)
        return;
    const Cancellation task;
    m_textTask = task;
    runInBackground([this, self = QPointer<RewindTextMode>(this), task, id, ocr = m_services.ocr, image = shown.image] {
        auto lines = recognizeLines(ocr, image);
        runOnMain(self, [this, task, id, lines = std::move(lines)]() mutable {
            if (task.isCancelled() || m_shown().entryID != id)
                return;
            setTextLines(std::move(lines), id);
        });
    });
}

void RewindTextMode::frameShown(const QString& query)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_textMode) {
        setTextLines({}, std::nullopt);
        loadTextLines();
    }
    updateMatchBoxes(query);
}

// ---- Match boxes -----------------------------------------------------------

void RewindTextMode::updateMatchBoxes(const QString& query)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_matchTask)
        m_matchTask->cancel();
    setMatchBoxes({});
    if (!rewind::hasQuery(query))
        return;
    const Shown shown = m_shown();
    if (!shown.entryID || shown.image.isNull() || shown.isThumbnail)
        return;
    QStringList terms = rewind::matchTerms(query);
    if (terms.isEmpty())
        return;
    const std::int64_t id = *shown.entryID;
    const Cancellation task;
    m_matchTask = task;
    runInBackground(
        [this, self = QPointer<RewindTextMode>(this), task, id, terms = std::move(terms), ocr = m_services.ocr, image = shown.image] {
            auto lines = recognizeLines(ocr, image);
            runOnMain(self, [this, task, id, terms, lines = std::move(lines)]() mutable {
                if (task.isCancelled() || m_shown().entryID != id)
                    return;
                setMatchBoxes(rewind::matchBoxes(lines, terms));
                // The same recognition serves text mode, so turning it on later
                // needs no second pass.
                if (m_textLinesForEntry != id)
                    setTextLines(std::move(lines), id);
            });
        });
}

void RewindTextMode::clearMatchBoxes()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_matchTask)
        m_matchTask->cancel();
    setMatchBoxes({});
}

// ---- Copying ---------------------------------------------------------------

namespace {

void putPlainText(ClipboardWriter* clipboard, const QString& text)
{
    if (!clipboard)
        return;
    // Our own copies are not remembered again as clipboard moments.
    clipboard->write(ClipboardWatcher::ownText(text));
}

} // namespace

void RewindTextMode::copyLine(const OCRTextReader::Line& line)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    putPlainText(m_services.clipboard, line.text);
    setCopiedLine(line.text);
    std::erase_if(m_copyTimers, [](const TimerHandle& timer) { return !timer.isActive(); });
    Clock& clock = m_services.clock ? *m_services.clock : Clock::system();
    m_copyTimers.push_back(clock.schedule(kCopiedMarkTime, [this, self = QPointer<RewindTextMode>(this), text = line.text] {
        // The clock's callbacks run on the main thread; the handle dies with
        // this object, the check covers a callback already under way.
        if (self && m_copiedLine == text)
            setCopiedLine(std::nullopt);
    }));
}

void RewindTextMode::copyAllText()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<std::int64_t> id = m_shown().entryID;
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!id || !database)
        return;
    runInBackground([this, self = QPointer<RewindTextMode>(this), id = *id, database = std::move(database)] {
        std::optional<QString> text;
        try {
            text = database->captures().captureText(id);
        } catch (const std::exception&) {
            // A failed read copies nothing, silently.
        }
        if (!text || text->isEmpty())
            return;
        runOnMain(self, [this, text = *text] {
            putPlainText(m_services.clipboard, text);
            setCopiedLine(QString::fromUtf16(rewind::kAllTextMark));
        });
    });
}

void RewindTextMode::copyTextLine(int index)
{
    if (index >= 0 && std::size_t(index) < m_textLines.size())
        copyLine(m_textLines[std::size_t(index)]);
}

// ---- What the views read ---------------------------------------------------

QVariantList RewindTextMode::textLinesList() const
{
    QVariantList list;
    for (const OCRTextReader::Line& line : m_textLines)
        list.append(QVariantMap{{QStringLiteral("text"), line.text}, {QStringLiteral("box"), line.box}});
    return list;
}

QVariantList RewindTextMode::matchBoxesList() const
{
    QVariantList list;
    for (const QRectF& box : m_matchBoxes)
        list.append(box);
    return list;
}

bool RewindTextMode::copiedAll() const
{
    return m_copiedLine == QString::fromUtf16(rewind::kAllTextMark);
}

// ---- Setters ---------------------------------------------------------------

void RewindTextMode::setTextLines(std::vector<OCRTextReader::Line> lines, std::optional<std::int64_t> entryID)
{
    const bool linesChanged = lines != m_textLines;
    const bool entryChanged = entryID != m_textLinesForEntry;
    m_textLines = std::move(lines);
    m_textLinesForEntry = entryID;
    if (linesChanged)
        emit textLinesChanged();
    if (m_changed && linesChanged)
        m_changed(Change::textLines);
    if (m_changed && entryChanged)
        m_changed(Change::textLinesForEntry);
}

void RewindTextMode::setMatchBoxes(QList<QRectF> boxes)
{
    if (boxes == m_matchBoxes)
        return;
    m_matchBoxes = std::move(boxes);
    emit matchBoxesChanged();
    if (m_changed)
        m_changed(Change::matchBoxes);
}

void RewindTextMode::setCopiedLine(std::optional<QString> text)
{
    if (text == m_copiedLine)
        return;
    m_copiedLine = std::move(text);
    emit copiedLineChanged();
    if (m_changed)
        m_changed(Change::copiedLine);
}

} // namespace tavrik
