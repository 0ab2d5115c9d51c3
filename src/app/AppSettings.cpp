#include "app/AppSettings.h"

#include "common/MainThread.h"
#include "platform/identity/AppIdentity.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLocale>
#include <QMetaEnum>

#include <map>

namespace tavrik {

QString rawValue(PreviewQuality quality)
{
    return quality == PreviewQuality::high ? QStringLiteral("high") : QStringLiteral("standard");
}

std::optional<PreviewQuality> previewQualityFromRaw(const QString& raw)
{
    if (raw == u"standard")
        return PreviewQuality::standard;
    if (raw == u"high")
        return PreviewQuality::high;
    return std::nullopt;
}

namespace {

constexpr QLatin1StringView kFormerModelDownloadBaseURL("https://tavrik.app/models/v1/");

// The modifiers in their stored order, and the keys named by more than their
// character.
const std::array<std::pair<Qt::KeyboardModifier, QLatin1StringView>, 4> kModifierNames{{
    {Qt::ControlModifier, QLatin1StringView("Ctrl")},
    {Qt::AltModifier, QLatin1StringView("Alt")},
    {Qt::ShiftModifier, QLatin1StringView("Shift")},
    {Qt::MetaModifier, QLatin1StringView("Meta")},
}};
const std::array<std::pair<Qt::Key, QLatin1StringView>, 18> kKeyNames{{
    {Qt::Key_Space, QLatin1StringView("Space")},
    {Qt::Key_Tab, QLatin1StringView("Tab")},
    {Qt::Key_Escape, QLatin1StringView("Esc")},
    {Qt::Key_Backspace, QLatin1StringView("Backspace")},
    {Qt::Key_Return, QLatin1StringView("Return")},
    {Qt::Key_Enter, QLatin1StringView("Enter")},
    {Qt::Key_Insert, QLatin1StringView("Ins")},
    {Qt::Key_Delete, QLatin1StringView("Del")},
    {Qt::Key_Pause, QLatin1StringView("Pause")},
    {Qt::Key_Print, QLatin1StringView("Print")},
    {Qt::Key_Home, QLatin1StringView("Home")},
    {Qt::Key_End, QLatin1StringView("End")},
    {Qt::Key_Left, QLatin1StringView("Left")},
    {Qt::Key_Up, QLatin1StringView("Up")},
    {Qt::Key_Right, QLatin1StringView("Right")},
    {Qt::Key_Down, QLatin1StringView("Down")},
    {Qt::Key_PageUp, QLatin1StringView("PgUp")},
    {Qt::Key_PageDown, QLatin1StringView("PgDown")},
}};

QString keyText(Qt::Key key)
{
    // Qt's key codes of the ASCII signs, digits and upper-case letters are
    // their characters.
    if (key > Qt::Key_Space && key <= Qt::Key_AsciiTilde && key != Qt::Key_Plus)
        return QString(QChar(key));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    for (const auto& [named, text] : kKeyNames) {
        if (named == key)
            return text;
    }
    return QString();
}

std::optional<Qt::Key> keyFromText(QStringView text)
{
    if (text.size() == 1 && text[0] > u' ' && text[0] <= u'~' && text[0] != u'+' && !text[0].isLower())
        return Qt::Key(text[0].unicode());
    if (text.size() >= 2 && text[0] == u'F' && text[1] != u'0') {
        bool ok = false;
        const int number = text.mid(1).toInt(&ok);
        if (ok && number >= 1 && number <= 35)
            return Qt::Key(Qt::Key_F1 + number - 1);
    }
    for (const auto& [key, name] : kKeyNames) {
        if (text == name)
            return key;
    }
    return std::nullopt;
}

// INI keeps every value as text; these are the read rules over that text.

// The stored value if it is a Boolean, otherwise the default.
bool readBoolObject(const QVariant& stored, bool fallback)
{
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    const QString text = stored.toString();
    if (stored.typeId() == QMetaType::QString && text == u"true")
        return true;
    if (stored.typeId() == QMetaType::QString && text == u"false")
        return false;
    return fallback;
}

// The store's own Boolean reading: false when nothing (or nothing Boolean) is
// stored, true for "true", "yes" or a non-zero number.
bool readBoolStore(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    if (stored.typeId() != QMetaType::QString)
        return false;
    const QString text = stored.toString().trimmed().toLower();
    if (text == u"true" || text == u"yes")
        return true;
    bool number = false;
    const qlonglong value = text.toLongLong(&number);
    return number && value != 0;
}

std::optional<QStringList> parseStrings(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        strings << value.toString();
    }
    return strings;
}

QStringList readStrings(const QVariant& stored, const QStringList& fallback)
{
    return parseStrings(stored).value_or(fallback);
}

QString readString(const QVariant& stored, const QString& fallback)
{
    if (stored.typeId() == QMetaType::QString)
        return stored.toString();
    if (stored.canConvert<qlonglong>() && !stored.isNull() && stored.typeId() != QMetaType::QStringList)
        return stored.toString();
    return fallback;
}

QString readRecorderMode(const QVariant& stored)
{
    const QString text = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    if (text == u"window" || text == u"area")
        return text;
    return QStringLiteral("screen");
}

int readRetentionDays(const QVariant& stored)
{
    bool ok = false;
    const int days = stored.toString().trimmed().toInt(&ok);
    if (ok && (days == 7 || days == 30 || days == 90))
        return days;
    return AppSettings::kDefaultRetentionDays;
}

QMap<QString, int> readDaysByApp(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QString)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    QMap<QString, int> days;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const double number = it.value().toDouble();
        if (!it.value().isDouble() || number != double(qint64(number)) || number < INT_MIN || number > INT_MAX)
            return {};
        days.insert(it.key(), int(number));
    }
    return days;
}

