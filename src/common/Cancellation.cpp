#include "common/Cancellation.h"

namespace tavrik {

const char* CancelledError::what() const noexcept
{
    return "cancelled";
}

Cancellation::Cancellation()
    : m_flag(std::make_shared<std::atomic<bool>>(false))
{
}

void Cancellation::cancel() const
{
    m_flag->store(true, std::memory_order_release);
}

bool Cancellation::isCancelled() const
{
    return m_flag->load(std::memory_order_acquire);
}

void Cancellation::throwIfCancelled() const
{
    if (isCancelled())
        throw CancelledError();
}

} // namespace tavrik
