// Every QML view loads offscreen over its model, and its switches and buttons
// reach the model. With TAVRIK_WRITE_REFERENCE=1 it also writes each view,
// light and dark, to tests/ui/reference/views/ for review.
#include "ui/connect/ScreenForAICardModel.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/menubar/FakePanelState.h"
#include "ui/menubar/MenuBarPanelModel.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_SearchPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Meetings_SidePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_MenuBarPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_ConnectPlugin)

namespace tavrik {
namespace {

// The card's two settings, held in the test.
struct FakeCardSettings {
    bool screen = false;
    bool api = false;
    QStringList calls;

    ScreenForAISettings access()
    {
        return {[this] { return screen; },
                [this](bool on) {
                    screen = on;
                    calls << QStringLiteral("setAiScreenAccess %1").arg(on);
                },
                [this] { return api; }};
    }
};

// Both views' models over their fakes.
struct Models {
    FakePanelState panelState;
    FakeCardSettings cardSettings;
    MenuBarPanelModel panel{panelState.source()};
    ScreenForAICardModel card{cardSettings.access()};
};

enum class View { panel, card };

const QUrl& urlOf(View view)
{
    static const QUrl panel(QStringLiteral("qrc:/qt-project.org/imports/Tavrik/MenuBar/MenuBarPanelView.qml"));
    static const QUrl card(QStringLiteral("qrc:/qt-project.org/imports/Tavrik/Connect/ScreenForAICard.qml"));
    return view == View::panel ? panel : card;
}

// One view in a window of its own size, laid out and drawn once.
class Shown {
public:
    Shown(QQmlEngine& engine, View view, Models& models)
    {
        QQmlComponent component(&engine, urlOf(view));
        // Creating from a component that failed to load crashes in Qt 6.4.
        if (!component.isReady()) {
            error = component.errorString();
            return;
        }
        QObject* model = view == View::panel ? static_cast<QObject*>(&models.panel) : &models.card;
        m_root.reset(
            qobject_cast<QQuickItem*>(component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}})));
        if (!m_root) {
            error = component.errorString();
            return;
        }
        // The card sits on a page with room around it; the panel is the
        // whole popover.
        m_window.setColor(DS::instance()->background());
        m_margin = view == View::card ? 16 : 0;
        m_root->setParentItem(m_window.contentItem());
        m_root->setPosition(QPointF(m_margin, m_margin));
        fit();
        m_window.show();
        // The offscreen platform exposes the window from its event queue.
        for (int i = 0; i < 10 && !m_window.isExposed(); ++i)
            QCoreApplication::processEvents();
        picture = m_window.grabWindow();
        // Wrapped text knows its height once laid out at its width.
        fit();
        picture = m_window.grabWindow();
    }
    ~Shown()
    {
        if (m_root)
            m_root->setParentItem(nullptr);
    }

    QQuickItem* root() const { return m_root.get(); }
    QQuickItem* item(const QString& name) const { return m_root->findChild<QQuickItem*>(name); }

    // Space pressed and released on the focused control, as the keyboard
    // does. (Synthetic mouse events need the pointer bookkeeping that only
    // the platform's event path does, which tests cannot reach in Qt 6.4.)
    void activate(QQuickItem* item)
    {
        item->forceActiveFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(&m_window, &press);
        QCoreApplication::sendEvent(&m_window, &release);
        picture = m_window.grabWindow();
    }

    QString error;
    QImage picture;

private:
    void fit()
    {
        const QSize size(qCeil(m_root->implicitWidth()), qCeil(m_root->implicitHeight()));
        m_root->setSize(size);
        m_window.resize(size.grownBy({m_margin, m_margin, m_margin, m_margin}));
    }

    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
    int m_margin = 0;
};

