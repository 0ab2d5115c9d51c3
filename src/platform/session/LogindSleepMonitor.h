#pragma once

#include "platform/session/DBusFlagSource.h"

namespace tavrik {

// True from logind's PrepareForSleep(true), sent just before the system
// suspends or hibernates, until PrepareForSleep(false) after it resumed.
class LogindSleepMonitor final : public DBusFlagSource {
    Q_OBJECT
public:
    explicit LogindSleepMonitor(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    void start(std::function<void(bool)> changed) override;

private slots:
    void onPrepareForSleep(bool sleeping);
};

} // namespace tavrik