QString jsonText(const QStringList& strings)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(strings)).toJson(QJsonDocument::Compact));
}

QString jsonText(const QMap<QString, int>& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QVariant encode(bool value)
{
    return value;
}
QVariant encode(int value)
{
    return value;
}
QVariant encode(const QString& value)
{
    return value;
}
QVariant encode(const QStringList& value)
{
    return jsonText(value);
}
QVariant encode(const QMap<QString, int>& value)
{
    return jsonText(value);
}
QVariant encode(PreviewQuality value)
{
    return rawValue(value);
}
QVariant encode(ModelBackend value)
{
    return rawValue(value);
}
QVariant encode(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

QString rawValue(const KeyCombination& combination)
{
    const QString key = keyText(combination.key);
    if (key.isEmpty())
        return QString();
    QStringList parts;
    for (const auto& [modifier, name] : kModifierNames) {
        if (combination.modifiers & modifier)
            parts << name;
    }
    parts << key;
    return parts.join(u'+');
}

std::optional<KeyCombination> keyCombinationFromRaw(const QString& raw)
{
    const QList<QStringView> parts = QStringView(raw).split(u'+');
    const std::optional<Qt::Key> key = keyFromText(parts.last());
    if (!key)
        return std::nullopt;
    KeyCombination combination{*key, {}};
    std::size_t next = 0; // each modifier once, in the stored order
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        while (next < kModifierNames.size() && parts[i] != kModifierNames[next].second)
            ++next;
        if (next == kModifierNames.size())
            return std::nullopt;
        combination.modifiers |= kModifierNames[next++].first;
    }
    return combination;
}

KeyCombination AppSettings::defaultShortcut(Key name)
{
    const Qt::KeyboardModifiers altShift = Qt::AltModifier | Qt::ShiftModifier;
    switch (name) {
    case Key::search:
        return {Qt::Key_Space, altShift};
    case Key::rewind:
        return {Qt::Key_R, altShift};
    case Key::remember:
        return {Qt::Key_M, altShift};
    case Key::recordScreen:
        return {Qt::Key_5, altShift};
    default:
        Q_ASSERT_X(false, "AppSettings::defaultShortcut", "not a shortcut's name");
        return {};
    }
}

using DaysByApp = QMap<QString, int>;

struct AppSettings::Values {
    bool isRecordingEnabled = false;
    bool didCompleteOnboarding = false;
    QStringList excludedBundleIDs;
    int retentionDays = kDefaultRetentionDays;
    QStringList accessibilityDisabledBrowserBundleIDs;
    PreviewQuality previewQuality = PreviewQuality::standard;
    bool captureAllDisplays = false;
    QMap<QString, int> retentionDaysByApp;
    bool rememberClipboard = true;
    bool notifications = true;
    QStringList excludedSites;
    bool keepMeetingAudio = true;
    bool learnsAboutUser = true;
    bool dailyDigest = true;
    // A fresh install answers with the built-in engine; a stored `apple`
    // stays, though this system has no model of its own.
    ModelBackend modelBackend = ModelBackend::builtIn;
    bool semanticSearch = true;
    bool meetingDetection = true;
    QStringList watchTerms;
    bool summarizeMeetings = true;
    bool importFromPhone = true;
    bool phoneSync = false;
    QString anthropicModel;
    QString openaiModel;
    QString ollamaModel;
    bool ambientAudio = false;
    bool keepMeetingStart = false;
    QString meetingTemplate;
    QStringList indexedFolders;
    QStringList excludedTitles;
    std::optional<QString> notesFolderPath;
    bool localAPIEnabled = false;
    bool aiScreenAccess = false;
    bool firstHourNotified = false;
    bool firstHourDismissed = false;
    QString crashReportEndpoint;
    QString modelDownloadBaseURL;
    QString shareSiteBase;
    QString shareUploadHost;
    QString recorderMode;
    bool recorderMic = true;
    bool recorderSystemAudio = true;
    std::map<Key, std::optional<KeyCombination>> shortcuts;
};

std::optional<AppSettings::Key> AppSettings::shortcutNamed(const QString& name)
{
    for (const Key key : kShortcutNames) {
        if (keyName(key) == name)
            return key;
    }
    return std::nullopt;
}

QString AppSettings::keyName(Key key)
{
    return QString::fromLatin1(QMetaEnum::fromType<Key>().valueToKey(int(key)));
}

AppSettings::AppSettings(std::unique_ptr<QSettings> store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_values(std::make_unique<Values>())
{
    const auto stored = [this](Key key) { return m_store->value(keyName(key)); };
    Values& v = *m_values;
    v.isRecordingEnabled = readBoolObject(stored(Key::isRecordingEnabled), false);
    v.didCompleteOnboarding = readBoolStore(stored(Key::didCompleteOnboarding));
    v.excludedBundleIDs = readStrings(stored(Key::excludedBundleIDs), AppIdentity::defaultExcludedAppIDs());
    v.retentionDays = readRetentionDays(stored(Key::retentionDays));
    v.accessibilityDisabledBrowserBundleIDs = readStrings(stored(Key::accessibilityDisabledBrowserBundleIDs), {});
    v.previewQuality = stored(Key::previewQuality).toString() == u"high" ? PreviewQuality::high : PreviewQuality::standard;
    v.captureAllDisplays = readBoolStore(stored(Key::captureAllDisplays));
    v.retentionDaysByApp = readDaysByApp(stored(Key::retentionDaysByApp));
    v.rememberClipboard = readBoolObject(stored(Key::rememberClipboard), true);
    v.notifications = readBoolObject(stored(Key::notifications), true);
    v.excludedSites = readStrings(stored(Key::excludedSites), {});
    v.keepMeetingAudio = readBoolObject(stored(Key::keepMeetingAudio), true);
    v.learnsAboutUser = readBoolObject(stored(Key::learnsAboutUser), true);
    v.dailyDigest = readBoolObject(stored(Key::dailyDigest), true);
    v.modelBackend = modelBackendFromRaw(stored(Key::modelBackend).toString()).value_or(ModelBackend::builtIn);
    v.semanticSearch = readBoolObject(stored(Key::semanticSearch), true);
    v.meetingDetection = readBoolObject(stored(Key::meetingDetection), true);
    v.watchTerms = readStrings(stored(Key::watchTerms), {});
    v.summarizeMeetings = readBoolObject(stored(Key::summarizeMeetings), true);
    v.importFromPhone = readBoolObject(stored(Key::importFromPhone), true);
    v.phoneSync = readBoolStore(stored(Key::phoneSync));
    v.anthropicModel = readString(stored(Key::anthropicModel), QStringLiteral("claude-sonnet-5"));
    v.openaiModel = readString(stored(Key::openaiModel), QStringLiteral("gpt-5"));
    v.ollamaModel = readString(stored(Key::ollamaModel), QStringLiteral("llama3.2"));
    v.ambientAudio = readBoolStore(stored(Key::ambientAudio));
    v.keepMeetingStart = readBoolStore(stored(Key::keepMeetingStart));
    v.meetingTemplate = readString(stored(Key::meetingTemplate), QStringLiteral("general"));
    v.indexedFolders = readStrings(stored(Key::indexedFolders), {});
    v.excludedTitles = readStrings(stored(Key::excludedTitles), {});
    const QVariant notes = stored(Key::notesFolderPath);
    if (notes.isValid() && !notes.isNull())
        v.notesFolderPath = readString(notes, QString());
    v.localAPIEnabled = readBoolStore(stored(Key::localAPIEnabled));
    v.aiScreenAccess = readBoolStore(stored(Key::aiScreenAccess));
    v.firstHourNotified = readBoolStore(stored(Key::firstHourNotified));
    v.firstHourDismissed = readBoolStore(stored(Key::firstHourDismissed));
    v.crashReportEndpoint = readString(stored(Key::crashReportEndpoint), QString());
    v.modelDownloadBaseURL = readString(stored(Key::modelDownloadBaseURL), QString());
    v.shareSiteBase = readString(stored(Key::shareSiteBase), QString());
    v.shareUploadHost = readString(stored(Key::shareUploadHost), QString());
    v.recorderMode = readRecorderMode(stored(Key::recorderMode));
    v.recorderMic = readBoolObject(stored(Key::recorderMic), true);
    v.recorderSystemAudio = readBoolObject(stored(Key::recorderSystemAudio), true);
    // The address earlier versions offered as the default served no files.
    if (v.modelDownloadBaseURL == kFormerModelDownloadBaseURL)
        v.modelDownloadBaseURL.clear();
    for (const Key name : kShortcutNames) {
        const QVariant value = stored(name);
        const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString();
        if (value.typeId() == QMetaType::QString && text.isEmpty())
            v.shortcuts[name] = std::nullopt;
        else
            v.shortcuts[name] = keyCombinationFromRaw(text).value_or(defaultShortcut(name));
    }
}

AppSettings::~AppSettings() = default;

std::unique_ptr<QSettings> AppSettings::standardStore()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tavrik"), QStringLiteral("Tavrik"));
}

AppSettings& AppSettings::shared()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // Lives until the process ends; the application object outlives every reader.
    static AppSettings* settings = new AppSettings(standardStore(), QCoreApplication::instance());
    return *settings;
}

