// The first run's model, meetings and ready steps over fakes of the store's
// statuses, the settings and the desktop's login entry: what is missing and
// its size, what Download all starts and which back end it leaves, the terms
// asked once before anything starts, the meetings note as the speech package
// moves, the shortcut keys, and a refused login change.
#include "ui/onboarding/MeetingsStepModel.h"
#include "ui/onboarding/ModelStepModel.h"
#include "ui/onboarding/ReadyStepModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <map>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;
using Status = ModelStore::Status;
using Control = ModelStepPackage::Control;

const ModelPackage& chat()
{
    return ModelPackage::forKind(ModelPackage::Kind::chat);
}
const ModelPackage& speech()
{
    return ModelPackage::forKind(ModelPackage::Kind::speech);
}
const ModelPackage& embedding()
{
    return ModelPackage::forKind(ModelPackage::Kind::embedding);
}

// The store and the settings as the step sees them.
struct FakeParts {
    std::map<QString, Status> statuses;
    QStringList downloads;
    QStringList cancels;
    ModelBackend backend = ModelBackend::builtIn;
    std::optional<bool> semanticSearch;
    int settingsOpened = 0;
    QStringList licensesOpened;

    ModelStepModel::Services services()
    {
        ModelStepModel::Services s;
        s.status = [this](const ModelPackage& package) {
            const auto found = statuses.find(package.id);
            return found == statuses.end() ? Status::notInstalled() : found->second;
        };
        s.download = [this](const ModelPackage& package) { downloads << package.id; };
        s.cancel = [this](const ModelPackage& package) { cancels << package.id; };
        s.modelBackend = [this] { return backend; };
        s.setModelBackend = [this](ModelBackend value) { backend = value; };
        s.setSemanticSearch = [this](bool on) { semanticSearch = on; };
        s.openModelSettings = [this] { ++settingsOpened; };
        s.openLicense = [this](const QString& id) { licensesOpened << id; };
        return s;
    }
};

QStringList ids(const QList<ModelPackage>& packages)
{
    QStringList out;
    for (const ModelPackage& package : packages)
        out << package.id;
    return out;
}

TEST(ModelStepModelTest, MissingPackagesTheirSizeAndTheTermsNote)
{
    struct Case {
        const char* name;
        std::map<QString, Status> statuses;
        QStringList missing;
        QString title;
        bool enabled;
        bool termsNote;
    };
    const Case cases[] = {
        {"nothing installed", {}, {chat().id, speech().id, embedding().id}, u"Download all · 2.02 GB"_s, true, true},
        {"only speech missing",
         {{chat().id, Status::installed()}, {embedding().id, Status::installed()}},
         {speech().id},
         u"Download all · 574 MB"_s,
         true,
         false},
        {"busy ones still count, and disable the button",
         {{chat().id, Status::verifying()}, {speech().id, Status::downloading(10, 100)}, {embedding().id, Status::installed()}},
         {chat().id, speech().id},
         u"Download all · 1.68 GB"_s,
         false,
         false},
        {"a failed embedding is missing: the note stays",
         {{chat().id, Status::installed()}, {speech().id, Status::downloading(1, 2)}, {embedding().id, Status::failed(u"x"_s)}},
         {speech().id, embedding().id},
         u"Download all · 907.6 MB"_s,
         true,
         true},
        {"everything installed",
         {{chat().id, Status::installed()}, {speech().id, Status::installed()}, {embedding().id, Status::installed()}},
         {},
         u"Download all · Zero KB"_s,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeParts parts;
        parts.statuses = c.statuses;
        ModelStepModel model(parts.services());
        EXPECT_EQ(ids(model.missing()), c.missing);
        EXPECT_EQ(model.anyMissing(), !c.missing.isEmpty());
        if (!c.missing.isEmpty()) {
            EXPECT_EQ(model.downloadAllTitle(), c.title);
        }
        EXPECT_EQ(model.downloadAllEnabled(), c.enabled);
        EXPECT_EQ(model.termsNoteShown(), c.termsNote);
    }
}

TEST(ModelStepModelTest, DownloadAllMovesALocalBackEndToTheBuiltInOneAndLeavesACloudOne)
{
    struct Case {
        ModelBackend before;
        ModelBackend after;
    };
    const Case cases[] = {
        {ModelBackend::apple, ModelBackend::builtIn},  {ModelBackend::builtIn, ModelBackend::builtIn},
        {ModelBackend::ollama, ModelBackend::builtIn}, {ModelBackend::anthropic, ModelBackend::anthropic},
        {ModelBackend::openai, ModelBackend::openai},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.before).toStdString());
        FakeParts parts;
        parts.backend = c.before;
        // The embedding package is in place, so no terms are asked; the
        // speech download already running is not started again.
        parts.statuses = {{embedding().id, Status::installed()}, {speech().id, Status::downloading(5, 10)}};
        ModelStepModel model(parts.services());
        model.downloadAll();
        EXPECT_FALSE(model.termsShown());
        EXPECT_EQ(parts.downloads, QStringList{chat().id});
        EXPECT_EQ(parts.backend, c.after);
        EXPECT_FALSE(parts.semanticSearch) << "search by meaning is switched on only for a missing embedding package";
    }
}

