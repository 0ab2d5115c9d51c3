#include "ui/menubar/MenuBarPanelModel.h"

#include "common/MainThread.h"

namespace tavrik {

MenuBarPanelModel::MenuBarPanelModel(MenuBarPanelSource source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    refresh();
}

void MenuBarPanelModel::refresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const Shown now{m_source.title(),           m_source.message(),      m_source.storageError(),
                    m_source.recordingEnabled(), m_source.recordingActive(), m_source.pausePending(),
                    m_source.meetingRecording && m_source.meetingRecording()};
    if (now == m_shown)
        return;
    m_shown = now;
    emit changed();
}

void MenuBarPanelModel::setRecordingEnabled(bool enabled)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_source.setRecordingEnabled(enabled);
    refresh();
    // A switch the user flipped shows its own position until told otherwise;
    // this puts it back when the write did not take.
    if (m_shown.recordingEnabled != enabled)
        emit changed();
}

void MenuBarPanelModel::togglePause()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_source.pausePending())
        m_source.resume();
    else
        m_source.pauseForOneHour();
    refresh();
}

void MenuBarPanelModel::rememberNow()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_source.rememberNow();
}

void MenuBarPanelModel::quit()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_source.quit();
}

void MenuBarPanelModel::toggleMeeting()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_source.toggleMeeting)
        m_source.toggleMeeting();
    refresh();
}

} // namespace tavrik
