#include "app/AppSettings.h"

#include "platform/identity/AppIdentity.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

// Each test has its own INI file, written as a person (or an older version)
// might have left it.
class AppSettingsTest : public ::testing::Test {
protected:
    QString path() const { return m_folder.filePath(QStringLiteral("Tavrik.ini")); }

    void writeFile(const QByteArray& text)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    std::unique_ptr<AppSettings> open() { return std::make_unique<AppSettings>(std::make_unique<QSettings>(path(), QSettings::IniFormat)); }

    QVariant storedValue(const QString& key) const { return QSettings(path(), QSettings::IniFormat).value(key); }

    QTemporaryDir m_folder;
};

TEST_F(AppSettingsTest, EmptyStoreReadsEveryDefault)
{
    const auto settings = open();
    EXPECT_FALSE(settings->isRecordingEnabled());
    EXPECT_FALSE(settings->didCompleteOnboarding());
    EXPECT_EQ(settings->excludedBundleIDs(), AppIdentity::defaultExcludedAppIDs());
    EXPECT_FALSE(settings->excludedBundleIDs().isEmpty());
    EXPECT_EQ(settings->retentionDays(), 30);
    EXPECT_TRUE(settings->accessibilityDisabledBrowserBundleIDs().isEmpty());
    EXPECT_EQ(settings->previewQuality(), PreviewQuality::standard);
    EXPECT_FALSE(settings->captureAllDisplays());
    EXPECT_TRUE(settings->retentionDaysByApp().isEmpty());
    EXPECT_TRUE(settings->rememberClipboard());
    EXPECT_TRUE(settings->notifications());
    EXPECT_TRUE(settings->excludedSites().isEmpty());
    EXPECT_TRUE(settings->keepMeetingAudio());
    EXPECT_TRUE(settings->learnsAboutUser());
    EXPECT_TRUE(settings->dailyDigest());
    EXPECT_EQ(settings->modelBackend(), ModelBackend::builtIn);
    EXPECT_TRUE(settings->semanticSearch());
    EXPECT_TRUE(settings->meetingDetection());
    EXPECT_TRUE(settings->watchTerms().isEmpty());
    EXPECT_TRUE(settings->summarizeMeetings());
    EXPECT_TRUE(settings->importFromPhone());
    EXPECT_FALSE(settings->phoneSync());
    EXPECT_EQ(settings->anthropicModel(), u"claude-sonnet-5");
    EXPECT_EQ(settings->openaiModel(), u"gpt-5");
    EXPECT_EQ(settings->ollamaModel(), u"llama3.2");
    EXPECT_TRUE(settings->crashReportEndpoint().isEmpty());
    EXPECT_TRUE(settings->modelDownloadBaseURL().isEmpty()) << "each model file's own address";
    EXPECT_FALSE(settings->ambientAudio());
    EXPECT_FALSE(settings->keepMeetingStart());
    EXPECT_EQ(settings->meetingTemplate(), u"general");
    EXPECT_TRUE(settings->indexedFolders().isEmpty());
    EXPECT_TRUE(settings->excludedTitles().isEmpty());
    EXPECT_FALSE(settings->notesFolderPath().has_value());
    EXPECT_FALSE(settings->localAPIEnabled());
    EXPECT_FALSE(settings->aiScreenAccess());
    EXPECT_FALSE(settings->firstHourNotified());
    EXPECT_EQ(settings->recorderMode(), u"screen");
    EXPECT_TRUE(settings->recorderMic());
    EXPECT_TRUE(settings->recorderSystemAudio());
}

TEST_F(AppSettingsTest, MalformedValuesReadAsDefaults)
{
    writeFile("[General]\n"
              "isRecordingEnabled=yes\n" // not a Boolean: the default, off
              "notifications=0\n" // not a Boolean: the default, on
              "captureAllDisplays=1\n" // the store's own reading: on
              "phoneSync=maybe\n" // the store's own reading: off
              "retentionDays=14\n" // only 7, 30 or 90
              "excludedBundleIDs=\"[\\\"a\\\", 3]\"\n" // a list with a number in it
              "watchTerms=not json\n"
              "retentionDaysByApp=\"{\\\"org.gnome.Terminal\\\": 7, \\\"firefox\\\": 1.5}\"\n"
              "previewQuality=High\n" // the raw value is lower case
              "modelBackend=gemini\n"
              "recorderMode=Window\n" // the raw value is lower case
              "recorderMic=0\n" // not a Boolean: the default, on
              "recorderSystemAudio=off\n"
              "anthropicModel=42\n"); // a number is read as its text
    const auto settings = open();
    EXPECT_FALSE(settings->isRecordingEnabled());
    EXPECT_TRUE(settings->notifications());
    EXPECT_TRUE(settings->captureAllDisplays());
    EXPECT_FALSE(settings->phoneSync());
    EXPECT_EQ(settings->retentionDays(), 30);
    EXPECT_EQ(settings->excludedBundleIDs(), AppIdentity::defaultExcludedAppIDs());
    EXPECT_TRUE(settings->watchTerms().isEmpty());
    EXPECT_TRUE(settings->retentionDaysByApp().isEmpty());
    EXPECT_EQ(settings->previewQuality(), PreviewQuality::standard);
    EXPECT_EQ(settings->modelBackend(), ModelBackend::builtIn);
    EXPECT_EQ(settings->anthropicModel(), u"42");
    EXPECT_EQ(settings->recorderMode(), u"screen");
    EXPECT_TRUE(settings->recorderMic());
    EXPECT_TRUE(settings->recorderSystemAudio());
}