TEST(ModelStepModelTest, DownloadAllAsksForTheTermsOnceBeforeAnyDownloadAndCancelStartsNothing)
{
    FakeParts parts;
    parts.backend = ModelBackend::ollama;
    parts.statuses = {{speech().id, Status::failed(u"The connection was lost."_s)}};
    ModelStepModel model(parts.services());
    QSignalSpy changed(&model, &ModelStepModel::changed);

    model.downloadAll();
    EXPECT_TRUE(model.termsShown());
    EXPECT_EQ(model.license(), embedding().license);
    EXPECT_EQ(model.terms(), embedding().agreement.value());
    EXPECT_GE(changed.count(), 1);
    model.cancelTerms();
    EXPECT_FALSE(model.termsShown());
    EXPECT_TRUE(parts.downloads.isEmpty());
    EXPECT_FALSE(parts.semanticSearch);
    EXPECT_EQ(parts.backend, ModelBackend::ollama) << "Cancel changes nothing";

    model.downloadAll();
    EXPECT_TRUE(parts.downloads.isEmpty()) << "nothing starts before the answer";
    model.agreeTerms();
    EXPECT_FALSE(model.termsShown());
    EXPECT_EQ(parts.downloads, (QStringList{chat().id, speech().id, embedding().id})) << "a failed one starts again";
    EXPECT_EQ(parts.semanticSearch, true);
    EXPECT_EQ(parts.backend, ModelBackend::builtIn);

    model.agreeTerms();
    EXPECT_EQ(parts.downloads.size(), 3) << "an answer without a question starts nothing";
}

TEST(ModelStepModelTest, DownloadSwitchesSemanticSearchOnAndRetryDoesNot)
{
    {
        FakeParts parts;
        ModelStepModel model(parts.services());
        model.embedding()->download();
        EXPECT_TRUE(model.termsShown());
        EXPECT_FALSE(parts.semanticSearch) << "not before the terms were agreed to";
        model.agreeTerms();
        EXPECT_EQ(parts.semanticSearch, true);
        EXPECT_EQ(parts.downloads, QStringList{embedding().id});
    }
    {
        FakeParts parts;
        parts.statuses = {{embedding().id, Status::failed(u"The file did not match."_s)}};
        ModelStepModel model(parts.services());
        ASSERT_EQ(model.embedding()->control(), Control::Retry);
        EXPECT_EQ(model.embedding()->failure(), u"The file did not match."_s);
        model.embedding()->retry();
        EXPECT_TRUE(model.termsShown()) << "the terms are asked for every download";
        model.readTerms();
        EXPECT_EQ(parts.licensesOpened, QStringList{embedding().licenseID});
        EXPECT_TRUE(parts.downloads.isEmpty()) << "reading the terms is no agreement";
        model.embedding()->retry();
        model.agreeTerms();
        EXPECT_EQ(parts.downloads, QStringList{embedding().id});
        EXPECT_FALSE(parts.semanticSearch);
    }
    {
        FakeParts parts;
        parts.backend = ModelBackend::openai;
        ModelStepModel model(parts.services());
        model.chat()->download();
        EXPECT_FALSE(model.termsShown()) << "a package without terms starts at once";
        EXPECT_EQ(parts.backend, ModelBackend::builtIn);
        EXPECT_EQ(parts.downloads, QStringList{chat().id});
    }
}

