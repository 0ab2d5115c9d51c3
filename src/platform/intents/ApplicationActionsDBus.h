#pragma once

#include "platform/intents/ApplicationActions.h"

#include <QDBusConnection>
#include <QLatin1StringView>
#include <QPointer>

#include <sys/types.h>
#include <unistd.h>

namespace tavrik {

class SingleInstanceDBus;

// The actions on the application's own bus name, at the single-instance
// object, through two interfaces:
// - org.freedesktop.Application ActivateAction(s name, av parameter,
//   a{sv} platform_data), as launchers call it (Activate and Open are left
//   out: the single-instance interface brings us forward); it has no reply
//   value, so the request is marked as expecting no answer, and the empty reply is
//   sent once the action has run.
// - com.tavrik.Tavrik.Actions Perform(s name, av parameter) -> s, for
//   scripts that hand the answer on.
// An unknown action, a parameter of more than one value, or a caller whose
// connection runs under another user id is refused with an error reply
// (the session bus may be shared across users by a misconfigured system).
//
// Constructed before SingleInstanceDBus::claim(), so the interfaces are
// exported with the object. Main thread only.
class ApplicationActionsDBus : public ApplicationActions {
public:
    static constexpr QLatin1StringView kInterface{"com.tavrik.Tavrik.Actions"};
    static constexpr QLatin1StringView kFreedesktopInterface{"org.freedesktop.Application"};

    explicit ApplicationActionsDBus(SingleInstanceDBus& instance, uid_t allowedUser = ::getuid());
    ~ApplicationActionsDBus() override;
    ApplicationActionsDBus(const ApplicationActionsDBus&) = delete;
    ApplicationActionsDBus& operator=(const ApplicationActionsDBus&) = delete;

    // Asks the copy that owns the single-instance name to run `action`, as a
    // launcher does (ActivateAction, no parameter, answer shown by that
    // copy); false when it refused or did not answer.
    static bool activateOther(const QDBusConnection& bus, const QString& action);

private:
    class FreedesktopAdaptor;
    class ActionsAdaptor;

    // Children of the instance's exported object; removed here so no call
    // reaches this object after it is gone.
    QPointer<QObject> m_freedesktop;
    QPointer<QObject> m_actions;
};

} // namespace tavrik
