#pragma once

#include "app/AppSettings.h"

namespace tavrik {

// One share of the application state with one job (storage, capture, the
// local API, and one per later subsystem). It builds and owns its services
// and applies the settings it observes; the state asks every part whether a
// changed setting concerns it and then applies all of them once.
// Main thread only.
class AppPart {
public:
    virtual ~AppPart() = default;
    virtual bool observes(AppSettings::Key key) const = 0;
    virtual void applySettings(const AppSettings& settings) = 0;
};

} // namespace tavrik