void AppSettings::write(Key key, const QVariant& value)
{
    if (value.isValid())
        m_store->setValue(keyName(key), value);
    else
        m_store->remove(keyName(key));
    // Written at once, as a crash must not lose a switch the user just made.
    m_store->sync();
}

template <class T>
void AppSettings::assign(Key key, T Values::*field, const T& value)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    T& current = (*m_values).*field;
    const bool differs = !(current == value);
    current = value;
    write(key, encode(value));
    if (differs)
        emit changed(key);
}

#define TAVRIK_SETTING(Type, name, Setter)                                                                                                 \
    Type AppSettings::name() const                                                                                                         \
    {                                                                                                                                      \
        TAVRIK_ASSERT_MAIN_THREAD();                                                                                                       \
        return m_values->name;                                                                                                             \
    }                                                                                                                                      \
    void AppSettings::Setter(const Type& value)                                                                                            \
    {                                                                                                                                      \
        assign(Key::name, &Values::name, value);                                                                                           \
    }

#define TAVRIK_SETTING_BY_VALUE(Type, name, Setter)                                                                                        \
    Type AppSettings::name() const                                                                                                         \
    {                                                                                                                                      \
        TAVRIK_ASSERT_MAIN_THREAD();                                                                                                       \
        return m_values->name;                                                                                                             \
    }                                                                                                                                      \
    void AppSettings::Setter(Type value)                                                                                                   \
    {                                                                                                                                      \
        assign(Key::name, &Values::name, value);                                                                                           \
    }

