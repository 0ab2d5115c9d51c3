// The known voices card: its model on a real store, and its QML view
// offscreen. With TAVRIK_WRITE_REFERENCE=1 it also writes its pictures, light
// and dark, to tests/ui/reference/voices/ for review.
#include "ui/voices/KnownVoicesModel.h"

#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "database/RecordIO.h"
#include "ui/design/DesignSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_VoicesPlugin)

namespace tavrik {
namespace {

class KnownVoicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
    }

    void addProfile(const QString& name, std::int64_t meetings)
    {
        m_db->write([&](Connection& db) {
            VoiceProfile profile{std::nullopt, name, VoiceProfile::encodeVector(std::vector<float>{1, 0}), meetings,
                                 QDateTime::currentDateTimeUtc()};
            insertRecord(db, profile);
        });
    }

    QStringList names() const
    {
        QStringList shown;
        for (int row = 0; row < m_model.rowCount(); ++row)
            shown << m_model.data(m_model.index(row), KnownVoicesModel::NameRole).toString();
        return shown;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    bool m_open = true;
    KnownVoicesModel m_model{[this] { return m_open ? m_db : nullptr; }};
};

TEST_F(KnownVoicesTest, ListsByNameAndForgets)
{
    EXPECT_EQ(KnownVoicesModel::learnedFrom(1), QStringLiteral("learned from 1 meeting"));
    EXPECT_EQ(KnownVoicesModel::learnedFrom(3), QStringLiteral("learned from 3 meetings"));
    EXPECT_EQ(KnownVoicesModel::learnedFrom(0), QStringLiteral("learned from 0 meetings"));

    addProfile(QStringLiteral("bob"), 2);
    addProfile(QStringLiteral("Alice"), 1);
    addProfile(QStringLiteral("Carol"), 5);
    m_model.reload();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Alice"), QStringLiteral("bob"), QStringLiteral("Carol")})) << "case-insensitive order";
    EXPECT_EQ(m_model.data(m_model.index(1), KnownVoicesModel::DetailRole).toString(), QStringLiteral("learned from 2 meetings"));

    m_model.forget(1);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Alice"), QStringLiteral("Carol")}));
    EXPECT_EQ(m_db->read([](Connection& db) { return VoiceProfile::all(db); }).size(), 2);
    m_model.forget(7); // out of range: only reloads
    EXPECT_EQ(names().size(), 2);

    // Without a database the list is empty and forgetting touches nothing.
    m_open = false;
    m_model.forget(0);
    EXPECT_TRUE(m_model.empty());
    m_open = true;
    m_model.reload();
    EXPECT_EQ(names().size(), 2);
}

class KnownVoicesCardTest : public KnownVoicesTest {
protected:
    void show()
    {
        QQmlComponent component(&m_engine);
        component.setData("import Tavrik.Voices\nKnownVoicesCard {}", QUrl());
        m_view.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&m_model)}})));
        ASSERT_TRUE(m_view) << component.errorString().toStdString();
        m_window.resize(560, 300);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setPosition({20, 20});
        m_view->setWidth(520);
        m_window.show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
    }

    QList<QQuickItem*> rows() const
    {
        // Repeater rows hang in the visual tree, not under the view's QObject children.
        QList<QQuickItem*> found;
        QList<QQuickItem*> pending{m_view.get()};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (item->objectName() == u"voiceRow" && item->isVisible())
                found << item;
            pending << item->childItems();
        }
        return found;
    }

    void writeReference(const QString& state)
    {
        if (qEnvironmentVariableIntValue("TAVRIK_WRITE_REFERENCE") != 1)
            return;
        const QString folder = QStringLiteral(TAVRIK_SOURCE_DIR "/tests/ui/reference/voices/");
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            DS::instance()->setDarkOverride(dark);
            m_window.setColor(DS::instance()->background());
            QElapsedTimer fade;
            fade.start();
            while (fade.elapsed() < 2 * DS::instance()->quickDuration())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const QString name = state + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            EXPECT_TRUE(m_window.grabWindow().save(folder + name)) << name.toStdString();
        }
        DS::instance()->setDarkOverride(false);
    }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(KnownVoicesCardTest, ShowsTheVoicesOnAppearAndForgetsFromARow)
{
    show();
    EXPECT_TRUE(m_view->findChild<QQuickItem*>(QStringLiteral("emptyText"))->isVisible());
    EXPECT_TRUE(rows().isEmpty());
    writeReference(QStringLiteral("empty"));
    m_view.reset();

    addProfile(QStringLiteral("Maria Keller"), 1);
    addProfile(QStringLiteral("Jonas"), 3);
    show(); // appearing reloads
    EXPECT_FALSE(m_view->findChild<QQuickItem*>(QStringLiteral("emptyText"))->isVisible());
    ASSERT_EQ(rows().size(), 2);
    writeReference(QStringLiteral("voices"));

    QObject* forget = rows()[0]->findChild<QObject*>(QStringLiteral("forgetButton"));
    ASSERT_TRUE(forget);
    QMetaObject::invokeMethod(forget, "clicked");
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), QStringList{QStringLiteral("Maria Keller")});
    EXPECT_EQ(rows().size(), 1);
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    tavrik::DS::instance()->setDarkOverride(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
