#pragma once

#include "common/Cancellation.h"
#include "common/Clock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace tavrik {

class SecretStore;
class ShareService;
struct SecretStatus;
namespace share {
struct LinkApproved;
struct LinkStart;
} // namespace share

// Whether this computer is linked to an account on the sharing service, and
// how a link attempt is going. Linked means an e-mail is known (it may be
// ""); it is read from "libraryAccountEmail" in the settings store at start,
// and the token itself stays in the keyring item "library-token" until a
// request needs it.
//
// The link flow: ask the service for a code, show it, open the approval page
// (only an https page on an allowed host), then poll every 2 s until the user
// approved or 600 s (wall clock) have passed; the token goes to the keyring,
// the e-mail to the settings store. Each flow carries its own number: a flow
// that a newer connect replaced never writes `connecting`, `code` or
// `problem` again. A failed start or poll ends the flow with the failure's
// sentence in `problem`; a cancelled one records nothing. There is no retry
// within a flow: the user presses Connect again.
//
// The keyring is written and cleared on the pool, never on the main thread: a
// locked keyring's prompt can take a minute to answer and would hold every
// window meanwhile. An approval whose token the keyring kept links the
// account even when the flow was cancelled while the keyring answered (the
// user did approve, and the token is stored).
//
// Owned by ShareService. Main thread.
class TavrikAccount : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool linked READ linked NOTIFY changed)
    Q_PROPERTY(QString email READ emailText NOTIFY changed) // "" also when not linked
    Q_PROPERTY(QString code READ codeText NOTIFY changed) // "" when none
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    Q_PROPERTY(QString problem READ problemText NOTIFY changed) // "" when none

public:
    static constexpr std::chrono::seconds kPollInterval{2};
    static constexpr std::chrono::seconds kDeadline{600};
    static inline const QString kExpired = QStringLiteral("The code expired. Press Connect to try again.");

    explicit TavrikAccount(ShareService& service, QObject* parent = nullptr);
    ~TavrikAccount() override;

    const std::optional<QString>& email() const { return m_email; }
    const std::optional<QString>& code() const { return m_code; }
    bool connecting() const { return m_connecting; }
    const std::optional<QString>& problem() const { return m_problem; }

    bool linked() const { return m_email.has_value(); }
    QString emailText() const { return m_email.value_or(QString()); }
    QString codeText() const { return m_code.value_or(QString()); }
    QString problemText() const { return m_problem.value_or(QString()); }

    // "ABCD-EFGH": the first four characters, a hyphen, the last four (a
    // shorter code shows overlapping characters).
    static QString displayCode(const QString& code);

    // Starts a link flow, replacing a running one; returns at once.
    Q_INVOKABLE void connect();
    // Stops the running flow: nothing more is polled.
    Q_INVOKABLE void cancel();
    // Tells the service to forget this computer (whatever it answers), then forgets.
    Q_INVOKABLE void disconnect();
    // Forgets the link on this computer: the e-mail and its key at once, the
    // token from the keyring on the pool. A running flow is not touched and
    // can still link again.
    void forget();
    // The e-mail and its key only, for a caller that removed the token itself
    // off the main thread.
    void forgetLink();
    // Removes the stored token; blocking, any thread.
    static void removeToken(SecretStore* secrets);

    // The sentence of a token the keyring did not keep.
    static QString tokenNotStored(const SecretStatus& status);

signals:
    void changed();

private:
    class Notifier;

    Clock& clock() const;
    // Cancels the running flow's sleep and network call; their answers are dropped.
    void stopFlow();
    void started(int flow, const share::LinkStart& link);
    // The loop test, then a sleep of kPollInterval before the next poll.
    void waitAndPoll(int flow, const QString& pollToken, const QDateTime& deadline);
    void poll(int flow, const QString& pollToken, const QDateTime& deadline);
    void approved(int flow, const share::LinkApproved& link);
    // The keyring's answer to storing an approved token, back on the main thread.
    void tokenStored(int flow, const QString& email, const SecretStatus& status);
    // Ends flow `flow` (when it is still the current one), with `problem` when given.
    void finish(int flow, std::optional<QString> problem);
    bool current(int flow) const { return flow == m_flow && m_connecting; }
    static SecretStatus storeToken(SecretStore* secrets, const QString& token);

    ShareService& m_service;
    std::optional<QString> m_email;
    std::optional<QString> m_code;
    bool m_connecting = false;
    std::optional<QString> m_problem;
    int m_flow = 0;
    Cancellation m_cancel;
    TimerHandle m_sleep;
    int m_notifying = 0; // nesting depth of Notifier
};

} // namespace tavrik
