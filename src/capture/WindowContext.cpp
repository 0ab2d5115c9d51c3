#include "capture/WindowContext.h"

#include "capture/SecureField.h"
#include "common/Log.h"
#include "common/Text.h"

#include <algorithm>
#include <unistd.h>

namespace tavrik {

namespace {

bool isChromium(const QString& bundleID)
{
    const auto family = AppIdentity::browserFamily(bundleID);
    return family && *family == BrowserFamily::chromium;
}

} // namespace

// ---- PrivateWindowDetector -------------------------------------------------

const QStringList& PrivateWindowDetector::markers()
{
    static const QStringList list{
        QStringLiteral("incognito"),
        QStringLiteral("private browsing"),
        QStringLiteral("private window"),
        QStringLiteral("inprivate"),
        QStringLiteral("(private)"),
        QStringLiteral("gizli mod"),
        QStringLiteral("gizli gezinti"),
        QStringLiteral("özel dolaşma"),
        QStringLiteral("inkognito"),
        QStringLiteral("privates surfen"),
        QStringLiteral("privater modus"),
        QStringLiteral("navigation privée"),
        QStringLiteral("fenêtre privée"),
        QStringLiteral("navegación privada"),
        QStringLiteral("ventana privada"),
        QStringLiteral("de incógnito"),
        QStringLiteral("navegação privada"),
        QStringLiteral("janela privada"),
        QStringLiteral("navigazione privata"),
        QStringLiteral("finestra privata"),
        QStringLiteral("in incognito"),
        QStringLiteral("privénavigatie"),
        QStringLiteral("incognitovenster"),
        QStringLiteral("инкогнито"),
        QStringLiteral("частный доступ"),
        QStringLiteral("приватн"),
        QStringLiteral("プライベートブラウズ"),
        QStringLiteral("シークレット"),
        QStringLiteral("无痕"),
        QStringLiteral("隐身"),
        QStringLiteral("私密"),
        QStringLiteral("無痕"),
        QStringLiteral("개인정보 보호"),
        QStringLiteral("시크릿"),
    };
    return list;
}

bool PrivateWindowDetector::hasChromiumProfileSuffix(const QString& t)
{
    if (!t.endsWith(u')'))
        return false;
    qsizetype found = -1;
    qsizetype foundLength = 0;
    for (const QString& name : chromiumNames()) {
        const QString needle = QStringLiteral(" - ") + name.toLower() + QStringLiteral(" (");
        found = t.lastIndexOf(needle);
        if (found >= 0) {
            foundLength = needle.size();
            break;
        }
    }
    if (found < 0)
        return false;
    const QStringView after = QStringView(t).sliced(found + foundLength);
    return !after.contains(u'(') && after.endsWith(u')');
}

bool PrivateWindowDetector::isPrivateWindow(const QString& bundleID, const QString& title)
{
    const auto family = AppIdentity::browserFamily(bundleID);
    if (!family)
        return false;
    const QString lower = title.trimmed().toLower();
    if (lower.isEmpty())
        return false;
    if (*family == BrowserFamily::chromium && hasChromiumProfileSuffix(lower))
        return true;
    for (const QString& marker : markers()) {
        if (lower.contains(marker))
            return true;
    }
    return false;
}

// ---- ContextProvider -------------------------------------------------------

ContextProvider::ContextProvider(std::shared_ptr<WindowList> windows, std::shared_ptr<Accessibility> accessibility,
                                 std::shared_ptr<AccessibilitySwitch> accessibilitySwitch, qint64 ownPid)
    : m_windows(std::move(windows))
    , m_accessibility(std::move(accessibility))
    , m_switch(std::move(accessibilitySwitch))
    , m_ownPid(ownPid > 0 ? ownPid : qint64(::getpid()))
{
}

AXElement ContextProvider::applicationElement(qint64 pid) const
{
    if (!m_accessibility || pid <= 0)
        return {};
    return AXElement(m_accessibility->application(pid));
}

AXElement ContextProvider::frontWindowElement(const AXElement& app)
{
    if (!app)
        return {};
    const std::vector<AXElement> windows = app.children(kWindowChildren);
    const AXElement* showing = nullptr;
    for (const AXElement& window : windows) {
        const AccessibleStates states = window.raw()->states();
        if (states.active)
            return window;
        if (!showing && states.showing)
            showing = &window;
    }
    if (showing)
        return *showing;
    return windows.empty() ? AXElement() : windows.front();
}

bool ContextProvider::focusedFieldIsSecure(const AXElement& app, const AXElement& window) const
{
    const AXElement& scope = window ? window : app;
    if (!scope)
        return false;
    const AccessibleNodePtr focused = scope.raw()->focusedDescendant(kFocusSearchElements);
    if (!focused)
        return false;
    return SecureFieldTest::isSecure(SecureFieldTest::attributes(AXElement(focused)));
}

void ContextProvider::enableAccessibility(const QString& bundleID)
{
    if (isChromium(bundleID) && !canReadAX(bundleID))
        return;
    switchOnAccessibility();
}

void ContextProvider::switchOnAccessibility()
{
    std::lock_guard lock(m_switchMutex);
    if (m_switchChecked || !m_switch)
        return;
    m_switchChecked = true;
    const std::optional<bool> enabled = m_switch->isEnabled();
    if (enabled && !*enabled && m_switch->setEnabled(true)) {
        m_switchedOn = true;
        qCInfo(lcExtraction, "Enabled session accessibility (org.a11y.Status)");
    }
}

std::optional<WindowContext> ContextProvider::frontmostContext(bool trusted, const WindowSnapshotPtr& listed)
{
    const std::optional<DesktopWindow> front = listed ? listed->active : m_windows->activeWindow();
    if (!front || front->pid == m_ownPid || front->appID.isEmpty() || front->appID == AppIdentity::ownAppID())
        return std::nullopt;
    WindowContext context;
    context.pid = std::int32_t(front->pid);
    context.windowID = front->id;
    context.bundleID = front->appID;
    context.appName = front->appName.isEmpty() ? front->appID : front->appName;

    if (trusted) {
        const AXElement app = applicationElement(front->pid);
        enableAccessibility(context.bundleID);
        const AXElement window = frontWindowElement(app);
        if (window) {
            context.windowTitle = window.title();
            context.url = browserURL(window, context.bundleID);
            context.isPrivateWindow = PrivateWindowDetector::isPrivateWindow(context.bundleID, context.windowTitle);
        }
        context.secureFieldFocused = focusedFieldIsSecure(app, window);
        if (!context.windowTitle.isEmpty())
            return context;
    }
    // The window manager knows the focused window's own title first.
    context.windowTitle = !front->title.isEmpty() ? front->title : windowListTitle(front->pid, listed).value_or(QString());
    if (!context.isPrivateWindow)
        context.isPrivateWindow = PrivateWindowDetector::isPrivateWindow(context.bundleID, context.windowTitle);
    return context;
}

ContextProvider::PrivacyProbe ContextProvider::privacyProbe(bool trusted)
{
    const std::optional<DesktopWindow> front = m_windows->activeWindow();
    if (!front || front->pid == m_ownPid || front->appID.isEmpty() || front->appID == AppIdentity::ownAppID())
        return {};
    const bool browser = AppIdentity::browserFamily(front->appID).has_value();
    if (!trusted) {
        if (!browser)
            return {};
        const QString title = !front->title.isEmpty() ? front->title : windowListTitle(front->pid, nullptr).value_or(QString());
        if (title.isEmpty())
            return {};
        return {PrivateWindowDetector::isPrivateWindow(front->appID, title), false};
    }
    PrivacyProbe probe;
    const AXElement app = applicationElement(front->pid);
    enableAccessibility(front->appID);
    const AXElement window = frontWindowElement(app);
    probe.secureFieldFocused = focusedFieldIsSecure(app, window);
    if (browser && window)
        probe.privateWindow = PrivateWindowDetector::isPrivateWindow(front->appID, window.title());
    return probe;
}

bool ContextProvider::canReadAX(const QString& bundleID) const
{
    if (!isChromium(bundleID))
        return true;
    {
        std::lock_guard lock(m_disabledMutex);
        if (m_disabledBrowsers.contains(bundleID))
            return false;
    }
    std::lock_guard lock(m_demotedMutex);
    return !m_demotedBrowsers.contains(bundleID);
}

void ContextProvider::demoteBrowser(const QString& bundleID)
{
    {
        std::lock_guard lock(m_demotedMutex);
        if (m_demotedBrowsers.contains(bundleID))
            return;
        m_demotedBrowsers.insert(bundleID);
    }
    qCInfo(lcExtraction, "Browser accessibility reads switched off automatically (slow or empty reads)");
}

void ContextProvider::setDisabledBrowsers(const QSet<QString>& ids)
{
    std::lock_guard lock(m_disabledMutex);
    m_disabledBrowsers = ids;
}

QSet<QString> ContextProvider::demotedBrowsers() const
{
    std::lock_guard lock(m_demotedMutex);
    return m_demotedBrowsers;
}

void ContextProvider::restoreAccessibility()
{
    std::lock_guard lock(m_switchMutex);
    if (m_switchedOn && m_switch && m_switch->setEnabled(false))
        m_switchedOn = false;
}

std::optional<QString> ContextProvider::browserURL(const AXElement& window, const QString& bundleID)
{
    if (!window || !AppIdentity::browserFamily(bundleID))
        return std::nullopt;
    // The page's document carries its address: "URI" in Chromium, "DocURL" in Firefox.
    if (const AccessibleNodePtr document = window.raw()->findDescendant(AccessibleRole::webArea, kDocumentSearchElements)) {
        // The document interface carries them; some toolkits repeat them as
        // object attributes.
        for (const QHash<QString, QString>& attributes : {document->documentAttributes(), document->attributes()}) {
            for (const char* key : {"URI", "DocURL"}) {
                const QString value = attributes.value(QString::fromLatin1(key));
                if (!value.isEmpty())
                    return value;
            }
        }
    }
    return addressFieldURL(window);
}

std::optional<QString> ContextProvider::addressFieldURL(const AXElement& window)
{
    if (!window)
        return std::nullopt;
    struct Entry {
        AXElement element;
        int depth = 0;
    };
    std::vector<Entry> stack;
    for (AXElement& child : window.children(kAddressSearchChildren * 100))
        stack.push_back({std::move(child), 0});
    int examined = 0;
    while (!stack.empty() && examined < kAddressSearchElements) {
        Entry entry = std::move(stack.back());
        stack.pop_back();
        ++examined;
        if (!entry.element.responsive())
            break;
        const AccessibleRole role = entry.element.role();
        if (role == AccessibleRole::textField) {
            if (const auto value = entry.element.value(); value && looksLikeURL(*value))
                return *value;
        }
        if (entry.depth > kAddressSearchDepth || role == AccessibleRole::webArea || role == AccessibleRole::tabGroup)
            continue;
        std::vector<AXElement> children = entry.element.children(kAddressSearchChildren);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({std::move(*it), entry.depth + 1});
    }
    return std::nullopt;
}

bool ContextProvider::looksLikeURL(const QString& text)
{
    const QString trimmed = trimmedSpacesAndTabs(text).toString();
    if (trimmed.isEmpty() || trimmed.contains(u' '))
        return false;
    if (trimmed.contains(QStringLiteral("://")))
        return true;
    const qsizetype slash = trimmed.indexOf(u'/');
    const QString host = slash < 0 ? trimmed : trimmed.left(slash);
    const qsizetype dot = trimmed.indexOf(u'.');
    return dot >= 0 && dot < host.size() && host.size() > 3 && !host.endsWith(u'.');
}

std::optional<QString> ContextProvider::windowListTitle(qint64 pid, const WindowSnapshotPtr& listed)
{
    for (const DesktopWindow& w : listed ? listed->windows : m_windows->windows()) {
        if (w.pid == pid && w.layer == 0 && !w.title.isEmpty())
            return w.title;
    }
    return std::nullopt;
}

std::vector<DesktopWindow> ContextProvider::readableWindows(const WindowSnapshotPtr& listed) const
{
    const WindowSnapshotPtr taken = listed ? listed : m_windows->snapshot();
    if (!taken)
        return m_windows->windows();
    if (taken->stacked)
        return taken->windows;
    std::vector<DesktopWindow> readable;
    for (const DesktopWindow& w : taken->windows) {
        if (w.popup)
            readable.push_back(w);
    }
    if (taken->active)
        readable.push_back(*taken->active);
    return readable;
}

std::vector<ContextProvider::VisibleWindow> ContextProvider::collect(const QSet<QString>& excluded, int limit,
                                                                     const std::optional<QRect>& display, std::optional<Front> skip,
                                                                     const WindowSnapshotPtr& listed)
{
    std::vector<VisibleWindow> result;
    bool skipped = false;
    const std::vector<DesktopWindow> windows = readableWindows(listed);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const DesktopWindow& w = windows[i];
        if (int(result.size()) >= limit)
            break;
        if (w.pid <= 0 || w.pid == m_ownPid || w.layer != 0 || w.bounds.width() < 200 || w.bounds.height() < 150)
            continue;
        // The front window is skipped wherever it is: the one the window
        // manager names, or the first of its process when it names none.
        if (skip && !skipped && (skip->windowID != 0 ? w.id == skip->windowID : w.pid == skip->pid)) {
            skipped = true;
            continue;
        }
        if (display) {
            const QRect overlap = w.bounds.intersected(*display);
            if (overlap.isEmpty() || 2 * qint64(overlap.width()) * overlap.height() < qint64(w.bounds.width()) * w.bounds.height())
                continue;
        }
        if (w.appID.isEmpty() || w.appID == AppIdentity::ownAppID() || excluded.contains(w.appID))
            continue;
        std::vector<QRect> covered = coveredParts(windows, i);
        // Nothing of it shows: no place is spent on it.
        if (coversWhole(covered, w.bounds))
            continue;
        result.push_back({std::int32_t(w.pid), w.appID, w.appName.isEmpty() ? w.appID : w.appName, w.title, w.bounds,
                          PrivateWindowDetector::isPrivateWindow(w.appID, w.title), w.id, std::move(covered)});
    }
    return result;
}

