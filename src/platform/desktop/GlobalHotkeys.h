#pragma once

#include <QtCore/qnamespace.h>

#include <functional>
#include <map>
#include <optional>

namespace tavrik {

// A key with the modifiers held with it. The key is a Qt::Key: letters are
// the upper-case ones, whatever the Shift state. Modifiers are Shift,
// Control, Alt and Meta (the Super key); Keypad and the lock keys do not count.
struct KeyCombination {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;

    bool operator==(const KeyCombination& other) const { return key == other.key && modifiers == other.modifiers; }
};

// Key combinations that reach the application whatever window has the
// keyboard, for as long as they are registered. A registered combination
// calls its handler once per press, when the key is released (holding the
// keys down calls nothing), on the main thread, whatever lock keys (Caps,
// Num, Scroll) are on. Main thread only.
class GlobalHotkeys {
public:
    enum class Failure {
        alreadyInUse, // another application, or another id here, holds the combination
        unsupportedKey,
        unavailable, // no display to register with
    };
    using Handler = std::function<void()>;

    virtual ~GlobalHotkeys() = default;
    // Registers `combination` under `id`, in place of what `id` held before.
    // On failure `id` holds nothing.
    virtual std::optional<Failure> add(int id, const KeyCombination& combination, Handler released) = 0;
    virtual void remove(int id) = 0;
};

// For tests: registrations kept in a map; `release` plays one press and
// release of a combination, and `takenElsewhere` stands for combinations that
// other applications hold.
class GlobalHotkeysFake final : public GlobalHotkeys {
public:
    std::optional<Failure> add(int id, const KeyCombination& combination, Handler released) override
    {
        remove(id);
        if (isTaken(combination))
            return Failure::alreadyInUse;
        m_registered[id] = {combination, std::move(released)};
        return std::nullopt;
    }
    void remove(int id) override { m_registered.erase(id); }

    // False when nothing is registered for the combination.
    bool release(const KeyCombination& combination)
    {
        for (const auto& [id, registration] : m_registered) {
            if (registration.first == combination) {
                const Handler handler = registration.second;
                handler();
                return true;
            }
        }
        return false;
    }
    std::optional<KeyCombination> combination(int id) const
    {
        const auto it = m_registered.find(id);
        return it == m_registered.end() ? std::nullopt : std::optional(it->second.first);
    }
    std::size_t count() const { return m_registered.size(); }

    std::function<bool(const KeyCombination&)> takenElsewhere;

private:
    bool isTaken(const KeyCombination& combination) const
    {
        if (takenElsewhere && takenElsewhere(combination))
            return true;
        for (const auto& [id, registration] : m_registered) {
            if (registration.first == combination)
                return true;
        }
        return false;
    }

    std::map<int, std::pair<KeyCombination, Handler>> m_registered;
};

} // namespace tavrik
