#pragma once

#include "common/MainThread.h"
#include "ui/settings/ReportCardServices.h"

#include <QPointer>

#include <optional>

namespace tavrik {

inline constexpr int kUserInitiatedPriority = 1;

// Counts a new load in `*current`, runs `work` off the main thread and hands
// its result, or nothing when it threw, to `land` on the main thread, unless
// a newer load has started since or the owner is gone. `current` is the
// owner's member.
template <class Owner, class Work, class Land>
void runNumberedLoad(const ReportCardServices& services, Owner* owner, int* current, Work work, Land land)
{
    const int number = ++*current;
    QPointer<Owner> self(owner);
    runInBackground(
        services.background,
        [self, current, number, work = std::move(work), land = std::move(land)]() mutable {
            std::optional<decltype(work())> result;
            try {
                result = work();
            } catch (const std::exception&) {
                result.reset();
            }
            runOnMain(self, [current, number, land = std::move(land), result = std::move(result)]() mutable {
                if (*current == number)
                    land(std::move(result));
            });
        },
        kUserInitiatedPriority);
}

} // namespace tavrik
