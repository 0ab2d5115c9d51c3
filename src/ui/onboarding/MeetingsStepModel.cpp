#include "ui/onboarding/MeetingsStepModel.h"

#include "common/MainThread.h"

namespace tavrik {

MeetingsStepModel::MeetingsStepModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_shown = shown();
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
    return {{meetingDetection(), summarizeMeetings(), keepMeetingAudio(), ambientAudio()}, note()};
}

} // namespace tavrik
