#include "ui/connect/ConnectErrors.h"

#include "common/FailureSentence.h"

namespace tavrik {

QString errorDescription(const std::exception_ptr& failure)
{
    return sentenceOf(failure);
}

} // namespace tavrik
