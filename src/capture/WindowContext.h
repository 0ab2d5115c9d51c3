#pragma once

#include "capture/AXElement.h"
#include "platform/atspi/Accessibility.h"
#include "platform/atspi/AccessibilitySwitch.h"
#include "platform/desktop/WindowList.h"
#include "platform/identity/AppIdentity.h"

#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrik {

// The front window at the moment of capture.
struct WindowContext {
    std::int32_t pid = 0;
    std::uint32_t windowID = 0; // the window manager's; 0 when unknown
    QString bundleID; // the app identity
    QString appName;
    QString windowTitle;
    std::optional<QString> url; // browsers only
    bool isPrivateWindow = false;
    bool secureFieldFocused = false;

    bool operator==(const WindowContext&) const = default;
};

// The twenty supported browsers (by Linux app id, in AppIdentity's table) and
// the test that tells a private browser window from its title.
class PrivateWindowDetector {
public:
    using Family = BrowserFamily;

    static const QHash<QString, BrowserFamily>& browsers() { return AppIdentity::browsers(); }
    static const QStringList& chromiumNames() { return AppIdentity::chromiumNames(); }
    // The 34 lower-case title fragments of private windows, Linux titles
    // included ("… — Mozilla Firefox Private Browsing", "… - Chromium (Incognito)").
    static const QStringList& markers();

    static bool isPrivateWindow(const QString& bundleID, const QString& title);
    // `title` already lower-cased: "… - <chromium name> (<one word or phrase>)".
    static bool hasChromiumProfileSuffix(const QString& title);
};

// Tells the capture chain which window is in front and whether it may be
// remembered, lists the other windows on screen, and finds their
// accessibility elements.
//
// The per-application accessibility switches of other platforms become, on
// Linux, the one session-wide switch (org.a11y.Status IsEnabled). Toolkits and
// browsers look at it only when they start, so the application turns it on at
// start-up whenever recording is on (switchOnAccessibility); failing that, the
// first trusted read turns it on. restoreAccessibility() puts it back at quit. Browsers the user disabled, or that the text extractor found
// slow or empty, are simply no longer read (there is no per-browser switch to
// turn off).
//
// Windows come from the window manager (WindowList), front to back; "layer 0"
// means ordinary application windows and dialogs. A frame is read with the
// list it carries (`listed`, taken when it was captured); without one, with
// the list now. A list in no stacking order is read as its active window
// alone, under the popups: nothing else can be told to show, nor what
// covers what.
//
// Any thread: the sets sit behind their own locks, taken only to copy or
// change them and never across a call into another process.
class ContextProvider {
public:
    struct VisibleWindow {
        std::int32_t pid = 0;
        QString bundleID;
        QString appName;
        QString title;
        QRect bounds; // global pixels, top-left origin (the client area)
        bool isPrivate = false;
        std::uint32_t id = 0; // the window manager's; 0 when unknown
        // Parts of `bounds` under windows in front of it, global pixels: what
        // shows there is theirs, not this window's.
        std::vector<QRect> covered{};

        bool operator==(const VisibleWindow&) const = default;
    };

    struct PrivacyProbe {
        bool privateWindow = false;
        bool secureFieldFocused = false;

        bool operator==(const PrivacyProbe&) const = default;
    };

    static constexpr int kAddressSearchElements = 120;
    static constexpr int kAddressSearchDepth = 7;
    static constexpr int kAddressSearchChildren = 30;
    static constexpr int kFocusSearchElements = 400;
    static constexpr int kDocumentSearchElements = 400;
    static constexpr int kWindowChildren = 32;

    // `ownPid` 0: this process.
    ContextProvider(std::shared_ptr<WindowList> windows, std::shared_ptr<Accessibility> accessibility,
                    std::shared_ptr<AccessibilitySwitch> accessibilitySwitch, qint64 ownPid = 0);

    std::optional<WindowContext> frontmostContext(bool trusted, const WindowSnapshotPtr& listed = nullptr);
    PrivacyProbe privacyProbe(bool trusted);

