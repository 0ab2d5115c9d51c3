#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace tavrik {

// Named actions the running application offers to the desktop (launchers,
// desktop shortcuts, scripts) without opening a window: the Linux stand-in
// for an OS's app-intent framework. A request names the action and carries
// at most one parameter (a text, or a map of named values). The handler
// answers false for an action it does not know, and the request is refused;
// otherwise it calls `respond` exactly once, on the main thread, with the
// answer text (empty when the action has none). Main thread only.
class ApplicationActions {
public:
    struct Request {
        QString action;
        QVariant parameter;
        // False when the caller has no way to receive the text (a launcher's
        // action activation), so the application shows it itself.
        bool answerExpected = true;
    };
    using Respond = std::function<void(const QString& answer)>;
    using Handler = std::function<bool(const Request& request, Respond respond)>;

    virtual ~ApplicationActions() = default;

    // Until a handler is set, every request is refused.
    void setHandler(Handler handler) { m_handler = std::move(handler); }

protected:
    bool dispatch(const Request& request, Respond respond) const { return m_handler && m_handler(request, std::move(respond)); }

private:
    Handler m_handler;
};

} // namespace tavrik
