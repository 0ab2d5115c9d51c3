#include "app/WindowManager.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/ViewBuilder.h"
#include "ui/design/WindowVisibility.h"
#include "ui/home/HomeModel.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QOpenGLContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QSurfaceFormat>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

// The application's QML modules are linked statically; importing them here,
// beside the one engine, keeps them in every program that builds a window.
Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_MenuBarPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_NotePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_StoragePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_SearchPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_RewindPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Rewind_ItemsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_MeetingsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Meetings_AudioPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Meetings_SidePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_ConnectPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_SkillsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_SharingPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_PhonePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_AgentsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_HomePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_VoicesPlugin)

namespace tavrik {

namespace {

// The standard windows: everything but the two panels and the home window's
// sections.
struct StandardWindow {
    WindowManager::Kind kind;
    const char* title;
    QSize contentSize;
    QSize minimumSize;
    const char* autosaveName;
    bool fixedSize; // neither resizable nor minimizable
};

constexpr StandardWindow kStandardWindows[] = {
    {WindowManager::Kind::home, "Tavrik", {1240, 800}, {980, 640}, "HomeWindow", false},
    {WindowManager::Kind::settings, "Tavrik Settings", {1080, 740}, {900, 620}, "SettingsWindow", false},
    {WindowManager::Kind::onboarding, "Welcome to Tavrik", {620, 780}, {620, 780}, "OnboardingWindow", true},
    {WindowManager::Kind::storageProblem, "Tavrik", {520, 520}, {520, 520}, "StorageProblemWindow", true},
    {WindowManager::Kind::licenses, "Licenses", {860, 600}, {720, 480}, "LicensesWindow", false},
};

const StandardWindow* standardWindow(WindowManager::Kind kind)
{
    for (const StandardWindow& window : kStandardWindows) {
        if (window.kind == kind)
            return &window;
    }
    return nullptr;
}

constexpr QSize kSearchPanelSize{900, 680};
constexpr QSize kNotePanelSize{380, 150};
// Set on the search panel's window when it was made with a see-through visual.
constexpr const char* kTranslucentProperty = "tavrikTranslucent";
constexpr double kPanelTopShare = 0.28; // of the free height above the panel
constexpr int kPanelMinimumTop = 40; // pixels below the top of the available area

// Iconified windows keep isVisible() on X11 but are off screen.
bool onScreen(const QWindow& window)
{
    return window.isVisible() && window.visibility() != QWindow::Minimized;
}

void centre(QWindow& window)
{
    if (const QScreen* screen = window.screen())
        window.setPosition(screen->availableGeometry().center() - QPoint(window.width() / 2, window.height() / 2));
}

} // namespace

WindowManager::WindowManager(QObject* parent)
    : QObject(parent)
{
    // The process's manager is a child of the application object, which
    // deletes its children only after its own teardown; the windows and the
    // engine go while the GUI still stands.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &WindowManager::releaseWindows);
}

WindowManager::~WindowManager()
{
    releaseWindows();
}

void WindowManager::releaseWindows()
{
    if (m_engine)
        emit releasingEngine();
    // The windows' items were made by the engine and go before it.
    qDeleteAll(m_windows);
    m_windows.clear();
    m_engine.reset();
}

QQmlEngine& WindowManager::engine()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        emit engineMade(m_engine.get());
    }
    return *m_engine;
}

void WindowManager::setRootView(Kind kind, RootView view)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_rootViews.insert(kind, std::move(view));
}

void WindowManager::setFrameStore(QSettings* store)
{
    m_frames = store;
}

const char* WindowManager::kindName(Kind kind)
{
    return QMetaEnum::fromType<Kind>().valueToKey(int(kind));
}

bool WindowManager::canOpen(Kind kind) const
{
    const auto view = m_rootViews.constFind(kind);
    return view != m_rootViews.constEnd() && (!view->available || view->available());
}

// The first scene graph loads the driver on the main thread, and a software
// renderer's is a large library (its relocations alone are a good part of the
// first window's time). Loaded here on a worker while storage opens, it is
// there when the window asks for it.
void WindowManager::warmUpGraphics()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_graphicsWarmedUp || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        || QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
        return;
    const QString platform = QGuiApplication::platformName();
    if (platform != u"xcb" && !platform.startsWith(u"wayland"))
        return;
    m_graphicsWarmedUp = true;
    runInBackground({}, [] {
        QOpenGLContext context;
        context.create();
    });
}