    bool canReadAX(const QString& bundleID) const;
    void demoteBrowser(const QString& bundleID);
    void setDisabledBrowsers(const QSet<QString>& ids);
    QSet<QString> demotedBrowsers() const;
    // Turns the session switch on when it is off. Asks the session bus once
    // for the life of this object; blocks for that call.
    void switchOnAccessibility();
    // Puts the session switch back as it was before this process turned it on.
    void restoreAccessibility();

    // The application element of a process (a fresh read), or nothing.
    AXElement applicationElement(qint64 pid) const;
    // The app's active window, else its first showing window, else its first.
    static AXElement frontWindowElement(const AXElement& app);

    // Windows that show, front to back: one wholly covered by the windows in
    // front of it is left out before `limit` is applied. `listed`: the
    // frame's window list, else the one the window manager gives now.
    std::vector<VisibleWindow> visibleWindows(const QSet<QString>& excluded, int limit, const QRect& display,
                                              const WindowSnapshotPtr& listed = nullptr);
    // The same on the main display, without the front window: the one named
    // `frontWindowID`, or the first of `frontPid` when that is 0.
    std::vector<VisibleWindow> otherVisibleWindows(std::uint32_t frontWindowID, std::int32_t frontPid, const QSet<QString>& excluded,
                                                   int limit, const WindowSnapshotPtr& listed = nullptr);
    std::optional<QRect> windowFrame(std::int32_t pid);
    // The front window's bounds and what covers them: the window `windowID`,
    // or, when that is 0 or not listed, the front-most window of `pid`.
    std::optional<VisibleWindow> windowArea(std::uint32_t windowID, std::int32_t pid, const WindowSnapshotPtr& listed = nullptr);
    // The windows that `listed` (or the list now) says show, front to back,
    // in the order they can be read in.
    std::vector<DesktopWindow> readableWindows(const WindowSnapshotPtr& listed = nullptr) const;
    // The parts of window `index`'s bounds that the windows before it in
    // `frontToBack` cover, each cut to those bounds.
    static std::vector<QRect> coveredParts(const std::vector<DesktopWindow>& frontToBack, std::size_t index);
    // Whether `parts` together cover every pixel of `bounds`.
    static bool coversWhole(const std::vector<QRect>& parts, const QRect& bounds);
    AXElement axWindow(const VisibleWindow& window) const;
    // The main display in global pixels (empty when there is none).
    QRect mainDisplayFrame(const WindowSnapshotPtr& listed = nullptr) const
    {
        return listed ? listed->mainDisplay : m_windows->mainDisplayFrame();
    }
    const std::shared_ptr<WindowList>& windowList() const { return m_windows; }

    static bool looksLikeURL(const QString& text);
    static std::optional<QString> addressFieldURL(const AXElement& window);
    static std::optional<QString> browserURL(const AXElement& window, const QString& bundleID);

    qint64 ownPID() const { return m_ownPid; }

private:
    bool focusedFieldIsSecure(const AXElement& app, const AXElement& window) const;
    void enableAccessibility(const QString& bundleID);
    std::optional<QString> windowListTitle(qint64 pid, const WindowSnapshotPtr& listed);
    struct Front {
        std::uint32_t windowID = 0;
        std::int32_t pid = 0;
    };
    std::vector<VisibleWindow> collect(const QSet<QString>& excluded, int limit, const std::optional<QRect>& display,
                                       std::optional<Front> skip, const WindowSnapshotPtr& listed);

    const std::shared_ptr<WindowList> m_windows;
    const std::shared_ptr<Accessibility> m_accessibility;
    const std::shared_ptr<AccessibilitySwitch> m_switch;
    const qint64 m_ownPid;

    mutable std::mutex m_disabledMutex;
    QSet<QString> m_disabledBrowsers;
    mutable std::mutex m_demotedMutex;
    QSet<QString> m_demotedBrowsers;
    std::mutex m_switchMutex;
    bool m_switchChecked = false;
    bool m_switchedOn = false;
};

} // namespace tavrik
