#pragma once

#include "sharing/ShareRecords.h"
#include "sharing/ShareService.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class ClipboardWriter;
class UrlOpener;

// The upload-and-share panel of one item (a meeting page or a recording):
// link the account, upload privately, then choose who may see it, invite
// people, copy or open the link, or remove it from the library. The panel
// stores nothing: the embedding window gives it the upload and two
// callbacks, records the created item itself and hands the slug back with
// setSlug(). Changes to the item go through one runner that marks the panel
// busy; uploads and changes run to their end even when the panel has gone.
//
// Main thread.
class LibraryShareModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window that embeds the panel")
    Q_PROPERTY(Situation situation READ situation NOTIFY changed)
    Q_PROPERTY(Part part READ part NOTIFY changed)
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString loadingKey READ loadingKey NOTIFY changed)
    // The account (not connected situation).
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    Q_PROPERTY(QString codeText READ codeText NOTIFY changed) // "Code ABCD-EFGH"; "" without a code
    Q_PROPERTY(QString accountProblem READ accountProblem NOTIFY changed) // "": none
    Q_PROPERTY(bool canSignUp READ canSignUp NOTIFY changed)
    Q_PROPERTY(QString notSetUpText READ notSetUpText CONSTANT)
    Q_PROPERTY(bool canOpenSharingSettings READ canOpenSharingSettings CONSTANT)
    // Ready to upload and uploading.
    Q_PROPERTY(QString uploadNoticeTitle READ uploadNoticeTitle CONSTANT)
    Q_PROPERTY(QString uploadNoticeMessage READ uploadNoticeMessage NOTIFY changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    // The failure notice under every situation.
    Q_PROPERTY(QString problem READ problemText NOTIFY changed) // "": none
    Q_PROPERTY(QString problemTitle READ problemTitle NOTIFY changed)
    // Uploaded: the item's controls.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool itemLoaded READ itemLoaded NOTIFY changed)
    Q_PROPERTY(int visibility READ visibility NOTIFY changed) // share::Visibility as int
    Q_PROPERTY(QString visibilityCaption READ visibilityCaption NOTIFY changed)
    Q_PROPERTY(QVariantList invites READ invites NOTIFY changed) // {email, viewed}
    Q_PROPERTY(QString emails READ emails WRITE setEmails NOTIFY changed)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy CONSTANT)
    Q_PROPERTY(bool canOpen READ canOpen CONSTANT)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    Q_PROPERTY(QString copyHelp READ copyHelp NOTIFY changed)
    Q_PROPERTY(bool confirmRemove READ confirmRemove NOTIFY changed)
    Q_PROPERTY(QString removeMessage READ removeMessage NOTIFY changed)

public:
    enum class Situation { notSetUp, notConnected, readyToUpload, uploading, uploaded };
    Q_ENUM(Situation)
    enum class Kind { video, meeting };
    Q_ENUM(Kind)
    // The part of the panel a situation shows (QML reads only capitalised
    // enum keys): ready to upload and uploading share one.
    enum class Part { NotSetUp, NotConnected, Upload, Uploaded };
    Q_ENUM(Part)

    // What the window gives the panel.
    struct Embedding {
        Kind kind = Kind::meeting;
        std::optional<QString> slug; // the recorded item, when there is one
        // Creates the item; may report the sent fraction from any thread,
        // and calls `done` once (any thread) with the outcome.
        std::function<void(ShareClient::Progress progress, std::function<void(ShareResult<share::Created>)> done)> upload;
        std::function<void(const share::Created&)> onUploaded;
        std::function<void()> onRemoved;
    };
    struct Services {
        ShareService* service = nullptr; // required; outlives the panel
        std::shared_ptr<UrlOpener> urlOpener; // none: sign-up and open are hidden
        std::shared_ptr<ClipboardWriter> clipboard; // none: copy is hidden
        // Settings → Connect, where the Library card sets sharing up; none
        // hides the button beside "not set up".
        std::function<void()> openSharingSettings = {};
    };

    LibraryShareModel(Embedding embedding, Services services, QObject* parent = nullptr);
    ~LibraryShareModel() override;

    Situation situation() const;
    Part part() const;
    Kind kind() const { return m_embedding.kind; }
    // "true-<slug>" when connected, "false-<slug>" when not ("" for no slug).
    QString loadingKey() const;
    // The window recorded (or forgot) the item.
    void setSlug(const std::optional<QString>& slug);
    const std::optional<QString>& slug() const { return m_slug; }
    const std::optional<share::Item>& item() const { return m_item; }

    bool connecting() const;
    QString codeText() const;
    QString accountProblem() const;
    bool canSignUp() const;
    bool canOpenSharingSettings() const { return bool(m_services.openSharingSettings); }
    Q_INVOKABLE void openSharingSettings();
    static QString notSetUpText();
    QString uploadNoticeTitle() const;
    QString uploadNoticeMessage() const;
    bool uploading() const { return m_uploading; }
    double progress() const { return m_progress; }
    QString progressText() const;
    QString problemText() const { return m_problem.value_or(QString()); }
    QString problemTitle() const;
    bool limitReached() const { return m_limitReached; }
    bool busy() const { return m_busy; }
    bool itemLoaded() const { return m_item.has_value(); }
    int visibility() const;
    QString visibilityCaption() const;
    QVariantList invites() const;
    QString emails() const { return m_emails; }
    void setEmails(const QString& emails);
    QString message() const { return m_message; }
    void setMessage(const QString& message);
    bool canSend() const;
    bool canCopy() const { return m_services.clipboard != nullptr; }
    bool canOpen() const { return m_services.urlOpener != nullptr; }
    bool copied() const { return m_copied; }
    QString copyHelp() const;
    bool confirmRemove() const { return m_confirmRemove; }
    QString removeMessage() const;
    // The loaded item's address, else the site's "r/<slug>".
    QString link() const;

    // Parts at every space, comma, semicolon and line feed, empty parts dropped.
    static QStringList splitAddresses(const QString& text);

    // The panel came on screen: loads when the loading key differs from the last load.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void connectAccount();
    Q_INVOKABLE void cancelConnect();
    Q_INVOKABLE void signUp();
    Q_INVOKABLE void startUpload();
    Q_INVOKABLE void choose(int visibility);
    Q_INVOKABLE void sendInvites();
    Q_INVOKABLE void removeInvite(const QString& email);
    Q_INVOKABLE void askRemove();
    Q_INVOKABLE void cancelRemove();
    Q_INVOKABLE void removeItem();
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void openLink();

signals:
    void changed();

private:
    // Called once, on the main thread, with the change's failure or none.
    using Finish = std::function<void(const std::optional<ShareFailure>& failure)>;

    void load();
    // Loads again when the panel is on screen and the key moved on.
    void reloadIfKeyChanged();
    void accountChanged();
    // The runner of every item change: busy until `change` finishes.
    void run(const std::function<void(Finish finish)>& change);
    ShareService& service() const { return *m_services.service; }
    const TavrikAccount& account() const;

    Embedding m_embedding;
    Services m_services;
    std::optional<QString> m_slug;
    std::optional<share::Item> m_item;
    bool m_uploading = false;
    double m_progress = 0;
    bool m_busy = false;
    std::optional<QString> m_problem;
    bool m_limitReached = false;
    QString m_emails;
    QString m_message;
    bool m_copied = false;
    bool m_confirmRemove = false;
    std::optional<QString> m_loadedKey; // none until the panel appeared
    int m_loadGeneration = 0; // a load whose generation moved on is dropped
};

} // namespace tavrik
