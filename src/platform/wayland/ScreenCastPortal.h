#pragma once

#include "platform/desktop/ScreenSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tavrik {

class Clock;
class SecretStore;

// A failure of the screen-cast session. `permissionNotGranted`: the desktop's
// dialog was refused or cancelled, or it turned down the saved choice, which is
// what the system calls the "Screen Recording" permission not granted.
class ScreenCastError : public ScreenCaptureError {
public:
    enum class Kind { permissionNotGranted, failed };

    ScreenCastError(Kind kind, const QString& sentence)
        : ScreenCaptureError(sentence.toStdString())
        , m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// One monitor the desktop shares with us.
struct ScreenCastStream {
    std::uint32_t nodeId = 0; // the PipeWire node; new with every session
    std::optional<QPoint> position; // in the compositor's logical space, when the portal says
    QSize size;
    std::uint32_t sourceType = 0; // 1 monitor, 2 window, 4 virtual

    bool operator==(const ScreenCastStream&) const = default;
};

// One session of the desktop's ScreenCast portal, on the Qt main thread.
//
// open() runs CreateSession, SelectSources, Start: the desktop may show its
// screen chooser then, so every answer is awaited in a nested event loop, for
// minutes while a dialog may be up, and cancel() (or the session's destruction)
// withdraws the pending request through its Request.Close. Each request's
// Response signal is subscribed to before the method is called, at the request
// path the portal derives from our unique name and our token.
//
// With a portal of version 4 or later the choice persists: the restore token
// the portal hands out with each Start is kept in the secret store and sent
// with the next SelectSources, so the desktop asks once. Every Start issues a
// new token, which replaces the stored one; a start that fails with a stored
// token drops it (the next open shows the chooser again). Tokens stay in
// SecureBytes and are turned into a D-Bus string only for the call.
//
// The session is closed on destruction and by close(); when the desktop
// closes it (Session.Closed) the closed handler hears a sentence. While open()
// waits, a second open() throws, and the portal must not be destroyed.
class ScreenCastPortal final : public QObject {
    Q_OBJECT
public:
    // The keyring account of the restore token.
    static const QString kTokenAccount;
    // How long a request may wait for the desktop's answer (a chooser dialog).
    static constexpr std::chrono::minutes kAnswerBound{5};

    // What a session asks for beyond the monitors. The screen recorder's own
    // session shows the pointer and keeps its choice apart, under its own
    // account, so neither session uses up the other's token.
    struct Options {
        QString tokenAccount = kTokenAccount;
        bool showsPointer = false;
    };

    ScreenCastPortal(SecretStore& secrets, Clock& clock, QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~ScreenCastPortal() override;

    // Before the first open().
    void setOptions(Options options) { m_options = std::move(options); }

    // Opens a session unless one is live; `multiple` lets the user (or the
    // saved choice) share every monitor. A live session opened with another
    // `multiple` is closed and opened again. Throws ScreenCastError.
    void open(bool multiple);
    bool isOpen() const { return m_open; }
    // The streams of the live session, in the portal's order.
    const std::vector<ScreenCastStream>& streams() const { return m_streams; }

    // A new connection to the session's PipeWire remote; the caller owns the
    // descriptor. Throws ScreenCastError.
    int openPipeWireRemote();

    // Ends the live session (Session.Close); no closed-handler call.
    void close();
    // Withdraws the request open() is waiting on; open() then throws.
    void cancel();
    // "Choose screens again": drops the saved choice and ends the session, so
    // the next open shows the desktop's chooser.
    void forgetSelection();

    // Called on the main thread when the desktop ended the session.
    void setClosedHandler(std::function<void(const QString& sentence)> handler) { m_closedHandler = std::move(handler); }

    // For the access check; any thread. Whether a saved choice exists (read
    // from the secret store once, then followed), and whether the desktop
    // refused the last start.
    bool hasSavedChoice();
    bool lastStartRefused() const { return m_refused; }

public slots:
    // Public, taking the message: the bus delivers signals only to public slots.
    void onResponse(const QDBusMessage& message);
    void onSessionClosed(const QDBusMessage& message);

private:
    struct Answer {
        uint code = 2;
        QVariantMap results;
    };

    QVariant property(const QString& name);
    // Calls `method` with `arguments` then `options` (a handle_token added)
    // and waits for its Response. Throws ScreenCastError for a failed call,
    // a missing answer or a cancel; returns the answer whatever its code.
    Answer request(const QString& method, QList<QVariant> arguments, QVariantMap options);
    void openSession(bool multiple);
    void storeToken(const QVariant& token);
    void dropToken();

    SecretStore& m_secrets;
    Clock& m_clock;
    Options m_options;
    QDBusConnection m_bus;

    std::atomic<bool> m_open{false};
    bool m_multiple = false;
    bool m_opening = false;
    QString m_session; // the session's object path while open
    std::vector<ScreenCastStream> m_streams;
    std::function<void(const QString&)> m_closedHandler;

    // The request being awaited.
    QString m_requestPath;
    std::optional<Answer> m_answer;
    bool m_cancelled = false;
    std::function<void()> m_wake;
    int m_serial = 0;

    std::atomic<bool> m_refused{false};
    std::atomic<int> m_tokenKnown{-1}; // -1 not read yet, 0 none, 1 saved
};

} // namespace tavrik