TEST(ModelStepModelTest, EachStatusShowsItsControlAndFollowsTheStore)
{
    FakeParts parts;
    parts.backend = ModelBackend::ollama;
    ModelStepModel model(parts.services());
    ModelStepPackage& row = *model.chat();
    QSignalSpy changed(&row, &ModelStepPackage::changed);

    struct Case {
        const char* name;
        Status status;
        Control control;
        double received;
        double total;
    };
    const Case cases[] = {
        {"downloading", Status::downloading(250, 1000), Control::Progress, 250, 1000},
        {"a total of zero draws against one", Status::downloading(300, 0), Control::Progress, 300, 1},
        {"verifying", Status::verifying(), Control::Checking, 0, 1},
        {"installed while another back end answers", Status::installed(), Control::Use, 0, 1},
        {"failed", Status::failed(u"No space left."_s), Control::Retry, 0, 1},
        {"cancelled: back to Download", Status::notInstalled(), Control::Download, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parts.statuses[chat().id] = c.status;
        const int before = changed.count();
        model.statusesChanged();
        EXPECT_EQ(changed.count(), before + 1);
        EXPECT_EQ(row.control(), c.control);
        EXPECT_EQ(row.received(), c.received);
        EXPECT_EQ(row.total(), c.total);
    }
    model.statusesChanged();
    EXPECT_EQ(changed.count(), int(std::size(cases))) << "no news without a change";

    parts.statuses[chat().id] = Status::installed();
    model.statusesChanged();
    EXPECT_FALSE(model.builtInSelected());
    row.use();
    EXPECT_EQ(parts.backend, ModelBackend::builtIn);
    EXPECT_EQ(row.control(), Control::Ready);
    EXPECT_TRUE(model.builtInSelected());

    parts.statuses[chat().id] = Status::downloading(1, 2);
    model.statusesChanged();
    row.cancel();
    EXPECT_EQ(parts.cancels, QStringList{chat().id});
}

TEST(ModelStepModelTest, RowTapsAndSetUpChooseTheBackEnd)
{
    FakeParts parts;
    parts.backend = ModelBackend::ollama;
    ModelStepModel model(parts.services());
    EXPECT_FALSE(model.builtInSelected());
    EXPECT_FALSE(model.ownKeySelected()) << "with ollama no row is focused";

    model.selectBuiltIn();
    EXPECT_EQ(parts.backend, ModelBackend::builtIn) << "chosen even before its file is here";
    EXPECT_TRUE(model.builtInSelected());
    EXPECT_EQ(model.chat()->control(), Control::Download);

    model.setUp();
    EXPECT_EQ(parts.backend, ModelBackend::anthropic);
    EXPECT_EQ(parts.settingsOpened, 1);
    model.settingsChanged();
    EXPECT_TRUE(model.ownKeySelected());
}

TEST(ModelStepModelTest, DetailsNameTheCataloguesPackagesAndSizes)
{
    FakeParts parts;
    ModelStepModel model(parts.services());
    EXPECT_EQ(model.chat()->detail(), u"Qwen3 1.7B inside the app, fully offline. 1.11 GB, once."_s);
    EXPECT_EQ(model.speech()->detail(),
              u"Whisper large-v3-turbo, 99 languages, even when a meeting switches language. 574 MB, once. "
              "Without it, meetings are not transcribed on this computer."_s);
    EXPECT_EQ(model.embedding()->detail(), u"EmbeddingGemma 300M, 100+ languages. 333.6 MB, once. Gemma Terms of Use apply."_s);
}

TEST(MeetingsStepModelTest, TheNoteFollowsTheSpeechPackage)
{
    bool installed = false;
    Status status;
    MeetingsStepModel::Services services;
    services.speechModelInstalled = [&] { return installed; };
    services.status = [&](const ModelPackage& package) {
        return package.kind == ModelPackage::Kind::speech ? status : Status::installed();
    };
    MeetingsStepModel model(services);
    QSignalSpy changed(&model, &MeetingsStepModel::changed);

    struct Case {
        const char* name;
        bool installed;
        Status status;
        const QString& note;
    };
    const Case cases[] = {
        {"nothing", false, Status::notInstalled(), MeetingsStepModel::kNoteWithoutModel},
        {"downloading", false, Status::downloading(1, 10), MeetingsStepModel::kNoteWithModel},
        {"failed", false, Status::failed(u"x"_s), MeetingsStepModel::kNoteWithoutModel},
        {"verifying", false, Status::verifying(), MeetingsStepModel::kNoteWithModel},
        {"installed", true, Status::installed(), MeetingsStepModel::kNoteWithModel},
    };
    int notes = 0;
    QString last = model.note();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installed = c.installed;
        status = c.status;
        model.refresh();
        EXPECT_EQ(model.note(), c.note);
        if (c.note != last)
            ++notes;
        last = c.note;
    }
    EXPECT_EQ(changed.count(), notes) << "told of each change of the note, and only then";
    EXPECT_EQ(MeetingsStepModel::kNoteWithoutModel,
              u"Without the Meeting transcription model (previous step), meetings are not transcribed on this computer."_s);
}

