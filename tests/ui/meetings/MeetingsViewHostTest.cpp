// The meetings window's root view is found by its module and type and built
// over the model, as the window manager builds it, offscreen; the model's
// lists read from QML.
#include "platform/language/LanguageRecognizer.h"
#include "ui/meetings/MeetingsViewModel.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_MeetingsPlugin)

namespace tavrik {
namespace {

TEST(MeetingsViewHostTest, TheViewIsBuiltAroundTheModel)
{
    MeetingsViewModel::Services services;
    services.recognizer = std::make_shared<LanguageRecognizerFake>();
    MeetingsViewModel model(std::move(services));
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Tavrik.Meetings\nMeetingsView {}", QUrl());
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
    ASSERT_TRUE(qobject_cast<QQuickItem*>(view.get())) << component.errorString().toStdString();
    EXPECT_EQ(view->property("model").value<QObject*>(), &model);

    // What the views read of an empty model, through its parts.
    QQmlComponent reader(&engine);
    reader.setData("import QtQuick\nimport Tavrik.Meetings\nQtObject { required property var model\n"
                   "readonly property int playing: model.player.meetingID\n"
                   "readonly property bool selected: model.hasSelection\n"
                   "readonly property int templates: model.summary.templates.length\n"
                   "readonly property string engine: model.summary.engineText\n"
                   "readonly property bool untranslated: model.translation.engine === MeetingTranslationState.NoEngine\n"
                   "readonly property bool pdf: model.exports.canExportPDF }",
                   QUrl());
    std::unique_ptr<QObject> read(reader.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
    ASSERT_TRUE(read) << reader.errorString().toStdString();
    EXPECT_EQ(read->property("playing").toInt(), -1);
    EXPECT_FALSE(read->property("selected").toBool());
    EXPECT_EQ(read->property("templates").toInt(), 6);
    EXPECT_EQ(read->property("engine").toString(), MeetingSummaryState::kExtractiveSummary);
    EXPECT_TRUE(read->property("untranslated").toBool());
    EXPECT_FALSE(read->property("pdf").toBool()) << "no export service";
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
