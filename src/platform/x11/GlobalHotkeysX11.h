#pragma once

#include "platform/desktop/GlobalHotkeys.h"

#include <QString>

#include <memory>

namespace tavrik {

// Global hotkeys as passive key grabs on the root window (XGrabKey), on a
// connection of their own that is opened on the first registration and read
// on the main thread. Each combination is grabbed once for every mix of the
// lock modifiers, since the server matches the modifier state exactly; a grab
// another client holds fails with BadAccess, which is "already in use".
//
// The server's key auto-repeat sends a release and a press with one
// timestamp for every repeat; such pairs are dropped, so a held combination
// fires once, when it is finally released.
class GlobalHotkeysX11 final : public GlobalHotkeys {
public:
    explicit GlobalHotkeysX11(QString displayName = {});
    ~GlobalHotkeysX11() override;

    std::optional<Failure> add(int id, const KeyCombination& combination, Handler released) override;
    void remove(int id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
