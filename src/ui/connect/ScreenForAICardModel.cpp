#include "ui/connect/ScreenForAICardModel.h"

#include "common/MainThread.h"

namespace tavrik {

ScreenForAICardModel::ScreenForAICardModel(ScreenForAISettings settings)
    : m_settings(std::move(settings))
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
}

bool ScreenForAICardModel::showsConnectNotice() const
{
    TAVRIK_ASSERT_MAIN_THREAD();
    return m_settings.aiScreenAccess() && !m_settings.localAPIEnabled();
}

} // namespace tavrik