TAVRIK_SETTING_BY_VALUE(bool, isRecordingEnabled, setIsRecordingEnabled)
TAVRIK_SETTING_BY_VALUE(bool, didCompleteOnboarding, setDidCompleteOnboarding)
TAVRIK_SETTING(QStringList, excludedBundleIDs, setExcludedBundleIDs)
TAVRIK_SETTING_BY_VALUE(int, retentionDays, setRetentionDays)
TAVRIK_SETTING(QStringList, accessibilityDisabledBrowserBundleIDs, setAccessibilityDisabledBrowserBundleIDs)
TAVRIK_SETTING_BY_VALUE(PreviewQuality, previewQuality, setPreviewQuality)
TAVRIK_SETTING_BY_VALUE(bool, captureAllDisplays, setCaptureAllDisplays)
TAVRIK_SETTING(DaysByApp, retentionDaysByApp, setRetentionDaysByApp)
TAVRIK_SETTING_BY_VALUE(bool, rememberClipboard, setRememberClipboard)
TAVRIK_SETTING_BY_VALUE(bool, notifications, setNotifications)
TAVRIK_SETTING(QStringList, excludedSites, setExcludedSites)
TAVRIK_SETTING_BY_VALUE(bool, keepMeetingAudio, setKeepMeetingAudio)
TAVRIK_SETTING_BY_VALUE(bool, learnsAboutUser, setLearnsAboutUser)
TAVRIK_SETTING_BY_VALUE(bool, dailyDigest, setDailyDigest)
TAVRIK_SETTING_BY_VALUE(ModelBackend, modelBackend, setModelBackend)
TAVRIK_SETTING_BY_VALUE(bool, semanticSearch, setSemanticSearch)
TAVRIK_SETTING_BY_VALUE(bool, meetingDetection, setMeetingDetection)
TAVRIK_SETTING(QStringList, watchTerms, setWatchTerms)
TAVRIK_SETTING_BY_VALUE(bool, summarizeMeetings, setSummarizeMeetings)
TAVRIK_SETTING_BY_VALUE(bool, importFromPhone, setImportFromPhone)
TAVRIK_SETTING_BY_VALUE(bool, phoneSync, setPhoneSync)
TAVRIK_SETTING(QString, anthropicModel, setAnthropicModel)
TAVRIK_SETTING(QString, openaiModel, setOpenaiModel)
TAVRIK_SETTING(QString, ollamaModel, setOllamaModel)
TAVRIK_SETTING_BY_VALUE(bool, ambientAudio, setAmbientAudio)
TAVRIK_SETTING_BY_VALUE(bool, keepMeetingStart, setKeepMeetingStart)
TAVRIK_SETTING(QString, meetingTemplate, setMeetingTemplate)
TAVRIK_SETTING(QStringList, indexedFolders, setIndexedFolders)
TAVRIK_SETTING(QStringList, excludedTitles, setExcludedTitles)
TAVRIK_SETTING(std::optional<QString>, notesFolderPath, setNotesFolderPath)
TAVRIK_SETTING_BY_VALUE(bool, localAPIEnabled, setLocalAPIEnabled)
TAVRIK_SETTING_BY_VALUE(bool, aiScreenAccess, setAiScreenAccess)
TAVRIK_SETTING_BY_VALUE(bool, firstHourNotified, setFirstHourNotified)
TAVRIK_SETTING_BY_VALUE(bool, firstHourDismissed, setFirstHourDismissed)
TAVRIK_SETTING(QString, crashReportEndpoint, setCrashReportEndpoint)
TAVRIK_SETTING(QString, modelDownloadBaseURL, setModelDownloadBaseURL)
TAVRIK_SETTING(QString, shareSiteBase, setShareSiteBase)
TAVRIK_SETTING(QString, shareUploadHost, setShareUploadHost)
TAVRIK_SETTING(QString, recorderMode, setRecorderMode)
TAVRIK_SETTING_BY_VALUE(bool, recorderMic, setRecorderMic)
TAVRIK_SETTING_BY_VALUE(bool, recorderSystemAudio, setRecorderSystemAudio)

