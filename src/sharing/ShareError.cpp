#include "sharing/ShareError.h"

namespace tavrik {

ShareError::ShareError(QString message, bool limitReached, bool notConnected, bool forgetsAccount)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
    , m_limitReached(limitReached)
    , m_notConnected(notConnected)
    , m_forgetsAccount(forgetsAccount)
{
}

QString ShareError::noAnswer(int status)
{
    return QStringLiteral("The library did not answer (%1).").arg(status);
}

} // namespace tavrik
