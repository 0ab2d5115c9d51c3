// The one way views are built: where a view goes, who deletes it and the
// objects made for it, what a failure leaves behind, and that compiled types
// stay with the engine that compiled them. Offscreen, on the design module.
#include "ui/design/ViewBuilder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)

namespace tavrik {
namespace {

const QString kModule = QStringLiteral("Tavrik.Design");
const QString kRow = QStringLiteral("DSListRow");

// An object a factory made for one view: no parent, JavaScript ownership.
QObject* madeForView()
{
    auto* object = new QObject;
    QQmlEngine::setObjectOwnership(object, QQmlEngine::JavaScriptOwnership);
    return object;
}

void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList g_warnings;

void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}

TEST(ViewBuilderTest, AViewGoesUnderItsParentItemOwnedAsAsked)
{
    struct Case {
        const char* name;
        ViewBuilder::Ownership ownership;
        bool parentOwns;
    };
    for (const Case& c :
         {Case{"parent", ViewBuilder::Ownership::parent, true}, Case{"javaScript", ViewBuilder::Ownership::javaScript, false}}) {
        SCOPED_TRACE(c.name);
        QQmlEngine engine;
        QQuickWindow window;
        auto* column = new QQuickItem(window.contentItem());
        QObject kept; // the caller's, not the view's
        QPointer<QObject> owned = madeForView();
        QPointer<QQuickItem> view = ViewBuilder::make(
            engine, kModule, kRow,
            {{QStringLiteral("title"), QStringLiteral("Row")}, {QStringLiteral("subtitle"), QVariant::fromValue(owned.data())}}, column,
            c.ownership);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->property("title").toString(), QStringLiteral("Row")) << "made with its initial properties";
        EXPECT_EQ(view->parentItem(), column);
        EXPECT_EQ(view->parent() == column, c.parentOwns);
        EXPECT_EQ(QQmlEngine::objectOwnership(view), c.parentOwns ? QQmlEngine::CppOwnership : QQmlEngine::JavaScriptOwnership);
        EXPECT_EQ(owned->parent(), view.data()) << "the object made for the view goes with it";

        ViewBuilder::make(engine, kModule, kRow, {{QStringLiteral("subtitle"), QVariant::fromValue(&kept)}}, column, c.ownership);
        EXPECT_EQ(kept.parent(), nullptr) << "an object the caller owns stays the caller's";

        if (c.parentOwns) {
            delete column;
            EXPECT_FALSE(view) << "deleted with its parent";
        } else {
            view->setParentItem(nullptr);
            delete view.data();
        }
        EXPECT_FALSE(owned);
    }
}

TEST(ViewBuilderTest, AViewInAWindowFillsItAndFollowsItsSize)
{
    QQmlEngine engine;
    auto window = std::make_unique<QQuickWindow>();
    window->resize(320, 200);
    QPointer<QQuickItem> view = ViewBuilder::make(engine, kModule, kRow, {}, window.get());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parentItem(), window->contentItem());
    EXPECT_EQ(view->size(), QSizeF(320, 200));
    window->resize(500, 260);
    EXPECT_EQ(view->size(), QSizeF(500, 260));
    window.reset();
    EXPECT_FALSE(view) << "owned by the window";
}

TEST(ViewBuilderTest, AViewThatCannotBeBuiltNamesItselfAndDropsWhatWasMadeForIt)
{
    struct Case {
        const char* module;
        const char* type;
    };
    for (const Case& c : {Case{"Tavrik.Design", "NoSuchView"}, Case{"Tavrik.Nowhere", "DSListRow"}, Case{"QtQml", "QtObject"}}) {
        SCOPED_TRACE(c.type);
        QQmlEngine engine;
        QQuickItem parent;
        QObject kept;
        QPointer<QObject> owned = madeForView();
        g_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
        QQuickItem* view = ViewBuilder::make(
            engine, QString::fromLatin1(c.module), QString::fromLatin1(c.type),
            {{QStringLiteral("model"), QVariant::fromValue(owned.data())}, {QStringLiteral("other"), QVariant::fromValue(&kept)}}, &parent);
        qInstallMessageHandler(previous);
        EXPECT_EQ(view, nullptr);
        EXPECT_TRUE(parent.childItems().isEmpty());
        EXPECT_TRUE(g_warnings.join(u'\n').contains(QStringLiteral("%1 %2").arg(QLatin1String(c.module), QLatin1String(c.type))))
            << g_warnings.join(u'\n').toStdString();
        runDeferredDeletes();
        EXPECT_FALSE(owned) << "nothing else will delete it";
    }
}

// The compiled types are kept per engine: a type compiled on an engine that
// is gone is never used on the next one, and going with the engine is safe.
TEST(ViewBuilderTest, EachEngineBuildsWithItsOwnCompiledTypes)
{
    for (int round = 0; round < 2; ++round) {
        auto engine = std::make_unique<QQmlEngine>();
        QQuickItem parent;
        for (int again = 0; again < 2; ++again) {
            QQuickItem* view = ViewBuilder::make(*engine, kModule, kRow, {{QStringLiteral("title"), QString::number(again)}}, &parent);
            ASSERT_TRUE(view);
            EXPECT_EQ(qmlEngine(view), engine.get());
            EXPECT_EQ(view->property("title").toString(), QString::number(again));
        }
        qDeleteAll(parent.childItems());
        engine.reset();
    }
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