#undef TAVRIK_SETTING
#undef TAVRIK_SETTING_BY_VALUE

QString AppSettings::shortcutText(Key name) const
{
    const std::optional<KeyCombination> combination = shortcut(name);
    if (!combination || combination->key == Qt::Key_unknown)
        return {};
    return QKeySequence(QKeyCombination(combination->modifiers, combination->key)).toString(QKeySequence::NativeText);
}

std::optional<KeyCombination> AppSettings::shortcut(Key name) const
{
    TAVRIK_ASSERT_MAIN_THREAD();
    return m_values->shortcuts.at(name);
}

void AppSettings::setShortcut(Key name, const std::optional<KeyCombination>& value)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::optional<KeyCombination>& current = m_values->shortcuts.at(name);
    const bool differs = current != value;
    current = value;
    // The empty text, not a missing key: a missing one is the default.
    write(name, value ? rawValue(*value) : QString());
    if (differs)
        emit changed(name);
}

void AppSettings::setBrowserAccessibilityDisabled(bool on, const QString& bundleID)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QStringList list = m_values->accessibilityDisabledBrowserBundleIDs;
    list.removeAll(bundleID);
    if (!on)
        list.append(bundleID);
    setAccessibilityDisabledBrowserBundleIDs(list);
}

const QList<AppSettings::MeetingLanguage>& AppSettings::supportedMeetingLanguages()
{
    static const QList<MeetingLanguage> languages = {{QStringLiteral("en-US"), QStringLiteral("English")},
                                                     {QStringLiteral("tr-TR"), QStringLiteral("Türkçe")}};
    return languages;
}

