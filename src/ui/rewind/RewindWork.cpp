#include "ui/rewind/RewindWork.h"

#include "common/MainThread.h"

namespace tavrik::rewind {

TimerHandle after(const QObject* context, Clock& clock, Clock::Duration delay, std::function<void()> work)
{
    QPointer<const QObject> self(context);
    return clock.schedule(delay, [self, work = std::move(work)] {
        // The real clock fires on the main thread, a test clock on the caller's.
        if (isMainThread()) {
            if (self)
                work();
        } else
            runOnMain(self, work);
    });
}

} // namespace tavrik::rewind
