#pragma once

#include <QString>

#include <optional>

namespace tavrik {

// Starting Tavrik at login, through the desktop's autostart entry. Nothing is
// stored besides the entry itself: the onboarding and the settings read
// isEnabled().
class LoginItem {
public:
    static constexpr const char* kFailureMessage =
        "Your desktop did not allow the change. You can also manage it in your desktop's startup applications settings.";

    // Nothing on success; the sentence to show on failure.
    static std::optional<QString> setEnabled(bool enabled);
    static bool isEnabled();
};

} // namespace tavrik
