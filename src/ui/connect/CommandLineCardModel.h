#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// The "Command line" card: puts tavrik-cli on the user's command path as
// `tavrik`, by a symbolic link, in the first of three ways that works:
//  1. ~/.local/bin/tavrik with the user's own rights;
//  2. /usr/local/bin/tavrik through pkexec, which asks for an administrator's
//     password (`/bin/ln -sfT -- <cli> /usr/local/bin/tavrik`, an argument
//     list, no shell); its exit status 126 means the prompt was dismissed,
//     127 that there is no pkexec or no agent to ask;
//  3. a sudo line copied for the user to paste in a terminal, the client's
//     path quoted so that nothing in it runs.
// The command counts as installed when either link names this client, read
// without resolving it further. A folder at a link's place is never removed.
//
// Main thread. An install runs off it (the password prompt waits for the
// user); the Install button is disabled meanwhile.
class CommandLineCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    // The local API's switch, the same setting connecting an AI tool turns on.
    Q_PROPERTY(bool hasAPISwitch READ hasAPISwitch CONSTANT)
    Q_PROPERTY(bool apiEnabled READ apiEnabled NOTIFY apiChanged)
    Q_PROPERTY(QString apiTitle READ apiTitle CONSTANT)
    Q_PROPERTY(QString apiDetail READ apiDetail CONSTANT)
    Q_PROPERTY(QString rowTitle READ rowTitle CONSTANT)
    Q_PROPERTY(bool installed READ installed NOTIFY changed)
    Q_PROPERTY(QString installedPath READ installedPath NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool installing READ installing NOTIFY changed)
    Q_PROPERTY(QString installLabel READ installLabel NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY changed)
public:
    static inline const QString kTitle = QStringLiteral("Command line");
    static inline const QString kNote = QStringLiteral(
        "tavrik search, tavrik ask, tavrik recent and tavrik context (the last minutes as text for an AI tool) in a terminal. Uses "
        "the local API: turn it on below, or connect an AI tool.");
    // Without the switch here: where the API is turned on.
    static inline const QString kNoteWithoutSwitch = QStringLiteral(
        "tavrik search, tavrik ask, tavrik recent and tavrik context (the last minutes as text for an AI tool) in a terminal. Uses "
        "the local API, which connecting an AI tool in Settings → Connect → AI tools turns on.");
    static inline const QString kAPITitle = QStringLiteral("Local API");
    static inline const QString kAPIDetail = QStringLiteral(
        "The tavrik command reaches Tavrik through it. It answers on 127.0.0.1 only, to anything on this computer that holds the "
        "token in api.json, which only you can read.");
    static inline const QString kInstalled = QStringLiteral("Installed. Open a new terminal window and type tavrik.");
    static inline const QString kInstalledOffPath =
        QStringLiteral("Installed in ~/.local/bin. Sign in again, or add it to PATH, then type tavrik.");
    static inline const QString kCancelled = QStringLiteral("Cancelled. You can also paste the command from Copy command into a terminal.");
    static inline const QString kCopiedAfterFailure =
        QStringLiteral("Could not install it. The command is on the clipboard: paste it in a terminal, it asks for your password.");
    static inline const QString kCopied = QStringLiteral("Copied. Paste it in a terminal.");
    static inline const QString kSystemLink = QStringLiteral("/usr/local/bin/tavrik");

    struct Result {
        int status = 0;
        QString output;
    };

    struct Services {
        QString cliPath;
        // The user's home folder; its .local/bin takes the first link.
        QString home;
        // The link the administrator route makes.
        QString systemLink = kSystemLink;
        QString pkexec = QStringLiteral("/usr/bin/pkexec");
        // The folders of the command path, to tell whether ~/.local/bin is one.
        QStringList path;
        // Runs a program with arguments and waits. Unset skips the
        // administrator route.
        std::function<Result(const QString& program, const QStringList& arguments)> run;
        // Unset hides "Copy command" and leaves a failed install at its sentence.
        std::function<void(const QString&)> copyText;
        // Runs the install off the main thread; the shared pool when empty.
        std::function<void(std::function<void()>)> runner;
        // The "localAPIEnabled" setting and its setter (stores at once);
        // either unset hides the switch.
        std::function<bool()> localAPIEnabled;
        std::function<void(bool)> setLocalAPIEnabled;
    };

    explicit CommandLineCardModel(Services services, QObject* parent = nullptr);

    QString title() const { return kTitle; }
    QString note() const { return hasAPISwitch() ? kNote : kNoteWithoutSwitch; }
    bool hasAPISwitch() const { return m_services.localAPIEnabled && m_services.setLocalAPIEnabled; }
    bool apiEnabled() const { return hasAPISwitch() && m_services.localAPIEnabled(); }
    QString apiTitle() const { return kAPITitle; }
    QString apiDetail() const { return kAPIDetail; }
    Q_INVOKABLE void setAPIEnabled(bool enabled);
    // The owner's word that the setting changed (here or elsewhere).
    void localAPIDidChange() { emit apiChanged(); }
    QString rowTitle() const { return QStringLiteral("The tavrik command"); }
    bool installed() const { return !m_installedPath.isEmpty(); }
    // The link that names the client, "~/" for the home folder; empty when none does.
    QString installedPath() const { return m_installedPath; }
    QString detail() const;
    bool installing() const { return m_installing; }
    QString installLabel() const;
    bool canCopy() const { return bool(m_services.copyText); }
    QString message() const { return m_message; }

    QString userLink() const;
    // "sudo mkdir -p /usr/local/bin && sudo ln -sf '<cli>' /usr/local/bin/tavrik".
    QString sudoLine() const;
    // The link at `path` names `cli`, read without resolving it further.
    static bool linksTo(const QString& path, const QString& cli);

    Q_INVOKABLE void install();
    Q_INVOKABLE void copyCommand();

signals:
    void changed();
    void apiChanged();

private:
    struct Outcome {
        QString message;
        bool copy = false;
    };
    // The three routes in turn; any thread.
    static Outcome installLink(const Services& services, const QString& userLink);
    QString findInstalled() const;
    void setState(const QString& installedPath, bool installing, const QString& message);

    Services m_services;
    QString m_installedPath;
    bool m_installing = false;
    QString m_message;
};

} // namespace tavrik
