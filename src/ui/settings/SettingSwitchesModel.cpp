#include "ui/settings/SettingSwitchesModel.h"

#include "common/MainThread.h"
#include "platform/audio/AudioCapture.h"

namespace tavrik {

using namespace Qt::Literals::StringLiterals;

SettingSwitchesModel::SettingSwitchesModel(QStringList names, Services services, QObject* parent)
    : QObject(parent)
    , m_names(std::move(names))
    , m_services(std::move(services))
{
}

QVariantMap SettingSwitchesModel::values() const
{
    QVariantMap values;
    for (const QString& name : m_names)
        values.insert(name, m_services.read && m_services.read(name) && problem(name).isEmpty());
    return values;
}

QVariantMap SettingSwitchesModel::problems() const
{
    QVariantMap problems;
    for (const QString& name : m_names) {
        if (const QString why = problem(name); !why.isEmpty())
            problems.insert(name, why);
    }
    return problems;
}

QString SettingSwitchesModel::problem(const QString& name) const
{
    return m_services.problem ? m_services.problem(name) : QString();
}

void SettingSwitchesModel::setValue(const QString& name, bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_names.contains(name) || !problem(name).isEmpty())
        return;
    if (m_services.write)
        m_services.write(name, on);
    emit valuesChanged();
}

void SettingSwitchesModel::refresh()
{
    emit valuesChanged();
}

const QStringList& MeetingsSettingsModel::switchNames()
{
    static const QStringList names{u"keepMeetingAudio"_s,  u"keepMeetingStart"_s, u"ambientAudio"_s,
                                   u"summarizeMeetings"_s, u"importFromPhone"_s,  u"meetingDetection"_s};
    return names;
}

MeetingsSettingsModel::MeetingsSettingsModel(Services services, Permissions permissions, int preRollMinutes, bool phoneRecordingsRead,
                                             QObject* parent)
    : SettingSwitchesModel(switchNames(), std::move(services), parent)
    , m_permissions(std::move(permissions))
    , m_preRollMinutes(preRollMinutes)
    , m_phoneRecordingsRead(phoneRecordingsRead)
{
}

void MeetingsSettingsModel::setTranscription(QObject* rows)
{
    if (rows)
        rows->setParent(this);
    m_transcription = rows;
}

void MeetingsSettingsModel::setAnswerModel(AnswerModelStatus* status)
{
    m_answerModel = status;
    if (status)
        connect(status, &AnswerModelStatus::changed, this, &MeetingsSettingsModel::summariesDetailChanged);
    emit summariesDetailChanged();
}

QString MeetingsSettingsModel::summariesDetail() const
{
    static const QString kSaved = u" as soon as you stop recording, and saved to your notes folder if you set one."_s;
    const AnswerModelStatus* status = m_answerModel;
    if (!status || (status->canAnswer() && status->isLocal()))
        return u"Title, summary, decisions and action items are written on this computer"_s + kSaved;
    if (status->canAnswer())
        return u"Title, summary, decisions and action items are written by "_s + backendTitle(status->backend())
            + u" with your key, off this computer,"_s + kSaved;
    // No model writes them: the summary is picked from the transcript here.
    return u"With no model that writes ("_s + status->summary() + u"), a summary picked from the transcript is made on this computer"_s
        + kSaved + u" Set a model up in Settings → Models."_s;
}

bool MeetingsSettingsModel::shows(const QString& name) const
{
    return name != QLatin1String("importFromPhone") || m_phoneRecordingsRead;
}

void MeetingsSettingsModel::refreshPermissions()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_permissions.refresh)
        m_permissions.refresh();
    emit permissionsChanged();
    refresh(); // what the switches need may have come or gone
}

QString MeetingsSettingsModel::microphoneBadge() const
{
    if (microphoneGranted())
        return QStringLiteral("Ready");
    if (!m_permissions.soundServerMissing)
        return QStringLiteral("Not found");
    return m_permissions.soundServerMissing() ? QStringLiteral("No sound server") : QStringLiteral("No microphone");
}

QString MeetingsSettingsModel::microphoneNote() const
{
    if (microphoneGranted())
        return {};
    const QString problem = !m_permissions.soundServerMissing ? AudioCapture::kNoMicrophone
        : m_permissions.soundServerMissing()                  ? AudioCapture::kNoSoundServer
                                                              : AudioCapture::kNoInputDevice;
    return problem + kCheckAgain;
}

void MeetingsSettingsModel::grant()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_permissions.request)
        m_permissions.request();
    emit permissionsChanged();
}

ClipboardSettingsModel::ClipboardSettingsModel(Services services, bool desktopSharesClipboard, QObject* parent)
    : SettingSwitchesModel({u"rememberClipboard"_s}, std::move(services), parent)
    , m_desktopSharesClipboard(desktopSharesClipboard)
{
}

} // namespace tavrik