// The system model is kept for those who chose it, though nothing here
// answers with it: only a missing or unknown value falls back.
TEST_F(AppSettingsTest, AStoredSystemModelChoiceStays)
{
    writeFile("[General]\nmodelBackend=apple\n");
    EXPECT_EQ(open()->modelBackend(), ModelBackend::apple);
}

TEST_F(AppSettingsTest, WrittenValuesReadBackAtTheNextStart)
{
    {
        const auto settings = open();
        settings->setIsRecordingEnabled(true);
        settings->setExcludedBundleIDs({QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("a, \"b\"")});
        settings->setRetentionDaysByApp({{QStringLiteral("firefox"), 7}});
        settings->setPreviewQuality(PreviewQuality::high);
        settings->setModelBackend(ModelBackend::ollama);
        settings->setRetentionDays(90);
        settings->setNotesFolderPath(QStringLiteral("/home/me/Notes"));
        settings->setRecorderMode(QStringLiteral("area"));
        settings->setRecorderMic(false);
    }
    const auto settings = open();
    EXPECT_TRUE(settings->isRecordingEnabled());
    EXPECT_EQ(settings->excludedBundleIDs(), (QStringList{QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("a, \"b\"")}));
    EXPECT_EQ(settings->retentionDaysByApp(), (QMap<QString, int>{{QStringLiteral("firefox"), 7}}));
    EXPECT_EQ(settings->previewQuality(), PreviewQuality::high);
    EXPECT_EQ(settings->modelBackend(), ModelBackend::ollama);
    EXPECT_EQ(settings->retentionDays(), 90);
    EXPECT_EQ(settings->notesFolderPath(), QStringLiteral("/home/me/Notes"));
    EXPECT_EQ(settings->recorderMode(), u"area");
    EXPECT_FALSE(settings->recorderMic());
    EXPECT_TRUE(settings->recorderSystemAudio());
}

// Older versions offered an address of their own as the default, which
// served no files; a file that holds it downloads from each file's own address.
TEST_F(AppSettingsTest, OnlyAMirrorTheUserSetReplacesTheModelFilesOwnAddresses)
{
    const struct {
        const char* stored;
        const char* read;
    } cases[] = {
        {"https://tavrik.app/models/v1/", ""},
        {"", ""},
        {"https://mirror.example.org/models/", "https://mirror.example.org/models/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeFile(QByteArray("[General]\nmodelDownloadBaseURL=") + c.stored + "\n");
        EXPECT_EQ(open()->modelDownloadBaseURL(), QLatin1StringView(c.read));
    }
}

TEST_F(AppSettingsTest, AssignmentWritesAlwaysAndNotifiesOnlyOnChange)
{
    const auto settings = open();
    QList<AppSettings::Key> changed;
    QObject::connect(settings.get(), &AppSettings::changed, [&](AppSettings::Key key) { changed << key; });

    settings->setNotifications(true); // the value it already has
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(storedValue(QStringLiteral("notifications")).toString(), u"true");

    settings->setNotifications(false);
    EXPECT_EQ(changed, QList<AppSettings::Key>{AppSettings::Key::notifications});
    EXPECT_EQ(storedValue(QStringLiteral("notifications")).toString(), u"false");

    // No validation on assignment; the read rule applies at the next start.
    settings->setRetentionDays(14);
    EXPECT_EQ(settings->retentionDays(), 14);
    EXPECT_EQ(storedValue(QStringLiteral("retentionDays")).toInt(), 14);
    EXPECT_EQ(open()->retentionDays(), 30);

    settings->setNotesFolderPath(QStringLiteral("/tmp/notes"));
    settings->setNotesFolderPath(std::nullopt);
    EXPECT_FALSE(QSettings(path(), QSettings::IniFormat).contains(QStringLiteral("notesFolderPath")));
    EXPECT_FALSE(open()->notesFolderPath().has_value());
}

TEST_F(AppSettingsTest, BrowserSwitchKeepsOneEntryAtTheEnd)
{
    const auto settings = open();
    settings->setAccessibilityDisabledBrowserBundleIDs({QStringLiteral("firefox"), QStringLiteral("chromium")});
    settings->setBrowserAccessibilityDisabled(false, QStringLiteral("firefox"));
    settings->setBrowserAccessibilityDisabled(false, QStringLiteral("firefox"));
    EXPECT_EQ(settings->accessibilityDisabledBrowserBundleIDs(), (QStringList{QStringLiteral("chromium"), QStringLiteral("firefox")}));
    settings->setBrowserAccessibilityDisabled(true, QStringLiteral("chromium"));
    EXPECT_EQ(settings->accessibilityDisabledBrowserBundleIDs(), QStringList{QStringLiteral("firefox")});
}

TEST(AppSettingsLanguageTest, FirstPreferredSupportedLanguageWins)
{
    const struct {
        QStringList preferred;
        const char* expected;
    } cases[] = {
        {{QStringLiteral("tr-TR"), QStringLiteral("en-US")}, "tr-TR"},
        {{QStringLiteral("en-GB"), QStringLiteral("tr-TR")}, "en-US"},
        {{QStringLiteral("tr-DE")}, "tr-TR"},
        {{QStringLiteral("de-DE")}, "en-US"},
        {{}, "en-US"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferred.join(u',').toStdString());
        EXPECT_EQ(AppSettings::defaultMeetingLanguage(c.preferred), QLatin1StringView(c.expected));
    }
}

// ---- Global shortcuts' combinations ------------------------------------------

constexpr Qt::KeyboardModifiers kAltShift = Qt::AltModifier | Qt::ShiftModifier;

TEST_F(AppSettingsTest, ShortcutsHaveTheirNamesAndDefaultsAndAreNotWrittenUntilRecorded)
{
    using Key = AppSettings::Key;
    const struct {
        Key name;
        const char* key;
        KeyCombination combination;
        const char* stored;
    } cases[] = {
        {Key::search, "search", {Qt::Key_Space, kAltShift}, "Alt+Shift+Space"},
        {Key::rewind, "rewind", {Qt::Key_R, kAltShift}, "Alt+Shift+R"},
        {Key::remember, "remember", {Qt::Key_M, kAltShift}, "Alt+Shift+M"},
        {Key::recordScreen, "recordScreen", {Qt::Key_5, kAltShift}, "Alt+Shift+5"},
    };
    ASSERT_EQ(std::size(cases), AppSettings::kShortcutNames.size());
    const auto settings = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(AppSettings::keyName(c.name), QLatin1StringView(c.key));
        EXPECT_EQ(AppSettings::defaultShortcut(c.name), c.combination);
        EXPECT_EQ(rawValue(c.combination), QLatin1StringView(c.stored));
        EXPECT_EQ(settings->shortcut(c.name), c.combination);
        EXPECT_FALSE(storedValue(QLatin1StringView(c.key)).isValid());
    }
}

