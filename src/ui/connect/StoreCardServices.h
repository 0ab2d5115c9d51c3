#pragma once

#include "common/MainThread.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace tavrik {

class Database;

// What the memory cards reach their store through, and where its reads and
// writes run.
struct StoreCardServices {
    std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
    // Runs store work off the main thread; the shared pool when empty (tests
    // hold the work and run it when they choose).
    std::function<void(std::function<void()>)> background;

    std::shared_ptr<Database> openDatabase() const { return database ? database() : nullptr; }
};

// Runs `work` off the main thread and hands its result to `land` on the main
// thread, unless the owner is gone by then. Every run lands, in the order
// they finish. `work` catches what it can throw: each card knows what a
// failed read means for it.
template <class Owner, class Work, class Land>
void runStoreWork(const StoreCardServices& services, Owner* owner, Work work, Land land)
{
    constexpr int kUserInitiated = 1;
    QPointer<Owner> self(owner);
    runInBackground(
        services.background,
        [self, work = std::move(work), land = std::move(land)]() mutable {
            auto result = work();
            runOnMain(self, [land, result = std::move(result)]() mutable { land(std::move(result)); });
        },
        kUserInitiated);
}

} // namespace tavrik