void WindowManager::open(Kind kind)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (kind == Kind::timeline || kind == Kind::meetings) {
        showHome(kind == Kind::timeline ? HomeSection::rewind : HomeSection::meetings);
        return;
    }

    const auto view = m_rootViews.constFind(kind);
    if (view == m_rootViews.constEnd() || (view->available && !view->available())) {
        qCDebug(lcWindows, "No %s window in this build", kindName(kind));
        return;
    }
    QQuickWindow* window = m_windows.value(kind);
    if (!window) {
        window = makeWindow(kind, *view);
        if (!window)
            return;
        observe(*window);
        m_windows.insert(kind, window);
    }

    const bool wasOnScreen = onScreen(*window);
    if (kind == Kind::search && !wasOnScreen && m_frontAppProvider)
        m_frontAppBeforePanel = m_frontAppProvider();
    if (kind == Kind::search || kind == Kind::note)
        placeAtPointer(*window);
    if (kind == Kind::search)
        drawPanelShape(*window);
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    // X11 gives keys only to the active window, so even the panels take it.
    window->requestActivate();
    if (kind == Kind::search) {
        // Once more after the show: the window manager may have moved it.
        runOnMain(window, [window] {
            if (window->isVisible())
                placeAtPointer(*window);
        });
    } else if (kind == Kind::note && !wasOnScreen) {
        // A hidden titled window has no frame yet, so the rule measured
        // it without its title bar; once mapped it is measured whole.
        m_placeWhenExposed = window;
    }
    qCDebug(lcWindows, "Showed window %s", kindName(kind));
    emit opened(kind);
}

// Rounded on a see-through window while a compositor runs; square, with the
// view's own background to the edges, otherwise (a compositor can stop
// while we run).
void WindowManager::drawPanelShape(QQuickWindow& window)
{
    const bool rounded = window.property(kTranslucentProperty).toBool() && m_composited && m_composited();
    window.setColor(rounded ? QColor(Qt::transparent) : DS::instance()->surface());
    if (QQuickItem* view = window.contentItem()->childItems().value(0))
        view->setProperty("rounded", rounded);
}

void WindowManager::close(Kind kind)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (QQuickWindow* window = m_windows.value(kind))
        window->hide();
}

void WindowManager::discard(Kind kind)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (QQuickWindow* window = m_windows.take(kind)) {
        window->hide();
        delete window;
    }
}

bool WindowManager::isVisible(Kind kind) const
{
    const QQuickWindow* window = m_windows.value(kind);
    return window && onScreen(*window);
}

void WindowManager::showHome(std::optional<HomeSection> section)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (section) {
        m_homeSection = *section;
        if (m_homeModel)
            m_homeModel->setSection(*section);
    }
    open(Kind::home);
}

HomeSection WindowManager::homeSection() const
{
    return m_homeModel ? m_homeModel->section() : m_homeSection;
}

void WindowManager::setHomeModel(HomeModel* model)
{
    m_homeModel = model;
    if (model)
        model->setSection(m_homeSection);
}

bool WindowManager::raiseVisible()
{
    bool any = false;
    for (QQuickWindow* window : std::as_const(m_windows)) {
        if (onScreen(*window)) {
            window->raise();
            window->requestActivate();
            any = true;
        }
    }
    return any;
}

QQuickWindow* WindowManager::makeWindow(Kind kind, const RootView& view)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        qCWarning(lcWindows, "The %s window needs a display", kindName(kind));
        return nullptr;
    }
    auto* window = new QQuickWindow;
    // Gated before the content exists, so no view ever sees it as visible
    // while it is not.
    PipAnimations::gate(window, new WindowVisibility(window));
    QQuickItem* item = ViewBuilder::make(engine(), view.module, view.type, view.properties ? view.properties() : QVariantMap(), window);
    if (!item) {
        delete window;
        return nullptr;
    }

    if (const StandardWindow* standard = standardWindow(kind)) {
        window->setTitle(QString::fromUtf8(standard->title));
        if (standard->fixedSize) {
            window->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
            window->setMaximumSize(standard->minimumSize);
        }
        window->setMinimumSize(standard->minimumSize);
        // A new window starts at its default size in the middle of the
        // screen; the saved frame only records where the user moves it later.
        window->resize(standard->contentSize);
        centre(*window);
        const char* name = standard->autosaveName;
        const auto save = [this, window, name] { saveFrame(*window, name); };
        connect(window, &QWindow::xChanged, this, save);
        connect(window, &QWindow::yChanged, this, save);
        connect(window, &QWindow::widthChanged, this, save);
        connect(window, &QWindow::heightChanged, this, save);
    } else if (kind == Kind::search) {
        window->setTitle(QStringLiteral("Search"));
        window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // A see-through visual only where something composites it; it is
        // chosen once, when the window is made.
        if (m_composited && m_composited()) {
            QSurfaceFormat format = window->requestedFormat();
            format.setAlphaBufferSize(8);
            window->setFormat(format);
            window->setProperty(kTranslucentProperty, true);
        }
        window->resize(kSearchPanelSize);
    } else {
        // A small panel, not a document window: a title and a close button
        // only (without CustomizeWindowHint the window manager adds minimise
        // and maximise), and no resizing.
        window->setFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        window->resize(kNotePanelSize);
        // The note panel follows its content's preferred size.
        const auto follow = [window, item] {
            if (item->implicitWidth() <= 0 || item->implicitHeight() <= 0)
                return;
            const QSize size = QSizeF(item->implicitWidth(), item->implicitHeight()).toSize();
            window->setMinimumSize(size);
            window->setMaximumSize(size);
            window->resize(size);
        };
        connect(item, &QQuickItem::implicitWidthChanged, window, follow);
        connect(item, &QQuickItem::implicitHeightChanged, window, follow);
        follow();
    }
    return window;
}