TEST(MeetingsStepModelTest, TheSwitchesWriteThroughToTheSettings)
{
    std::map<MeetingsStepModel::Switch, bool> stored{{MeetingsStepModel::Switch::keepMeetingAudio, true}};
    MeetingsStepModel::Services services;
    services.value = [&](MeetingsStepModel::Switch which) { return stored[which]; };
    services.setValue = [&](MeetingsStepModel::Switch which, bool on) { stored[which] = on; };
    MeetingsStepModel model(services);
    EXPECT_TRUE(model.keepMeetingAudio()) << "the stored value as it is";
    EXPECT_FALSE(model.ambientAudio());

    QSignalSpy changed(&model, &MeetingsStepModel::changed);
    model.setAmbientAudio(true);
    model.setKeepMeetingAudio(false);
    EXPECT_TRUE(stored[MeetingsStepModel::Switch::ambientAudio]);
    EXPECT_FALSE(stored[MeetingsStepModel::Switch::keepMeetingAudio]);
    EXPECT_EQ(changed.count(), 2);

    stored[MeetingsStepModel::Switch::meetingDetection] = true; // changed in the settings window
    model.refresh();
    EXPECT_TRUE(model.meetingDetection());
    EXPECT_EQ(changed.count(), 3);
}

struct FakeDesktop {
    std::map<QString, QString> shortcuts{{u"search"_s, u"Alt+Shift+Space"_s}, {u"rewind"_s, u"Alt+Shift+R"_s}};
    bool granted = false;
    bool recording = false;
    bool loginEnabled = false;
    // What the desktop does with a change: nothing is a refusal.
    bool allows = true;
    bool tray = true;

    ReadyStepModel::Services services()
    {
        ReadyStepModel::Services s;
        s.shortcut = [this](const QString& name) { return shortcuts.count(name) ? shortcuts[name] : QString(); };
        s.screenRecordingGranted = [this] { return granted; };
        s.isRecordingEnabled = [this] { return recording; };
        s.setRecordingEnabled = [this](bool on) { recording = on; };
        s.loginItemEnabled = [this] { return loginEnabled; };
        s.setLoginItemEnabled = [this](bool on) -> std::optional<QString> {
            if (!allows)
                return u"Your desktop did not allow the change."_s;
            loginEnabled = on;
            return std::nullopt;
        };
        s.trayAvailable = [this] { return tray; };
        return s;
    }
};

