#pragma once

#include <QList>
#include <QUrl>

namespace tavrik {

// Hands an address to the desktop, which opens it with the user's chosen
// application (a mailto: draft in the mail client, a web page in the
// browser). Main thread.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether the desktop accepted the address; not whether the application
    // then managed to show it.
    virtual bool open(const QUrl& url) = 0;
};

// For tests: remembers every address and accepts them all unless told not to.
class UrlOpenerFake final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return accepts;
    }

    QList<QUrl> opened;
    bool accepts = true;
};

} // namespace tavrik