TEST(QmlViewsTest, EachControlReachesItsModel)
{
    const struct Case {
        const char* name;
        View view;
        const char* control;
        const char* call;
        // What the view shows afterwards, read from the model's new state.
        std::function<void(const Shown&)> after;
    } cases[] = {
        {"recording switch", View::panel, "recordingSwitch", "setRecordingEnabled 0", nullptr},
        {"pause", View::panel, "pauseButton", "pause",
         [](const Shown& shown) {
             const QQuickItem* row = shown.item(QStringLiteral("pauseButton"));
             EXPECT_EQ(row->property("text"), MenuBarPanelModel::kResumeTitle);
             EXPECT_EQ(row->property("symbol"), QStringLiteral("play.circle"));
         }},
        {"remember", View::panel, "rememberButton", "rememberNow", nullptr},
        {"ask", View::panel, "askButton", "open 1", nullptr},
        {"screen recording", View::panel, "screenButton", "screen", nullptr},
        {"quit", View::panel, "quitButton", "quit", nullptr},
        {"screen access", View::card, "accessSwitch", "setAiScreenAccess 1",
         [](const Shown& shown) { EXPECT_TRUE(shown.item(QStringLiteral("connectNotice"))->isVisible()) << "the local API is off"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQmlEngine engine;
        Models models;
        Shown shown(engine, c.view, models);
        ASSERT_TRUE(shown.root()) << shown.error.toStdString();
        QQuickItem* control = shown.item(QString::fromLatin1(c.control));
        ASSERT_TRUE(control);
        ASSERT_TRUE(control->isVisible());
        shown.activate(control);
        const QStringList& calls = c.view == View::panel ? models.panelState.calls : models.cardSettings.calls;
        EXPECT_EQ(calls, QStringList(QString::fromLatin1(c.call)));
        if (c.after)
            c.after(shown);
    }
}

// Every element each view can show at once: a storage problem beside the
// pause row, a call's card beside a running meeting's row, the card's switch
// on with the local API off.
void showEverything(Models& models)
{
    models.panelState.storageProblem = true;
    models.panelState.suggestion = QStringLiteral("Zoom");
    models.panelState.meeting = {PanelMeetingState::Status::recording, false, false, QDateTime::currentDateTimeUtc()};
    models.panel.refresh();
    models.cardSettings.screen = true;
    models.card.refresh();
}

// A symbol missing from the glyph table draws nothing and says nothing.
TEST(QmlViewsTest, EveryGlyphDraws)
{
    for (const View view : {View::panel, View::card}) {
        QQmlEngine engine;
        Models models;
        showEverything(models);
        Shown shown(engine, view, models);
        ASSERT_TRUE(shown.root()) << shown.error.toStdString();
        int glyphs = 0;
        for (const QQuickItem* item : shown.root()->findChildren<QQuickItem*>()) {
            if (!item->inherits("QQuickImage") || !item->isVisible())
                continue;
            ++glyphs;
            EXPECT_EQ(item->property("status").toInt(), 1) << item->property("source").toString().toStdString();
        }
        EXPECT_GE(glyphs, view == View::panel ? 5 : 2);
    }
}

// The pictures for review, each view in both appearances.
TEST(QmlViewsTest, ReferencePictures)
{
    if (qEnvironmentVariableIntValue("TAVRIK_WRITE_REFERENCE") != 1)
        GTEST_SKIP() << "set TAVRIK_WRITE_REFERENCE=1 to write them";
    const QString folder = QString::fromUtf8(TAVRIK_SOURCE_DIR) + QStringLiteral("/tests/ui/reference/views");
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        DS::instance()->setDarkOverride(dark);
        // The panel's pictures are MenuBarPanelViewTest's.
        for (const auto& [view, name] : {std::pair{View::card, "screen-for-ai-card"}}) {
            QQmlEngine engine;
            Models models;
            showEverything(models);
            Shown shown(engine, view, models);
            ASSERT_TRUE(shown.root()) << shown.error.toStdString();
            EXPECT_TRUE(shown.picture.save(folder + QStringLiteral("/%1-%2.png").arg(QString::fromLatin1(name), dark ? "dark" : "light")));
        }
    }
    DS::instance()->setDarkOverride(std::nullopt);
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The pictures are drawn without a GPU.
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    QGuiApplication app(argc, argv);
    // As the application does, so plain controls take the design system's look.
    tavrik::ds::useControlStyle();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
