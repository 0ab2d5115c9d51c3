// The model, meetings, connect and ready steps offscreen, each made as the
// window makes it (through the onboarding's step factory) over fakes of the
// store, the settings and the desktop: what each state shows and that the
// controls reach the model. With TAVRIK_WRITE_REFERENCE=1 it writes their
// pictures, light and dark, to tests/ui/reference/onboarding/.
#include "models/ModelDownload.h"
#include "ui/connect/AIToolsCardModel.h"
#include "ui/onboarding/MeetingsStepModel.h"
#include "ui/onboarding/ModelStepModel.h"
#include "ui/onboarding/OnboardingViewModel.h"
#include "ui/onboarding/ReadyStepModel.h"

#include "support/QuickClick.h"
#include "ui/connect/ConnectTestSupport.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QAccessible>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <map>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_ConnectPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_OnboardingPlugin)

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;
using Status = ModelStore::Status;
using Step = OnboardingFlow::Step;

// The width a step gets in the 620-point window with its side margins.
constexpr int kStepWidth = 524;

class OnboardingStepsViewTest : public ::testing::Test {
protected:
    OnboardingStepsViewTest()
    {
        OnboardingViewModel::Services services;
        services.steps[Step::Model] = [this](QObject* parent) { return new ModelStepModel(modelServices(), parent); };
        services.steps[Step::Meetings] = [this](QObject* parent) { return new MeetingsStepModel(meetingsServices(), parent); };
        services.steps[Step::Connect] = [this](QObject* parent) { return new AIToolsCardModel(toolsServices(), parent); };
        services.steps[Step::Ready] = [this](QObject* parent) { return new ReadyStepModel(readyServices(), parent); };
        m_onboarding = std::make_unique<OnboardingViewModel>(m_flow, std::move(services));
        m_window.setColor(DS::instance()->background());
    }
    ~OnboardingStepsViewTest() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
    }

    ModelStepModel::Services modelServices()
    {
        ModelStepModel::Services s;
        s.status = [this](const ModelPackage& package) {
            const auto found = m_statuses.find(package.id);
            return found == m_statuses.end() ? Status::notInstalled() : found->second;
        };
        s.download = [this](const ModelPackage& package) { m_downloads << package.id; };
        s.modelBackend = [this] { return m_backend; };
        s.setModelBackend = [this](ModelBackend backend) { m_backend = backend; };
        s.setSemanticSearch = [](bool) {};
        s.openModelSettings = [] {};
        s.chooseFile = [this](const QString&) { return m_chosenFile; };
        s.importFile = [this](const QString& path, const ModelPackage& package) { m_imports << package.id + u':' + path; };
        return s;
    }
    MeetingsStepModel::Services meetingsServices()
    {
        MeetingsStepModel::Services s;
        s.value = [this](MeetingsStepModel::Switch which) { return m_switches[which]; };
        s.setValue = [this](MeetingsStepModel::Switch which, bool on) { m_switches[which] = on; };
        s.speechModelInstalled = [] { return false; };
        s.status = [this](const ModelPackage& package) { return m_statuses.count(package.id) ? m_statuses[package.id] : Status(); };
        return s;
    }
    AIToolsCardModel::Services toolsServices()
    {
        AIToolsCardModel::Services s;
        s.claude.fixedPaths = {m_home.filePath(u"no-claude"_s)};
        s.bridgePath = u"/usr/lib/tavrik/tavrik-mcp"_s;
        s.localAPIEnabled = [] { return false; };
        s.setLocalAPIEnabled = [](bool) {};
        s.localAPIPort = [] { return 0; };
        s.runner = [](std::function<void()> job) { job(); };
        return s;
    }
    ReadyStepModel::Services readyServices()
    {
        ReadyStepModel::Services s;
        s.shortcut = [](const QString& name) { return name == u"remember"_s ? QString() : u"Alt+Shift+"_s + name.front().toUpper(); };
        s.screenRecordingGranted = [] { return false; };
        s.isRecordingEnabled = [this] { return m_recording; };
        s.setRecordingEnabled = [this](bool on) { m_recording = on; };
        s.loginItemEnabled = [] { return false; };
        s.setLoginItemEnabled = [](bool) -> std::optional<QString> { return u"Your desktop did not allow the change."_s; };
        return s;
    }

    void show(const char* type)
    {
        const QByteArray document = "import Tavrik.Onboarding\n" + QByteArray(type) + " {}";
        m_view = test::createView(m_engine, document.constData(), {{u"onboarding"_s, QVariant::fromValue<QObject*>(m_onboarding.get())}});
        ASSERT_TRUE(m_view);
        m_view->setParentItem(m_window.contentItem());
        m_view->setWidth(kStepWidth);
        m_window.resize(kStepWidth, 400);
        m_window.show();
        test::settle();
        fit();
    }
    // The window takes the step's height, as the scroll view would show it.
    void fit()
    {
        // Wrapped texts settle their height after the width is known.
        for (int pass = 0; pass < 2; ++pass) {
            m_window.resize(kStepWidth, int(std::ceil(m_view->implicitHeight())));
            m_view->setHeight(m_view->implicitHeight());
            test::settle();
        }
    }
    QQuickItem* find(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    QList<QQuickItem*> findAll(const char* name) const { return test::findAllVisible(m_window.contentItem(), name); }
    QString text(const char* name) const
    {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        test::settle();
    }

    std::map<QString, Status> m_statuses;
    QStringList m_downloads;
    QStringList m_imports;
    std::optional<QString> m_chosenFile;
    ModelBackend m_backend = ModelBackend::builtIn;
    std::map<MeetingsStepModel::Switch, bool> m_switches{{MeetingsStepModel::Switch::meetingDetection, true}};
    bool m_recording = false;
    test::TemporaryHome m_home;
    OnboardingFlow m_flow;
    std::unique_ptr<OnboardingViewModel> m_onboarding;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(OnboardingStepsViewTest, ModelStepShowsEachPackagesControlAndAsksForTheTerms)
{
    show("ModelStep");
    EXPECT_EQ(text("stepTitle"), u"The models on this computer"_s);
    EXPECT_EQ(text("downloadAllButton"), u"Download all · 2.02 GB"_s);
    EXPECT_TRUE(find("termsNote"));
    EXPECT_EQ(findAll("downloadButton").size(), 3);
    test::writeReference(m_window, "onboarding", "model");

    click(find("downloadAllButton"));
    ASSERT_TRUE(find("termsTitle")) << "the terms come first";
    EXPECT_EQ(text("termsTitle"), u"Gemma Terms of Use"_s);
    click(find("termsCancel"));
    EXPECT_FALSE(find("termsTitle"));
    EXPECT_TRUE(m_downloads.isEmpty()) << "Cancel starts nothing";

    auto* model = m_view->property("model").value<ModelStepModel*>();
    ASSERT_TRUE(model);
    m_backend = ModelBackend::ollama;
    m_statuses = {{ModelPackage::forKind(ModelPackage::Kind::chat).id, Status::installed()},
                  {ModelPackage::forKind(ModelPackage::Kind::speech).id, Status::downloading(200, 800)},
                  {ModelPackage::forKind(ModelPackage::Kind::embedding).id,
                   Status::failed(ModelDownload::sentence(ModelDownload::Result::Transport::noConnection),
                                  u"Could not resolve host: huggingface.co"_s)}};
    model->statusesChanged();
    model->settingsChanged();
    fit();
    EXPECT_TRUE(find("useButton")) << "installed, but another back end answers";
    EXPECT_TRUE(find("progressBar"));
    // Offline: the reason in words, read whole, libcurl's words under it.
    QQuickItem* failure = find("failureText");
    ASSERT_TRUE(failure);
    EXPECT_TRUE(text("failureText").startsWith(u"No connection to the model's site."_s));
    EXPECT_FALSE(failure->property("truncated").toBool());
    EXPECT_GT(failure->width(), 300) << "across the row, not squeezed beside Retry";
    EXPECT_EQ(text("failureDetail"), u"Could not resolve host: huggingface.co"_s);
    ASSERT_TRUE(find("retryButton"));
    EXPECT_EQ(text("downloadAllButton"), u"Download all · 907.6 MB"_s);
    test::writeReference(m_window, "onboarding", "model-progress");

    click(find("useButton"));
    EXPECT_EQ(m_backend, ModelBackend::builtIn);
    EXPECT_TRUE(find("readyBadge"));
}

TEST_F(OnboardingStepsViewTest, WithoutAConnectionAModelFileCanBeImportedFromTheStep)
{
    const QString speech = ModelPackage::forKind(ModelPackage::Kind::speech).id;
    m_statuses = {{speech, Status::failed(ModelDownload::sentence(ModelDownload::Result::Transport::noConnection))}};
    show("ModelStep");
    EXPECT_EQ(findAll("importButton").size(), 3) << "beside Download and beside Retry";

    auto* model = m_view->property("model").value<ModelStepModel*>();
    ASSERT_TRUE(model);
    model->speech()->importFile(); // cancelled in the chooser
    EXPECT_TRUE(m_imports.isEmpty());

    m_chosenFile = u"/media/stick/whisper.bin"_s;
    model->speech()->importFile();
    EXPECT_EQ(m_imports, QStringList{speech + u":/media/stick/whisper.bin"_s});
    EXPECT_TRUE(m_downloads.isEmpty());

    // The search model's terms come first, as for Download.
    model->embedding()->importFile();
    EXPECT_TRUE(model->termsShown());
    EXPECT_EQ(m_imports.size(), 1);
    model->agreeTerms();
    EXPECT_EQ(m_imports.size(), 2);
}

TEST_F(OnboardingStepsViewTest, MeetingsStepShowsTheStoredSwitchesAndWritesThemThrough)
{
    show("MeetingsStep");
    EXPECT_EQ(text("stepTitle"), u"How Tavrik handles meetings"_s);
    EXPECT_TRUE(find("meetingDetectionSwitch")->property("checked").toBool());
    EXPECT_FALSE(find("ambientAudioSwitch")->property("checked").toBool());
    EXPECT_EQ(text("meetingsNote"), MeetingsStepModel::kNoteWithoutModel);
    test::writeReference(m_window, "onboarding", "meetings");

    click(find("ambientAudioSwitch"));
    EXPECT_TRUE(m_switches[MeetingsStepModel::Switch::ambientAudio]);
    EXPECT_TRUE(find("ambientAudioSwitch")->property("checked").toBool());
}

TEST_F(OnboardingStepsViewTest, ConnectStepHoldsTheAIToolsCard)
{
    show("ConnectStep");
    EXPECT_EQ(text("stepTitle"), u"Give your AI tools a memory"_s);
    EXPECT_EQ(findAll("toolRow").size(), 5);
    EXPECT_EQ(text("connectNote"), u"Also: the tavrik command line, a live event stream and plugins. See Connections."_s);
    test::writeReference(m_window, "onboarding", "connect");
}

TEST_F(OnboardingStepsViewTest, ReadyStepShowsTheKeysAndTheSwitchesFollowTheirOwners)
{
    show("ReadyStep");
    EXPECT_EQ(text("stepTitle"), u"Tavrik is ready"_s);
    EXPECT_TRUE(find("searchKeys"));
    EXPECT_FALSE(find("rememberKeys"));
    EXPECT_EQ(text("rememberNotSet"), u"Not set"_s);
    test::writeReference(m_window, "onboarding", "ready");

    QQuickItem* recording = find("recordingSwitch");
    ASSERT_TRUE(recording);
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(recording);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->text(QAccessible::Name), u"Start remembering now"_s) << "pressed by this name from outside";
    click(recording);
    EXPECT_TRUE(m_recording) << "works without the screen permission";

    click(find("loginSwitch"));
    EXPECT_FALSE(find("loginSwitch")->property("checked").toBool()) << "the desktop refused: the switch moves back";
    fit();
    test::writeReference(m_window, "onboarding", "ready-refused");
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
