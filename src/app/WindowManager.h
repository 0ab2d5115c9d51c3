#pragma once

#include <QHash>
#include <QKeyEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include "ui/home/HomeSection.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;
class QQuickWindow;
class QSettings;
class QWindow;

namespace tavrik {

class HomeModel;
class NoteViewModel;

// Opens, brings forward and closes the application's windows, all hosted in
// one QML engine. A subsystem registers the QML root view of its kind; the
// window is built from it on the first `open` and kept for the life of the
// process, so closing only hides it and the next opening shows the same
// window with its views' state. A kind with no root view registered (its
// subsystem is not in this build) opens nothing.
//
// Rewind and the meetings list are sections of the home window: opening
// either opens home at that section. The search and note panels float above other
// windows and appear on the screen under the pointer; the other windows are
// ordinary top-levels whose frames are saved under their autosave names.
//
// Every built window is gated with a WindowVisibility (PipAnimations) that
// follows the window being mapped and exposed, so its views animate only
// while it is on screen. Main thread only.
class WindowManager : public QObject {
    Q_OBJECT
public:
    enum class Kind { home, search, timeline, settings, onboarding, storageProblem, meetings, note, licenses };
    Q_ENUM(Kind)

    // The QML type at the root of a kind's window, with the initial values of
    // its required properties (read once, when the window is built).
    struct RootView {
        QString module; // "Tavrik.Storage"
        QString type; // "StorageProblemView"
        std::function<QVariantMap()> properties;
        // Whether the view can be shown now (e.g. only some of a window's
        // sections exist yet); always when empty.
        std::function<bool()> available = {};
    };

    // One screen as the placement rule sees it, in global pixels.
    struct ScreenArea {
        QRect frame;
        QRect available; // without panels and docks
        bool primary = false;
    };

    explicit WindowManager(QObject* parent = nullptr);
    ~WindowManager() override;

    // The application's one QML engine, made on first use; every window,
    // panel and popover shares it, so singletons such as DS exist once. The
    // application's modules need no import path: they are compiled in under
    // the prefix Qt's engines search by themselves.
    QQmlEngine& engine();
    // The engine when something has made it, else null; it is not made here.
    QQmlEngine* engineIfMade() const { return m_engine.get(); }

    void setRootView(Kind kind, RootView view);
    // What setRootView registered for `kind`; an empty view when nothing is.
    RootView rootView(Kind kind) const { return m_rootViews.value(kind); }
    // Whether open(kind) would show a window now.
    bool canOpen(Kind kind) const;
    // Where the standard windows' frames are saved; none in tests that do not care.
    void setFrameStore(QSettings* store);
    // Asked for the front application just before a panel that takes the
    // keys is shown, since showing it makes this application the front one.
    void setFrontAppProvider(std::function<std::optional<QString>()> provider) { m_frontAppProvider = std::move(provider); }
    const std::optional<QString>& frontAppBeforePanel() const { return m_frontAppBeforePanel; }
    // Whether a translucent window shows what lies beneath it now. The search
    // panel is drawn with rounded corners on a see-through window only then;
    // without it (or with no answer) it is drawn square and opaque, as a
    // plain X11 desktop shows a translucent window's clear parts black.
    void setCompositedProbe(std::function<bool()> probe) { m_composited = std::move(probe); }
    // The search panel's keys, seen before the focused view, with whether the
    // press repeats a held key; true swallows the key. Escape always closes
    // the panel, and the note panel without saving.
    void setSearchKeyHandler(std::function<bool(const QKeyEvent&, bool repeat)> handler) { m_searchKeys = std::move(handler); }

    // For a window about to open: loads the system's graphics driver on a
    // worker, so the first window does not wait for it. Once; nothing
    // without a display or when the scene graph does not use OpenGL.
    void warmUpGraphics();
    // Shows the kind's window, building it on first use, and brings it forward.
    void open(Kind kind);
    // Hides the window; nothing for a kind never built. It stays built.
    void close(Kind kind);
    // Destroys the kind's window (it is built again on the next `open`): for
    // the owner of the window's view model when that goes away first.
    void discard(Kind kind);
    // Built and on screen; always false for timeline and meetings.
    bool isVisible(Kind kind) const;
    // Writes the section when given and different, then opens home.
    void showHome(std::optional<HomeSection> section = std::nullopt);
    HomeSection homeSection() const;
    // The home window's model, made once by its owner and kept for the
    // process; null until then (sections asked for are remembered).
    void setHomeModel(HomeModel* model);
    HomeModel* homeModel() const { return m_homeModel; }
    // The note window's one model, likewise set by its owner; null until
    // then, and the note window's openers then do nothing.
    void setNoteModel(NoteViewModel* model) { m_noteModel = model; }
    NoteViewModel* noteModel() const { return m_noteModel; }
    // Brings the visible windows forward; false when none is visible.
    bool raiseVisible();

    // The kind's window once built, else null.
    QQuickWindow* window(Kind kind) const { return m_windows.value(kind); }

    // Where a panel of `size` goes: horizontally centred on the screen under
    // the pointer (else the primary screen, else the first), its top edge 28 %
    // of the free height below the top of the available area but at least 40
    // pixels, kept inside that area. Nothing when there are no screens.
    static std::optional<QRect> placeAtPointer(const std::vector<ScreenArea>& screens, QPoint pointer, QSize size);
    // Places the window with the rule above at the current pointer.
    static void placeAtPointer(QWindow& window);

    static const char* kindName(Kind kind);

signals:
    // The engine was just made: whoever adds providers to it does so now.
    void engineMade(QQmlEngine* engine);
    void opened(tavrik::WindowManager::Kind kind);
    // A built window went off screen: closed, hidden, or its panel dismissed.
    void hidden(tavrik::WindowManager::Kind kind);
    // The windows and the engine are about to go (at quit, or with the
    // manager): whoever keeps views made on the engine deletes them now.
    void releasingEngine();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void releaseWindows();
    QQuickWindow* makeWindow(Kind kind, const RootView& view);
    void observe(QQuickWindow& window);
    void drawPanelShape(QQuickWindow& window);
    void saveFrame(const QWindow& window, const char* name);

    std::unique_ptr<QQmlEngine> m_engine;
    bool m_graphicsWarmedUp = false;
    QHash<Kind, RootView> m_rootViews;
    // Built once and never removed; owned here, deleted before the engine.
    QHash<Kind, QQuickWindow*> m_windows;
    QPointer<QSettings> m_frames;
    std::function<std::optional<QString>()> m_frontAppProvider;
    std::function<bool()> m_composited;
    std::optional<QString> m_frontAppBeforePanel;
    std::function<bool(const QKeyEvent&, bool repeat)> m_searchKeys;
    // The search panel's last key release: X11 repeats a held key as a
    // release and a press at the same instant.
    int m_searchReleasedKey = 0;
    quint64 m_searchReleasedAt = 0;
    QPointer<QQuickWindow> m_placeWhenExposed; // the note panel, until its frame is known
    HomeModel* m_homeModel = nullptr; // its owner unsets it before it goes
    NoteViewModel* m_noteModel = nullptr; // likewise
    HomeSection m_homeSection = HomeSection::life;
};

} // namespace tavrik
