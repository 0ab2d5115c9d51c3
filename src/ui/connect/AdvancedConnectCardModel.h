#pragma once

#include "ui/connect/SqlConsoleModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

// The "Advanced" card of the Connect page: behind a disclosure, what reaching
// the local API by hand needs (its address, where the token lives, the
// routes and the MCP tools), the reveal and renew actions, and why the server
// did not start. The card has no switch: the AI tools card turns the API on
// and off; this one only reads the switch, the port and the error, which the
// owner reports through localAPIDidChange(). Main thread.
class AdvancedConnectCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString disclosure READ disclosure CONSTANT)
    Q_PROPERTY(bool open READ open WRITE setOpen NOTIFY openChanged)
    // Null while closed: closing discards the console and its result.
    Q_PROPERTY(SqlConsoleModel* console READ console NOTIFY openChanged)
    Q_PROPERTY(QString warningTitle READ warningTitle CONSTANT)
    Q_PROPERTY(QString warningMessage READ warningMessage CONSTANT)
    Q_PROPERTY(QString routes READ routes CONSTANT)
    Q_PROPERTY(QString tools READ tools CONSTANT)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY changed)
    Q_PROPERTY(bool canReveal READ canReveal CONSTANT)
    Q_PROPERTY(bool canRenew READ canRenew CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    // The first port the local API server tries, shown while none is known.
    static constexpr int kPlaceholderPort = 17370;

    struct Services {
        std::function<bool()> localAPIEnabled;
        std::function<int()> localAPIPort; // 0 while nothing listens
        std::function<std::optional<QString>()> localAPIError;
        // Unset hides its button.
        std::function<void()> revealConfig;
        std::function<void()> renewToken;
        // A fresh console for each opening; unset hides the console.
        std::function<SqlConsoleModel*()> makeConsole;
    };

    explicit AdvancedConnectCardModel(Services services, QObject* parent = nullptr);

    QString title() const { return QStringLiteral("Advanced"); }
    QString disclosure() const { return QStringLiteral("Local API details and SQL console"); }
    bool open() const { return m_open; }
    void setOpen(bool open);
    SqlConsoleModel* console() const { return m_console.get(); }
    QString warningTitle() const { return QStringLiteral("Anything on this computer holding the token can read your memory."); }
    QString warningMessage() const
    {
        return QStringLiteral(
            "The bearer token is in api.json next to the database, readable by you only. The server answers on 127.0.0.1 only.");
    }
    QString routes() const;
    QString tools() const;
    // "http://127.0.0.1:<port>/v1", the placeholder port while none listens.
    QString address() const { return m_shown.address; }
    // Reveal and renew work only while the switch is on.
    bool actionsEnabled() const { return m_shown.actionsEnabled; }
    bool canReveal() const { return bool(m_services.revealConfig); }
    bool canRenew() const { return bool(m_services.renewToken); }
    // Empty while the server has no start error.
    QString error() const { return m_shown.error; }

    Q_INVOKABLE void revealConfig();
    Q_INVOKABLE void renewToken();

    void localAPIDidChange();

signals:
    void openChanged();
    void changed();

private:
    struct Shown {
        QString address;
        bool actionsEnabled = false;
        QString error;
        bool operator==(const Shown&) const = default;
    };
    Shown read() const;

    Services m_services;
    bool m_open = false;
    std::unique_ptr<SqlConsoleModel> m_console;
    Shown m_shown;
};

} // namespace tavrik
