#include "ui/recorder/RecorderPanels.h"

#include "platform/desktop/FloatingWindows.h"
#include "recorder/ScreenRecorder.h"
#include "ui/design/ViewBuilder.h"
#include "ui/design/WindowVisibility.h"
#include "ui/recorder/RecorderViewModel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace tavrik {

namespace {

const QString kModule = QStringLiteral("Tavrik.Recorder");
constexpr QSize kBarSize{560, 64};
constexpr QSize kHudSize{230, 44};
constexpr QSize kResultSize{720, 600};
constexpr int kBarGap = 36; // from the bottom of the free area
constexpr int kHudGap = 14; // from its top

// The monitor under the pointer, else the primary one.
QScreen* pointerScreen()
{
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

struct RecorderPanels::Impl {
    explicit Impl(Services made)
        : services(std::move(made))
    {
    }

    Services services;
    RecorderViewModel* model = nullptr; // child of the panels, shared by the bar and the panel
    WindowVisibility* hudVisibility = nullptr; // child of the panels; the elapsed time ticks only while shown
    std::unique_ptr<QQuickWindow> bar;
    std::unique_ptr<QQuickWindow> hud;
    std::unique_ptr<QQuickWindow> result;
    QPointer<QQuickItem> resultView;
    QPointer<QObject> resultModel;

    std::unique_ptr<QQuickWindow> makePanel(QSize size, const QString& type)
    {
        auto panel = std::make_unique<QQuickWindow>();
        // A tool window stays off the taskbar; above ordinary windows.
        panel->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // Shown with user time 0, the window manager gives it no focus; a
        // click into it still does, which gives the bar Return and Escape.
        panel->setProperty("_q_showWithoutActivating", true);
        panel->setColor(Qt::transparent); // the rounded card is the view's
        panel->resize(size);
        panel->setMinimumSize(size);
        panel->setMaximumSize(size);
        if (services.engine)
            ViewBuilder::make(*services.engine, kModule, type, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}},
                              panel.get());
        return panel;
    }

    // The bar grows by the line that says which sound cannot be had; it
    // stays on its place's bottom edge.
    void followHeight(QQuickWindow& panel, QSize size)
    {
        const QList<QQuickItem*> views = panel.contentItem()->childItems();
        if (views.isEmpty())
            return;
        QQuickItem* view = views.front();
        const auto fit = [&panel, view, size] {
            const QSize fitted(size.width(), std::max(size.height(), int(std::ceil(view->implicitHeight()))));
            if (fitted == panel.size())
                return;
            panel.setMinimumSize(fitted);
            panel.setMaximumSize(fitted);
            panel.resize(fitted);
            if (panel.isVisible())
                place(panel, true);
        };
        QObject::connect(view, &QQuickItem::implicitHeightChanged, &panel, fit);
        fit();
    }

    // Centred on the pointer's monitor, at the bottom or the top of its
    // free area.
    static void place(QQuickWindow& panel, bool bottom)
    {
        QScreen* screen = pointerScreen();
        if (!screen)
            return;
        const QRect free = screen->availableGeometry();
        const QSize size = panel.size();
        const int x = free.x() + (free.width() - size.width()) / 2;
        const int y = bottom ? free.y() + free.height() - kBarGap - size.height() : free.y() + kHudGap;
        if (panel.screen() != screen)
            panel.setScreen(screen);
        panel.setPosition(x, y);
    }

    void orderFront(QQuickWindow& panel, bool bottom)
    {
        model->setRounded(!services.floatingWindows || services.floatingWindows->composited());
        place(panel, bottom);
        if (!panel.isVisible()) {
            // Before each show: the window manager drops its states from a
            // window that was hidden.
            panel.create();
            if (services.floatingWindows)
                services.floatingWindows->keepOnAllDesktops(std::uint32_t(panel.winId()));
        }
        panel.show();
        panel.raise();
    }

