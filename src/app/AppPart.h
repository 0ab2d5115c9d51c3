#pragma once

#include "app/AppSettings.h"

#include <memory>
#include <utility>
#include <vector>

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

// Owns the state's parts in the order they are made and destroys them in the
// reverse order, so a part never outlives one made before it that it borrows.
// The teardown order is the build order by construction, whatever order the
// state declares its pointers in.
class AppParts {
public:
    AppParts() = default;
    AppParts(const AppParts&) = delete;
    AppParts& operator=(const AppParts&) = delete;
    ~AppParts()
    {
        while (!m_owned.empty())
            m_owned.pop_back();
    }

    template <class Part, class... Args>
    Part* make(Args&&... args)
    {
        auto part = std::make_unique<Part>(std::forward<Args>(args)...);
        m_owned.emplace_back(part.get(), [](void* owned) { delete static_cast<Part*>(owned); });
        return part.release();
    }

private:
    std::vector<std::unique_ptr<void, void (*)(void*)>> m_owned;
};

} // namespace tavrik
