#pragma once

#include "platform/desktop/UrlOpener.h"

namespace tavrik {

// Through Qt's desktop services, which start xdg-open with the address as
// one argument (never through a shell). Only mailto, http and https
// addresses are passed on; anything else, or no running GUI application,
// is refused.
class UrlOpenerDesktop final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace tavrik