bool ContextProvider::coversWhole(const std::vector<QRect>& parts, const QRect& bounds)
{
    // What is left of the bounds, cut around each part in turn.
    std::vector<QRect> left{bounds};
    for (const QRect& part : parts) {
        std::vector<QRect> next;
        for (const QRect& r : left) {
            const QRect cut = r.intersected(part);
            if (cut.isEmpty()) {
                next.push_back(r);
                continue;
            }
            const QRect pieces[] = {
                QRect(QPoint(r.left(), r.top()), QPoint(r.right(), cut.top() - 1)), // above
                QRect(QPoint(r.left(), cut.bottom() + 1), QPoint(r.right(), r.bottom())), // below
                QRect(QPoint(r.left(), cut.top()), QPoint(cut.left() - 1, cut.bottom())), // left
                QRect(QPoint(cut.right() + 1, cut.top()), QPoint(r.right(), cut.bottom())), // right
            };
            for (const QRect& piece : pieces) {
                if (piece.isValid() && !piece.isEmpty())
                    next.push_back(piece);
            }
        }
        left = std::move(next);
        if (left.empty())
            return true;
    }
    return left.empty();
}

std::vector<ContextProvider::VisibleWindow> ContextProvider::visibleWindows(const QSet<QString>& excluded, int limit, const QRect& display,
                                                                            const WindowSnapshotPtr& listed)
{
    return collect(excluded, limit, display, std::nullopt, listed);
}

