#pragma once

// What the meetings views' tests share: building a view offscreen, finding
// its items by object name, letting fades finish, and writing the reference
// pictures (TAVRIK_WRITE_REFERENCE=1) light and dark under
// tests/ui/reference/<folder>/.
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tavrik::test {

inline std::unique_ptr<QQuickItem> createView(QQmlEngine& engine, const char* document, const QVariantMap& properties)
{
    QQmlComponent component(&engine);
    component.setData(document, QUrl());
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
    EXPECT_TRUE(view) << component.errorString().toStdString();
    return view;
}

// Visible items by object name in the visual tree (delegates hang there, not
// under the view's QObject children).
inline QList<QQuickItem*> findAllVisible(QQuickItem* root, const char* name)
{
    QList<QQuickItem*> found;
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->objectName() == QLatin1String(name))
            found << item;
        pending << item->childItems();
    }
    return found;
}

inline QQuickItem* findVisible(QQuickItem* root, const char* name)
{
    const QList<QQuickItem*> found = findAllVisible(root, name);
    return found.isEmpty() ? nullptr : found.front();
}

// Each item lies on the panel drawn behind it, in scene coordinates: a
// sheet whose panel is not as tall as its content fails here.
inline void expectOnPanel(QQuickItem* panel, const QList<QQuickItem*>& items)
{
    ASSERT_TRUE(panel) << "no panel";
    const QRectF drawn = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    for (QQuickItem* item : items) {
        ASSERT_TRUE(item);
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_TRUE(drawn.contains(rect)) << item->objectName().toStdString() << " lies outside the panel";
    }
}

// Lets the window render until `done`, for at most two seconds (a layout
// settles at the next frame).
template <class Done>
bool waitFor(Done done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Lets animations and fades run out.
inline void settle()
{
    QElapsedTimer fade;
    fade.start();
    while (fade.elapsed() < 2 * DS::instance()->standardDuration())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

inline void writeReference(QQuickWindow& window, const char* folder, const char* state)
{
    if (qEnvironmentVariableIntValue("TAVRIK_WRITE_REFERENCE") != 1)
        return;
    const QString path = QStringLiteral(TAVRIK_SOURCE_DIR "/tests/ui/reference/") + QLatin1String(folder) + u'/';
    QDir().mkpath(path);
    // A window painted in the page background follows the scheme, so a view
    // without a background of its own is seen on the page it lies on.
    const QColor shown = window.color();
    const bool onPage = shown == DS::instance()->background();
    for (const bool dark : {false, true}) {
        DS::instance()->setDarkOverride(dark);
        if (onPage)
            window.setColor(DS::instance()->background());
        settle();
        const QString name = QLatin1String(state) + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
        EXPECT_TRUE(window.grabWindow().save(path + name)) << name.toStdString();
    }
    DS::instance()->setDarkOverride(false);
    window.setColor(shown);
    settle();
}

} // namespace tavrik::test

// QtTest's key and mouse helpers take qApp for a QApplication wherever Qt
// Widgets is linked in, so such a test runs with one.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
using TavrikTestApplication = QApplication;
#else
using TavrikTestApplication = QGuiApplication;
#endif

// Offscreen, without a GPU, with the application's fonts and control style.
#define TAVRIK_QML_TEST_MAIN()                                                                                                             \
    int main(int argc, char** argv)                                                                                                        \
    {                                                                                                                                      \
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);                                                                                       \
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);                                                                      \
        TavrikTestApplication app(argc, argv);                                                                                             \
        tavrik::ds::registerBundledFonts();                                                                                                \
        tavrik::ds::useControlStyle();                                                                                                     \
        tavrik::DS::instance()->setDarkOverride(false);                                                                                    \
        ::testing::InitGoogleTest(&argc, argv);                                                                                            \
        return RUN_ALL_TESTS();                                                                                                            \
    }