TEST_F(AppSettingsTest, RecordedAndRemovedShortcutsSurviveARestart)
{
    const struct {
        KeyCombination combination;
        const char* stored;
    } cases[] = {
        {{Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier}, "Ctrl+Alt+Shift+Meta+F12"},
        {{Qt::Key_Slash, Qt::ControlModifier}, "Ctrl+/"},
        {{Qt::Key_Comma, Qt::ControlModifier | Qt::AltModifier}, "Ctrl+Alt+,"},
        {{Qt::Key_PageDown, Qt::MetaModifier}, "Meta+PgDown"},
        {{Qt::Key_Z, Qt::ShiftModifier}, "Shift+Z"},
        {{Qt::Key_F5, {}}, "F5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        QList<AppSettings::Key> changed;
        {
            const auto settings = open();
            QObject::connect(settings.get(), &AppSettings::changed, [&](AppSettings::Key key) { changed << key; });
            settings->setShortcut(AppSettings::Key::rewind, c.combination);
            settings->setShortcut(AppSettings::Key::rewind, c.combination);
        }
        EXPECT_EQ(changed, QList<AppSettings::Key>{AppSettings::Key::rewind});
        EXPECT_EQ(storedValue(QStringLiteral("rewind")), QString::fromLatin1(c.stored));
        EXPECT_EQ(keyCombinationFromRaw(QString::fromLatin1(c.stored)), c.combination);
        EXPECT_EQ(open()->shortcut(AppSettings::Key::rewind), c.combination);
    }

    // Removed: stored as the empty text, which is not the default.
    open()->setShortcut(AppSettings::Key::remember, std::nullopt);
    EXPECT_EQ(storedValue(QStringLiteral("remember")), QString());
    const auto settings = open();
    EXPECT_EQ(settings->shortcut(AppSettings::Key::remember), std::nullopt);
    EXPECT_EQ(settings->shortcut(AppSettings::Key::search), AppSettings::defaultShortcut(AppSettings::Key::search));
}

TEST_F(AppSettingsTest, MalformedShortcutsReadAsTheirDefault)
{
    for (const char* stored : {"Alt+Shift", "Shift+Alt+R", "alt+shift+r", "Alt+Shift+r", "Alt+Alt+R", "Hyper+R", "Alt+Shift+F36",
                               "Alt+Shift+F05", "+R", "Alt++", "Alt+Shift+Spacebar", "Alt+Shift+Space+R", "Alt+Shift+Space, R", "12"}) {
        SCOPED_TRACE(stored);
        writeFile(QByteArray("[General]\nsearch=") + stored + "\n");
        EXPECT_EQ(open()->shortcut(AppSettings::Key::search), AppSettings::defaultShortcut(AppSettings::Key::search));
    }
}

} // namespace
} // namespace tavrik
