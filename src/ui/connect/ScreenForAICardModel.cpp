#include "ui/connect/ScreenForAICardModel.h"

#include "common/MainThread.h"

namespace tavrik {

ScreenForAICardModel::ScreenForAICardModel(ScreenForAISettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_shownSwitch(switchOn())
    , m_shownNotice(showsConnectNotice())
{
}

bool ScreenForAICardModel::switchOn() const
{
    TAVRIK_ASSERT_MAIN_THREAD();
    return m_settings.aiScreenAccess();
}

void ScreenForAICardModel::setSwitchOn(bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_settings.setAiScreenAccess(on);
    refresh();
    // A switch the user flipped shows its own position until told otherwise;
    // this puts it back when the write did not take.
    if (m_shownSwitch != on)
        emit changed();
}

bool ScreenForAICardModel::showsConnectNotice() const
{
    TAVRIK_ASSERT_MAIN_THREAD();
    return m_settings.aiScreenAccess() && !m_settings.localAPIEnabled();
}

void ScreenForAICardModel::refresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool on = switchOn();
    const bool notice = showsConnectNotice();
    if (on == m_shownSwitch && notice == m_shownNotice)
        return;
    m_shownSwitch = on;
    m_shownNotice = notice;
    emit changed();
}

} // namespace tavrik