QString AppSettings::defaultMeetingLanguage()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    return defaultMeetingLanguage(QLocale::system().uiLanguages());
}

QString AppSettings::defaultMeetingLanguage(const QStringList& preferredLanguages)
{
    for (const QString& preferred : preferredLanguages) {
        const QLocale locale(preferred);
        const QString prefix = (locale.language() == QLocale::C ? QString() : QLocale::languageToCode(locale.language())) + u'-';
        for (const MeetingLanguage& language : supportedMeetingLanguages()) {
            if (language.identifier.startsWith(prefix))
                return language.identifier;
        }
    }
    return QStringLiteral("en-US");
}

namespace {

// A date kept beside the settings, as ISO text in UTC.
std::optional<QDateTime> readMoment(const QSettings& store, const QString& key)
{
    const QVariant stored = store.value(key);
    const QDateTime moment = QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
    if (stored.typeId() != QMetaType::QString || !moment.isValid())
        return std::nullopt;
    return moment;
}

void writeMoment(QSettings& store, const QString& key, const QDateTime& moment)
{
    store.setValue(key, moment.toUTC().toString(Qt::ISODateWithMs));
    store.sync();
}

} // namespace

std::optional<QDateTime> AppSettings::lastDayStartedAt() const
{
    return readMoment(*m_store, QStringLiteral("lastDayStartedAt"));
}

void AppSettings::setLastDayStartedAt(const QDateTime& moment)
{
    writeMoment(*m_store, QStringLiteral("lastDayStartedAt"), moment);
}

std::optional<QDateTime> AppSettings::crashReportsCheckedAt() const
{
    return readMoment(*m_store, QStringLiteral("crashReportsCheckedAt"));
}

void AppSettings::setCrashReportsCheckedAt(const QDateTime& moment)
{
    writeMoment(*m_store, QStringLiteral("crashReportsCheckedAt"), moment);
}

std::optional<QDateTime> AppSettings::overduePromisesRemindedOn() const
{
    return readMoment(*m_store, QStringLiteral("overduePromisesRemindedOn"));
}

void AppSettings::setOverduePromisesRemindedOn(const QDateTime& day)
{
    writeMoment(*m_store, QStringLiteral("overduePromisesRemindedOn"), day);
}

} // namespace tavrik
