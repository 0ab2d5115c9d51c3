#pragma once

#include "capture/CaptureIntent.h"
#include "capture/Redactor.h"
#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/desktop/WindowList.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace tavrik {

class Database;

// Remembers text the user copies. Once a second it looks at the clipboard;
// when it changed, the remember-clipboard setting is on, recording is active
// and not snoozed, and the text comes from an app that is not excluded, it
// stores the text as a capture row with source "clipboard" and the title
// "Copied". It stores nothing when the copying app marked the content as a
// secret (KDE's x-kde-passwordManagerHint, the macOS-era concealed types),
// for texts shorter than three characters, or when the redactor would remove
// anything: copied secrets are never stored, not even redacted.
//
// Beyond that, nothing is stored while capture is paused for a privacy reason
// (a private window, a password field, the locked screen or screen saver, an
// excluded app in front), while a private browser window is in front, or when
// the content is Tavrik's own (its copies carry kOwnContentType; see
// markAsOwn()).
//
// Main thread; the row is written on a queue of its own. The clipboard row
// bypasses the capture writer: no de-duplication, no frame, no watch list.
class ClipboardWatcher {
public:
    static constexpr std::chrono::milliseconds kInterval{1000};
    static constexpr std::chrono::milliseconds kTolerance{500};
    static constexpr qsizetype kMaxCharacters = 20000;
    static constexpr qsizetype kMinCharacters = 3;
    static inline const QString kOwnContentType = QStringLiteral("application/x-tavrik-own");
    static inline const QString kTitle = QStringLiteral("Copied");

    // Formats by which apps mark content that must not be remembered.
    static const QStringList& skippedTypes();
    // The pause reasons that also stop clipboard rows.
    static const QSet<PauseReason>& privacyReasons();
    // Marks data Tavrik puts on the clipboard, so the watcher leaves it alone.
    static void markAsOwn(QMimeData& data);
    // Plain text to put on the clipboard, marked as Tavrik's own.
    static std::unique_ptr<QMimeData> ownText(const QString& text);

    ClipboardWatcher(std::shared_ptr<Clipboard> clipboard, std::shared_ptr<WindowList> windows, Clock& clock = Clock::system(),
                     qint64 ownPid = 0);
    ~ClipboardWatcher();
    ClipboardWatcher(const ClipboardWatcher&) = delete;
    ClipboardWatcher& operator=(const ClipboardWatcher&) = delete;

    // The application state's providers, replaced before start().
    std::function<bool()> isEnabled = [] { return false; };
    std::function<QSet<QString>()> excluded = [] { return QSet<QString>(); };
    std::function<std::shared_ptr<Database>()> database = [] { return std::shared_ptr<Database>(); };
    std::function<std::optional<PauseReason>()> pauseReason = [] { return std::optional<PauseReason>(); };

    // Starts the timer; does nothing when it runs already.
    void start();
    void tick();
    // Waits until the rows handed to the write queue are written (tests, quit).
    void waitForWrites();

private:
    const std::shared_ptr<Clipboard> m_clipboard;
    const std::shared_ptr<WindowList> m_windows;
    Clock& m_clock;
    const qint64 m_ownPid;
    const Redactor& m_redactor = Redactor::standard();
    std::int64_t m_lastChangeCount = 0;
    TimerHandle m_timer;
    SerialQueue m_writes{QStringLiteral(TAVRIK_BUNDLE_ID ".clipboard")};
};

} // namespace tavrik
