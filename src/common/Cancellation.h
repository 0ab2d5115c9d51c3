#pragma once

#include <atomic>
#include <exception>
#include <memory>

namespace tavrik {

// Thrown by long work that noticed it was cancelled, and caught where the work
// started.
class CancelledError : public std::exception {
public:
    const char* what() const noexcept override;
};

// A cancellation flag shared by its copies: the starter keeps one, the long
// work checks another between steps. Cheap to copy and to check; any thread.
class Cancellation {
public:
    Cancellation();

    void cancel() const;
    bool isCancelled() const;
    // Throws CancelledError once cancelled.
    void throwIfCancelled() const;

private:
    std::shared_ptr<std::atomic<bool>> m_flag; // shared by every copy
};

} // namespace tavrik
