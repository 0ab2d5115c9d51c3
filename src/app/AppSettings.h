#pragma once

#include "models/ModelBackend.h"
#include "platform/desktop/GlobalHotkeys.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>

namespace tavrik {

// The size of remembered frames.
enum class PreviewQuality { standard, high };
QString rawValue(PreviewQuality quality);
std::optional<PreviewQuality> previewQualityFromRaw(const QString& raw);

// The stored form of a global shortcut's combination: the modifiers in the
// order Ctrl, Alt, Shift, Meta, then the key ("Alt+Shift+Space", "Ctrl+F5"),
// joined by "+". Keys are letters, digits, printable ASCII signs but "+", F1
// to F35 and a few named keys, spelled as Qt's portable key text spells them.
// Empty for a key without such a name.
QString rawValue(const KeyCombination& combination);
std::optional<KeyCombination> keyCombinationFromRaw(const QString& raw);

// Every user setting, over a QSettings INI store under the user's config
// folder (one key per setting, named as the setting). Each setting is read
// once at creation with a fixed default, so a missing or malformed value never
// stops anything; every assignment writes its key at once (also an equal
// value) and signals `changed` only when the value differs. Lists and the
// per-app map are stored as JSON text, which the INI format keeps exactly.
//
// The object does not watch the file: a value written by other means is seen
// at the next start. Main thread only.
class AppSettings : public QObject {
    Q_OBJECT
public:
    enum class Key {
        isRecordingEnabled,
        didCompleteOnboarding,
        excludedBundleIDs,
        retentionDays,
        accessibilityDisabledBrowserBundleIDs,
        previewQuality,
        captureAllDisplays,
        retentionDaysByApp,
        rememberClipboard,
        notifications,
        excludedSites,
        keepMeetingAudio,
        learnsAboutUser,
        dailyDigest,
        modelBackend,
        semanticSearch,
        meetingDetection,
        watchTerms,
        summarizeMeetings,
        importFromPhone,
        phoneSync,
        anthropicModel,
        openaiModel,
        ollamaModel,
        ambientAudio,
        keepMeetingStart,
        meetingTemplate,
        indexedFolders,
        excludedTitles,
        notesFolderPath,
        localAPIEnabled,
        aiScreenAccess,
        firstHourNotified,
        firstHourDismissed, // the Life page's first-hour card was hidden for good
        crashReportEndpoint,
        modelDownloadBaseURL,
        shareSiteBase,
        shareUploadHost,
        // the screen recorder's options
        recorderMode,
        recorderMic,
        recorderSystemAudio,
        // the global shortcuts' combinations
        search,
        rewind,
        remember,
        recordScreen,
    };
    Q_ENUM(Key)

    struct MeetingLanguage {
        QString identifier;
        QString displayName;
    };

    static constexpr int kDefaultRetentionDays = 30;
    static constexpr int kStandardPreviewWidth = 2560;

    explicit AppSettings(std::unique_ptr<QSettings> store, QObject* parent = nullptr);
    ~AppSettings() override;

    // INI at $XDG_CONFIG_HOME/Tavrik/Tavrik.ini.
    static std::unique_ptr<QSettings> standardStore();
    // The process's settings over the standard store, created on first use.
    static AppSettings& shared();

    // The names of the global shortcuts, which are their keys.
    static constexpr std::array<Key, 4> kShortcutNames{Key::search, Key::rewind, Key::remember, Key::recordScreen};
    static KeyCombination defaultShortcut(Key name);
    // The shortcut whose name this is ("search", …); nothing for another.
    static std::optional<Key> shortcutNamed(const QString& name);

    static QString keyName(Key key);
    QSettings& store() { return *m_store; }