std::vector<ContextProvider::VisibleWindow> ContextProvider::otherVisibleWindows(std::uint32_t frontWindowID, std::int32_t frontPid,
                                                                                 const QSet<QString>& excluded, int limit,
                                                                                 const WindowSnapshotPtr& listed)
{
    // The picture these windows are read from is the main display's: a
    // window on another display is no part of it.
    const QRect main = mainDisplayFrame(listed);
    return collect(excluded, limit, main.isEmpty() ? std::nullopt : std::optional<QRect>(main), Front{frontWindowID, frontPid}, listed);
}

std::optional<QRect> ContextProvider::windowFrame(std::int32_t pid)
{
    for (const DesktopWindow& w : m_windows->windows()) {
        if (w.pid == pid && w.layer == 0 && w.bounds.width() > 50 && w.bounds.height() > 50)
            return w.bounds;
    }
    return std::nullopt;
}

std::optional<ContextProvider::VisibleWindow> ContextProvider::windowArea(std::uint32_t windowID, std::int32_t pid,
                                                                          const WindowSnapshotPtr& listed)
{
    const std::vector<DesktopWindow> windows = readableWindows(listed);
    // A named window is that one; without a name, as windowFrame() finds it.
    const auto it = std::find_if(windows.begin(), windows.end(), [&](const DesktopWindow& w) {
        if (windowID != 0)
            return w.id == windowID;
        return w.pid == pid && w.layer == 0 && w.bounds.width() > 50 && w.bounds.height() > 50;
    });
    if (it == windows.end())
        return std::nullopt;
    const std::size_t index = std::size_t(it - windows.begin());
    const DesktopWindow& w = windows[index];
    VisibleWindow area;
    area.pid = std::int32_t(w.pid);
    area.bundleID = w.appID;
    area.appName = w.appName;
    area.title = w.title;
    area.bounds = w.bounds;
    area.id = w.id;
    area.covered = coveredParts(windows, index);
    return area;
}

std::vector<QRect> ContextProvider::coveredParts(const std::vector<DesktopWindow>& frontToBack, std::size_t index)
{
    std::vector<QRect> covered;
    if (index >= frontToBack.size())
        return covered;
    const QRect bounds = frontToBack[index].bounds;
    for (std::size_t i = 0; i < index; ++i) {
        const QRect part = frontToBack[i].outer().intersected(bounds);
        if (!part.isEmpty())
            covered.push_back(part);
    }
    return covered;
}

AXElement ContextProvider::axWindow(const VisibleWindow& window) const
{
    const AXElement app = applicationElement(window.pid);
    if (!app)
        return {};
    const std::vector<AXElement> windows = app.children(kWindowChildren);
    if (!window.title.isEmpty()) {
        for (const AXElement& w : windows) {
            if (w.title() == window.title)
                return w;
        }
    }
    for (const AXElement& w : windows) {
        if (const auto frame = w.frame();
            frame && std::abs(frame->x() - window.bounds.x()) < 2 && std::abs(frame->y() - window.bounds.y()) < 2)
            return w;
    }
    return {};
}

} // namespace tavrik
