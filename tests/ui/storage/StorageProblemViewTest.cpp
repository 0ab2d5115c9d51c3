// The storage-problem window's QML view over its model, offscreen. With
// TAVRIK_WRITE_REFERENCE=1 it also writes its pictures, light and dark, to
// tests/ui/reference/storage-problem/ for review.
#include "ui/storage/StorageProblemModel.h"

#include "ui/design/DesignSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_StoragePlugin)

namespace tavrik {
namespace {

class StorageProblemViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQmlComponent component(&m_engine);
        component.setData("import Tavrik.Storage\nStorageProblemView {}", QUrl());
        m_view.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&m_model)}})));
        ASSERT_TRUE(m_view) << component.errorString().toStdString();
        // Popups need a window for their overlay.
        m_window.resize(520, 520);
        m_view->setParentItem(m_window.contentItem());
        m_view->setSize(QSizeF(520, 520));
        m_window.show();
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
    }

    QObject* child(const char* name) const
    {
        QObject* found = m_view->findChild<QObject*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    void click(const char* name) const
    {
        if (QObject* button = child(name))
            QMetaObject::invokeMethod(button, "clicked");
        QCoreApplication::processEvents();
    }

    // The window as it stands, in both appearances, when pictures are asked for.
    void writeReference(const QString& state)
    {
        if (qEnvironmentVariableIntValue("TAVRIK_WRITE_REFERENCE") != 1)
            return;
        const QString folder = QStringLiteral(TAVRIK_SOURCE_DIR "/tests/ui/reference/storage-problem/");
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            DS::instance()->setDarkOverride(dark);
            // Button fills fade between appearances; the picture waits for the end.
            QElapsedTimer fade;
            fade.start();
            while (fade.elapsed() < 2 * DS::instance()->quickDuration())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const QString name = state + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            EXPECT_TRUE(m_window.grabWindow().save(folder + name)) << name.toStdString();
        }
        DS::instance()->setDarkOverride(false);
    }

    bool dialogVisible() const { return child("confirmation")->property("visible").toBool(); }

    int m_quits = 0;
    int m_freshStarts = 0;
    StorageProblemModel m_model{{[this] { ++m_quits; }, [this] { ++m_freshStarts; }}};
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(StorageProblemViewTest, ButtonsDriveTheModelAndTheConfirmationOpensEachTime)
{
    m_model.setState(StorageRecovery::Problem::keyMissing, std::nullopt);
    EXPECT_EQ(child("title")->property("title").toString(), QString::fromUtf8(StorageProblemModel::kTitleKeyMissing));
    EXPECT_FALSE(child("errorNotice")->property("visible").toBool());

    click("quitButton");
    EXPECT_EQ(m_quits, 1);

    // Cancelled once, the confirmation must still open the next time.
    click("startFreshButton");
    EXPECT_TRUE(m_model.confirm());
    EXPECT_TRUE(dialogVisible());
    click("cancelButton");
    EXPECT_FALSE(m_model.confirm());
    EXPECT_FALSE(dialogVisible());
    EXPECT_EQ(m_freshStarts, 0);

    // Escape answers like Cancel.
    click("startFreshButton");
    ASSERT_TRUE(dialogVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&m_window, &escape);
    EXPECT_FALSE(m_model.confirm());
    EXPECT_FALSE(dialogVisible());
    EXPECT_EQ(m_freshStarts, 0);

    click("startFreshButton");
    EXPECT_TRUE(dialogVisible());
    writeReference(QStringLiteral("confirm"));
    click("moveAsideButton");
    EXPECT_EQ(m_freshStarts, 1);
    EXPECT_FALSE(dialogVisible());

    // An error without a diagnosed problem shows the error notice instead.
    m_model.setState(std::nullopt, QStringLiteral("The disk is full."));
    EXPECT_EQ(child("title")->property("title").toString(), QString::fromUtf8(StorageProblemModel::kTitleOther));
    EXPECT_TRUE(child("errorNotice")->property("visible").toBool());
    EXPECT_EQ(child("errorNotice")->property("title").toString(), QStringLiteral("The disk is full."));
    writeReference(QStringLiteral("error"));
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The software scene graph draws the reference pictures without a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    tavrik::DS::instance()->setDarkOverride(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