    bool isRecordingEnabled() const;
    void setIsRecordingEnabled(bool value);
    bool didCompleteOnboarding() const;
    void setDidCompleteOnboarding(bool value);
    QStringList excludedBundleIDs() const;
    void setExcludedBundleIDs(const QStringList& value);
    int retentionDays() const;
    void setRetentionDays(int value);
    QStringList accessibilityDisabledBrowserBundleIDs() const;
    void setAccessibilityDisabledBrowserBundleIDs(const QStringList& value);
    PreviewQuality previewQuality() const;
    void setPreviewQuality(PreviewQuality value);
    bool captureAllDisplays() const;
    void setCaptureAllDisplays(bool value);
    QMap<QString, int> retentionDaysByApp() const;
    void setRetentionDaysByApp(const QMap<QString, int>& value);
    bool rememberClipboard() const;
    void setRememberClipboard(bool value);
    bool notifications() const;
    void setNotifications(bool value);
    QStringList excludedSites() const;
    void setExcludedSites(const QStringList& value);
    bool keepMeetingAudio() const;
    void setKeepMeetingAudio(bool value);
    bool learnsAboutUser() const;
    void setLearnsAboutUser(bool value);
    bool dailyDigest() const;
    void setDailyDigest(bool value);
    ModelBackend modelBackend() const;
    void setModelBackend(ModelBackend value);
    bool semanticSearch() const;
    void setSemanticSearch(bool value);
    bool meetingDetection() const;
    void setMeetingDetection(bool value);
    QStringList watchTerms() const;
    void setWatchTerms(const QStringList& value);
    bool summarizeMeetings() const;
    void setSummarizeMeetings(bool value);
    bool importFromPhone() const;
    void setImportFromPhone(bool value);
    bool phoneSync() const;
    void setPhoneSync(bool value);
    QString anthropicModel() const;
    void setAnthropicModel(const QString& value);
    QString openaiModel() const;
    void setOpenaiModel(const QString& value);
    QString ollamaModel() const;
    void setOllamaModel(const QString& value);
    bool ambientAudio() const;
    void setAmbientAudio(bool value);
    bool keepMeetingStart() const;
    void setKeepMeetingStart(bool value);
    QString meetingTemplate() const;
    void setMeetingTemplate(const QString& value);
    QStringList indexedFolders() const;
    void setIndexedFolders(const QStringList& value);
    QStringList excludedTitles() const;
    void setExcludedTitles(const QStringList& value);
    std::optional<QString> notesFolderPath() const;
    void setNotesFolderPath(const std::optional<QString>& value);
    bool localAPIEnabled() const;
    void setLocalAPIEnabled(bool value);
    bool aiScreenAccess() const;
    void setAiScreenAccess(bool value);
    // True once the first-hour notification was handed to the notifier.
    bool firstHourNotified() const;
    void setFirstHourNotified(bool value);
    bool firstHourDismissed() const;
    void setFirstHourDismissed(bool value);
    // Where crash reports go when the user agrees: an https address whose path
    // is "/api/crash". Empty (the default) offers no report: this build knows
    // no collector of its own.
    QString crashReportEndpoint() const;
    void setCrashReportEndpoint(const QString& value);
    // A mirror of the model files: an https address; a model file is fetched
    // as this plus its file name. Empty: each file's own pinned address.
    QString modelDownloadBaseURL() const;
    void setModelDownloadBaseURL(const QString& value);
    // The sharing service: its site (an https origin) and the host its upload
    // addresses point to. Empty (the default): sharing is not set up, and
    // nothing is ever sent.
    QString shareSiteBase() const;
    void setShareSiteBase(const QString& value);
    QString shareUploadHost() const;
    void setShareUploadHost(const QString& value);
    // What the next screen recording captures: "screen", "window" or "area";
    // anything else stored reads as "screen".
    QString recorderMode() const;
    void setRecorderMode(const QString& value);
    bool recorderMic() const;
    void setRecorderMic(bool value);
    bool recorderSystemAudio() const;
    void setRecorderSystemAudio(bool value);

    // A name's combination: its default until the user records another;
    // nothing once the user removed it (stored as the empty text). A stored
    // value that is not a combination reads as the default.
    std::optional<KeyCombination> shortcut(Key name) const;
    // The combination as the desktop writes it ("Ctrl+Alt+Space"); "" when none.
    QString shortcutText(Key name) const;
    void setShortcut(Key name, const std::optional<KeyCombination>& value);

    // `on` keeps the browser's accessibility reading; off moves it to the end
    // of accessibilityDisabledBrowserBundleIDs.
    void setBrowserAccessibilityDisabled(bool on, const QString& bundleID);

    // "en-US" or "tr-TR", from the user's preferred languages in order.
    static const QList<MeetingLanguage>& supportedMeetingLanguages();
    static QString defaultMeetingLanguage();
    static QString defaultMeetingLanguage(const QStringList& preferredLanguages);

    // The day-started trigger's marker, in the same store; nothing when
    // missing or not a date.
    std::optional<QDateTime> lastDayStartedAt() const;
    void setLastDayStartedAt(const QDateTime& moment);
    // The crash reporter's marker: the newest report offered, or its first
    // check; nothing when missing or not a date.
    std::optional<QDateTime> crashReportsCheckedAt() const;
    void setCrashReportsCheckedAt(const QDateTime& moment);
    // The start of the last day the past-due promise reminder was posted on.
    std::optional<QDateTime> overduePromisesRemindedOn() const;
    void setOverduePromisesRemindedOn(const QDateTime& day);

signals:
    void changed(tavrik::AppSettings::Key key);

private:
    struct Values;

    template <class T>
    void assign(Key key, T Values::*field, const T& value);
    void write(Key key, const QVariant& value);

    std::unique_ptr<QSettings> m_store;
    std::unique_ptr<Values> m_values;
};

} // namespace tavrik