TEST(ReadyStepModelTest, ShortcutsShowTheirCapsOrNotSet)
{
    FakeDesktop desktop;
    ReadyStepModel model(desktop.services());
    const QVariantMap keys = model.shortcutKeys();
    EXPECT_EQ(keys.value(u"search"_s).toStringList(), (QStringList{u"Alt"_s, u"Shift"_s, u"Space"_s}));
    EXPECT_EQ(keys.value(u"rewind"_s).toStringList(), (QStringList{u"Alt"_s, u"Shift"_s, u"R"_s}));
    EXPECT_TRUE(keys.value(u"remember"_s).toStringList().isEmpty()) << "a removed shortcut reads \"Not set\"";

    QSignalSpy changed(&model, &ReadyStepModel::changed);
    desktop.shortcuts[u"remember"_s] = u"Ctrl+F5"_s;
    model.refresh();
    EXPECT_EQ(model.shortcutKeys().value(u"remember"_s).toStringList(), (QStringList{u"Ctrl"_s, u"F5"_s}));
    EXPECT_EQ(changed.count(), 1);
}

TEST(ReadyStepModelTest, TheRecordingSwitchWorksWithoutThePermissionAndItsDetailFollowsIt)
{
    FakeDesktop desktop;
    ReadyStepModel model(desktop.services());
    EXPECT_EQ(model.recordingDetail(), u"Needs screen access first (step 1)."_s);
    model.setRecordingEnabled(true);
    EXPECT_TRUE(desktop.recording);
    EXPECT_TRUE(model.recordingEnabled());

    QSignalSpy changed(&model, &ReadyStepModel::changed);
    desktop.granted = true;
    model.refresh();
    EXPECT_EQ(model.recordingDetail(), u"You can pause from the tray at any time."_s);
    EXPECT_EQ(changed.count(), 1);
}

// Where the desktop has no tray, nothing sends the person to one: the home
// window, brought back by starting Tavrik again, holds the switch and Quit.
TEST(ReadyStepModelTest, WithoutATrayTheTextsNameTheHomeWindow)
{
    FakeDesktop desktop;
    desktop.granted = true;
    {
        ReadyStepModel model(desktop.services());
        EXPECT_EQ(model.subtitle(), ReadyStepModel::kSubtitle);
        EXPECT_EQ(model.recordingDetail(), ReadyStepModel::kRecordingGranted);
    }
    desktop.tray = false;
    ReadyStepModel model(desktop.services());
    for (const QString& text : {model.subtitle(), model.recordingDetail(), model.loginDetail()}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.contains(u"tray"_s) && !text.contains(u"no tray"_s));
    }
    EXPECT_EQ(model.subtitle(), ReadyStepModel::kSubtitleNoTray);
    EXPECT_EQ(model.recordingDetail(), ReadyStepModel::kRecordingGrantedNoTray);
    EXPECT_EQ(model.loginDetail(), ReadyStepModel::kLoginDetailNoTray);
}

TEST(ReadyStepModelTest, ALoginChangeShowsWhatTheDesktopHas)
{
    FakeDesktop desktop;
    desktop.loginEnabled = true;
    ReadyStepModel model(desktop.services());
    EXPECT_TRUE(model.openAtLogin()) << "already a login item";
    EXPECT_EQ(model.loginDetail(), u"Tavrik starts quietly in the tray when you sign in."_s);

    model.setOpenAtLogin(false);
    EXPECT_FALSE(model.openAtLogin());

    desktop.allows = false;
    model.setOpenAtLogin(true);
    EXPECT_FALSE(model.openAtLogin()) << "a refused change moves the switch back";
    EXPECT_EQ(model.loginDetail(), u"Your desktop did not allow the change."_s);

    desktop.allows = true;
    model.setOpenAtLogin(true);
    EXPECT_TRUE(model.openAtLogin());
    EXPECT_EQ(model.loginDetail(), ReadyStepModel::kLoginDetail) << "a success clears the refusal";
}

} // namespace
} // namespace tavrik
