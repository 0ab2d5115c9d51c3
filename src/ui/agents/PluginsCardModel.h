#pragma once

#include "ui/agents/PluginListModel.h"
#include "ui/agents/PluginReviewModel.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Clock;
class Database;

// The plugins card: the plugins in the plugins folder with their approval
// (`plugins`, problem folders after them), the review sheet (`review`), and
// one line of feedback (`message`) that the last install, test, approval
// or removal set and nothing else clears.
//
// Listing, installing and test runs work off the main thread and come back
// through runOnMain; only the newest listing is shown, and each test result
// overwrites the message when it lands. Approval per row is asked when the
// list is read, with the cached digests. A hook left unset hides its
// control; without `approvals` the card only lists. Main thread only.
class PluginsCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window that shows the card")
    Q_PROPERTY(PluginListModel* plugins READ plugins CONSTANT)
    Q_PROPERTY(PluginReviewModel* review READ review CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString introduction READ introduction CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY messageChanged)
    Q_PROPERTY(bool canInstall READ canInstall CONSTANT)
    Q_PROPERTY(bool canBrowseGallery READ canBrowseGallery CONSTANT)
    Q_PROPERTY(bool canOpenFolder READ canOpenFolder CONSTANT)
    Q_PROPERTY(bool canReveal READ canReveal CONSTANT)
    Q_PROPERTY(bool canManage READ canManage CONSTANT)

public:
    struct Services {
        PluginApprovals* approvals = nullptr; // the application's; must outlive the card
        // A folder picker (prompt "Install", message kInstallPrompt); the
        // chosen folder, or nothing when cancelled.
        std::function<std::optional<QString>()> chooseFolder;
        std::function<void(const QUrl&)> openURL; // the default handler
        std::function<void(const QString& path)> openFolder; // in the file manager
        std::function<void(const QString& file)> reveal; // selects it in the file manager
        // The open store, or nothing; a plugin's agent is added only with one.
        std::function<std::shared_ptr<Database>()> database;
        // A plugin's agent was stored (main thread): the agents card beside
        // this one shows it.
        std::function<void()> agentAdded;
        // The data folder (its api.json hands a test run the local API), or
        // nothing before storage is ready.
        std::function<std::optional<QString>()> dataFolder;
        Clock* clock = nullptr; // the system clock when null
        // Runs background work; tests pass one that holds or runs it inline.
        std::function<void(std::function<void()>)> background; // the shared pool when unset
    };

    static inline const QString kTitle = QStringLiteral("Plugins");
    static inline const QString kIntroduction = QStringLiteral(
        "A plugin is a small program an agent hands its output to: post it somewhere, file it, speak it, anything a script can do. "
        "Tavrik runs a plugin only after you have read and approved it, and asks again whenever it changes.");
    // With nothing listed: the ways to get one that the card offers.
    static QString emptyText(bool gallery, bool install);
    static inline const QString kInstallPrompt = QStringLiteral("Choose a plugin folder (it holds plugin.md and its program).");
    static constexpr int kQuotedCharacters = 300;

    explicit PluginsCardModel(Services services, QObject* parent = nullptr);

    PluginListModel* plugins() { return &m_plugins; }
    PluginReviewModel* review() { return &m_review; }
    QString title() const { return kTitle; }
    QString introduction() const { return kIntroduction; }
    QString emptyText() const { return emptyText(canBrowseGallery(), canInstall()); }
    QString message() const { return m_message.value_or(QString()); }
    bool hasMessage() const { return m_message.has_value(); }
    bool canInstall() const { return bool(m_services.chooseFolder); }
    bool canBrowseGallery() const;
    bool canOpenFolder() const { return bool(m_services.openFolder); }
    bool canReveal() const { return bool(m_services.reveal); }
    bool canManage() const { return m_services.approvals != nullptr; }

    // The view calls it whenever the card is shown.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void install();
    Q_INVOKABLE void browseGallery();
    // Creates the plugins folder (0700) when it is missing, then opens it.
    Q_INVOKABLE void openPluginsFolder();
    Q_INVOKABLE void test(int row);
    // Opens the review sheet for that row's plugin.
    Q_INVOKABLE void startReview(int row);
    Q_INVOKABLE void revealProgram(int row);
    Q_INVOKABLE void revoke(int row);
    // No confirmation: the folder goes to the trash and its approval with it.
    Q_INVOKABLE void moveToTrash(int row);

    // Installs the folder as the picker would have chosen it.
    void installFolder(const QString& folder);

signals:
    void messageChanged();

private:
    void setMessage(const QString& message);
    void finishReview(const Plugin& plugin, bool approved);
    QDateTime now() const;

    Services m_services;
    PluginListModel m_plugins;
    PluginReviewModel m_review;
    std::optional<QString> m_message;
    // Counts listings asked for, so only the newest one is shown.
    std::uint64_t m_listing = 0;
};

} // namespace tavrik