// The visibility follows the window being mapped and exposed; a close from
// the window's own button only hides it, like `close`. Only an expose turns
// it on: Qt keeps a hidden window's last exposure, so a window shown again
// would otherwise count as on screen before it is mapped.
void WindowManager::observe(QQuickWindow& window)
{
    window.installEventFilter(this);
    connect(&window, &QWindow::visibilityChanged, this, [window = &window] {
        WindowVisibility* visibility = PipAnimations::visibilityOf(window);
        if (visibility && !onScreen(*window))
            visibility->setVisible(false);
    });
    connect(&window, &QWindow::visibleChanged, this, [this, window = &window](bool visible) {
        if (visible)
            return;
        for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
            if (it.value() == window)
                emit hidden(it.key());
        }
    });
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (!window)
        return false;
    switch (event->type()) {
    case QEvent::Expose:
        // Qt has already stored the new exposure when the event arrives.
        if (WindowVisibility* visibility = PipAnimations::visibilityOf(window))
            visibility->setVisible(window->isExposed() && onScreen(*window));
        if (window == m_placeWhenExposed && window->isExposed()) {
            m_placeWhenExposed = nullptr;
            placeAtPointer(*window);
        }
        return false;
    case QEvent::Close:
        event->ignore();
        window->hide();
        return true;
    case QEvent::KeyRelease:
        if (window == m_windows.value(Kind::search)) {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            m_searchReleasedKey = key.key();
            m_searchReleasedAt = key.timestamp();
        }
        return false;
    case QEvent::KeyPress: {
        const bool search = window == m_windows.value(Kind::search);
        if (!search && window != m_windows.value(Kind::note))
            return false;
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (key.key() == Qt::Key_Escape) {
            // An open menu closes first, the window at the next Escape.
            if (popupHasFocus(*window))
                return false;
            window->hide();
            return true;
        }
        // Qt flags such a release and press as a repeat only when both have
        // arrived by the time it reads the release.
        const bool repeat = key.isAutoRepeat()
            || (key.timestamp() != 0 && key.key() == m_searchReleasedKey && key.timestamp() == m_searchReleasedAt);
        return search && m_searchKeys && m_searchKeys(key, repeat);
    }
    default:
        return false;
    }
}

void WindowManager::saveFrame(const QWindow& window, const char* name)
{
    if (!m_frames || !window.isVisible())
        return;
    m_frames->setValue(QStringLiteral("windowFrame/") + QString::fromLatin1(name), window.geometry());
}

std::optional<QRect> WindowManager::placeAtPointer(const std::vector<ScreenArea>& screens, QPoint pointer, QSize size)
{
    if (screens.empty())
        return std::nullopt;
    const auto underPointer = std::find_if(screens.begin(), screens.end(), [&](const ScreenArea& s) { return s.frame.contains(pointer); });
    const auto primary = std::find_if(screens.begin(), screens.end(), [](const ScreenArea& s) { return s.primary; });
    const QRect& v = underPointer != screens.end() ? underPointer->available
        : primary != screens.end()                 ? primary->available
                                                   : screens.front().available;

    const double w = size.width();
    const double h = size.height();
    double x = v.x() + v.width() * 0.5 - w * 0.5;
    // Qt's y grows downwards: the gap is measured from the top edge.
    double top = v.y() + std::max((v.height() - h) * kPanelTopShare, double(kPanelMinimumTop));
    x = std::max(x, double(v.x()));
    // Not below the bottom of the available area, then not above its top:
    // a panel taller than the area keeps its top edge on screen.
    top = std::min(top, v.y() + v.height() - h);
    top = std::max(top, double(v.y()));
    return QRect(qRound(x), qRound(top), size.width(), size.height());
}

void WindowManager::placeAtPointer(QWindow& window)
{
    std::vector<ScreenArea> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back({screen->geometry(), screen->availableGeometry(), screen == primary});
    // The frame counts: a titled panel's title bar sits inside the gap too.
    const QRect frame = window.frameGeometry();
    const std::optional<QRect> placed = placeAtPointer(screens, QCursor::pos(), frame.size());
    if (!placed) {
        centre(window);
        return;
    }
    window.setFramePosition(placed->topLeft());
}

} // namespace tavrik
