#include "ui/onboarding/MeetingsStepModel.h"

#include "common/MainThread.h"

namespace tavrik {

MeetingsStepModel::MeetingsStepModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_answerModel(m_services.answerModel)
{
    if (m_answerModel)
        connect(m_answerModel, &AnswerModelStatus::changed, this, &MeetingsStepModel::refresh);
    m_shown = shown();
}

QString MeetingsStepModel::summariesDetail() const
{
    static const QString kItems = QStringLiteral("Title, summary, decisions and action items");
    const AnswerModelStatus* status = m_answerModel;
    if (!status || (status->canAnswer() && status->isLocal()))
        return kItems + QStringLiteral(", written on this computer as soon as you stop.");
    if (status->canAnswer())
        return kItems + QStringLiteral(", written by ") + backendTitle(status->backend())
            + QStringLiteral(" with your key, off this computer, as soon as you stop.");
    return QStringLiteral("With no model that writes yet (") + status->summary()
        + QStringLiteral("), a summary picked from the transcript, made on this computer as soon as you stop. "
                         "Set a model up in the previous step or in ")
        + AnswerModelStatus::kModelSettings + u'.';
}

QString MeetingsStepModel::note() const
{
    if (m_services.speechModelInstalled && m_services.speechModelInstalled())
        return kNoteWithModel;
    for (const ModelPackage& package : ModelPackage::catalogue()) {
        if (package.kind != ModelPackage::Kind::speech || !m_services.status)
            continue;
        const ModelStore::Status::State state = m_services.status(package).state;
        if (state == ModelStore::Status::State::downloading || state == ModelStore::Status::State::verifying)
            return kNoteWithModel;
    }
    return kNoteWithoutModel;
}

void MeetingsStepModel::refresh()
{
    const Shown now = shown();
    if (now == m_shown)
        return;
    m_shown = now;
    emit changed();
}

bool MeetingsStepModel::value(Switch which) const
{
    return m_services.value && m_services.value(which);
}

void MeetingsStepModel::setValue(Switch which, bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.setValue)
        m_services.setValue(which, on);
    refresh();
}

MeetingsStepModel::Shown MeetingsStepModel::shown() const
{
    return {{meetingDetection(), summarizeMeetings(), keepMeetingAudio(), ambientAudio()}, note(), summariesDetail()};
}

} // namespace tavrik
