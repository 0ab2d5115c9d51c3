#include "common/Cancellation.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tavrik;

TEST(Cancellation, CopiesShareOneFlagAcrossThreads)
{
    const Cancellation token;
    const Cancellation workerCopy = token;
    const Cancellation unrelated;
    EXPECT_NO_THROW(workerCopy.throwIfCancelled());
    std::thread([token] { token.cancel(); }).join();
    EXPECT_TRUE(workerCopy.isCancelled());
    EXPECT_THROW(workerCopy.throwIfCancelled(), CancelledError);
    EXPECT_FALSE(unrelated.isCancelled());
}