    void buildResultView()
    {
        if (!services.engine)
            return;
        QObject* madeModel = services.makeResultModel ? services.makeResultModel(result.get()) : nullptr;
        resultModel = madeModel;
        resultView = ViewBuilder::make(*services.engine, kModule, QStringLiteral("RecordingResultView"),
                                       {{QStringLiteral("model"), QVariant::fromValue<QObject*>(madeModel)}}, result.get());
        if (resultView) {
            QObject::connect(resultView, &QQuickItem::implicitHeightChanged, result.get(), [this] { fitResult(); });
            fitResult();
        }
    }

    // The result window grows with its view (the share panel sits below the
    // player and would otherwise be cut off), within its monitor's free area.
    void fitResult()
    {
        if (!result || !resultView)
            return;
        int height = std::max(kResultSize.height(), int(std::ceil(resultView->implicitHeight())));
        if (QScreen* screen = result->screen()) {
            const QRect free = screen->availableGeometry();
            height = std::min(height, free.height());
            if (result->isVisible() && result->y() + height > free.y() + free.height())
                result->setY(std::max(free.y(), free.y() + free.height() - height));
        }
        if (height != result->height())
            result->resize(kResultSize.width(), height);
    }

    // The window closed (its close box, the view's Close, after Delete):
    // the recorder leaves done or failed, and the next showing starts from
    // a fresh view and model, so the old player stops with them.
    void resetResult()
    {
        if (services.recorder)
            services.recorder->dismiss();
        // Later: the close may come from inside the old view's own handler.
        if (resultView) {
            resultView->setParentItem(nullptr);
            resultView->setVisible(false);
            resultView->deleteLater();
        }
        if (resultModel)
            resultModel->deleteLater();
        buildResultView();
    }
};

RecorderPanels::RecorderPanels(Services services, QObject* parent)
    : QObject(parent)
    , m_impl(std::make_unique<Impl>(std::move(services)))
{
    if (m_impl->services.recorder)
        m_impl->model = RecorderViewModel::forRecorder(*m_impl->services.recorder, this);
    else
        m_impl->model = new RecorderViewModel({}, this);
    m_impl->hudVisibility = new WindowVisibility(this);
}

RecorderPanels::~RecorderPanels()
{
    // A window going away reports itself hidden; no reset then.
    if (m_impl->result)
        m_impl->result->disconnect(this);
}

void RecorderPanels::showBar()
{
    if (!m_impl->bar) {
        m_impl->bar = m_impl->makePanel(kBarSize, QStringLiteral("RecorderBar"));
        m_impl->followHeight(*m_impl->bar, kBarSize);
    }
    m_impl->orderFront(*m_impl->bar, true);
}

void RecorderPanels::hideBar()
{
    if (m_impl->bar)
        m_impl->bar->hide();
}

void RecorderPanels::showHud()
{
    if (!m_impl->hud) {
        m_impl->hud = m_impl->makePanel(kHudSize, QStringLiteral("RecorderHud"));
        PipAnimations::gate(m_impl->hud.get(), m_impl->hudVisibility);
    }
    m_impl->orderFront(*m_impl->hud, false);
    m_impl->hudVisibility->setVisible(true);
}

void RecorderPanels::hideHud()
{
    if (!m_impl->hud)
        return;
    m_impl->hudVisibility->setVisible(false);
    m_impl->hud->hide();
}

void RecorderPanels::showResult()
{
    Impl& impl = *m_impl;
    if (!impl.result) {
        impl.result = std::make_unique<QQuickWindow>();
        impl.result->setTitle(tr("Recording"));
        impl.result->resize(kResultSize);
        impl.buildResultView();
        if (QScreen* screen = pointerScreen()) {
            const QRect free = screen->availableGeometry();
            impl.result->setScreen(screen);
            impl.result->setPosition(free.x() + (free.width() - kResultSize.width()) / 2,
                                     free.y() + (free.height() - kResultSize.height()) / 2);
        }
        connect(impl.result.get(), &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible)
                m_impl->resetResult();
        });
    }
    impl.result->show();
    impl.result->raise();
    impl.result->requestActivate();
}

QQuickWindow* RecorderPanels::bar() const
{
    return m_impl->bar.get();
}

QQuickWindow* RecorderPanels::hud() const
{
    return m_impl->hud.get();
}

QQuickWindow* RecorderPanels::result() const
{
    return m_impl->result.get();
}

} // namespace tavrik
