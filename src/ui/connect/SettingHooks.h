#pragma once

#include <functional>

namespace tavrik {

// One on-off setting as a card reaches it through the application's settings
// (which sit above this library): read afresh on every question, written at
// once. An unset read reads off; an unset write stores nothing.
struct SettingHooks {
    std::function<bool()> read;
    std::function<void(bool)> write;

    bool value() const { return read && read(); }
    void store(bool on) const
    {
        if (write)
            write(on);
    }
};

} // namespace tavrik
