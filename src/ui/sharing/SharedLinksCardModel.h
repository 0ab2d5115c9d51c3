#pragma once

#include "database/RecordingRecord.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class ClipboardWriter;
class Database;
class ShareService;
class UrlOpener;

// The rows of the settings' Library card: every item uploaded from this
// computer, newest first.
class SharedLinkListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the Library card")
public:
    // kindRole: SharedLinkRecord::Kind as int; symbolRole: its tile's glyph;
    // titleRole: the title or "Untitled"; dateRole: the local date and time.
    enum Role { slugRole = Qt::UserRole + 1, kindRole, titleRole, dateRole, lastRole, removingRole, symbolRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Announces only the rows that changed while the slugs stay in place;
    // any other change resets the list.
    void setLinks(QList<SharedLinkRecord> links, QString deleting);
    const QList<SharedLinkRecord>& links() const { return m_links; }
    // The row with `slug`; nothing when no row has it.
    std::optional<SharedLinkRecord> link(const QString& slug) const;

private:
    QList<SharedLinkRecord> m_links;
    QString m_deleting;
};

// The settings' Library card: where uploads are kept, the account link with
// its actions, and every uploaded item with copy, open and remove. An item is
// removed from the service first; only then are its local records touched.
//
// Main thread.
class SharedLinksCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(SharedLinkListModel* links READ links CONSTANT)
    Q_PROPERTY(bool setUp READ setUp NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool linked READ linked NOTIFY changed)
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY changed) // the e-mail or "Not connected"
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    // "Approve code ABCD-EFGH in your browser"; "" without a code
    Q_PROPERTY(QString codeText READ codeText NOTIFY changed)
    Q_PROPERTY(QString accountProblem READ accountProblem NOTIFY changed)
    Q_PROPERTY(QString deleting READ deleting NOTIFY changed) // slug being removed; ""
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool confirming READ confirming NOTIFY changed)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy CONSTANT)
    Q_PROPERTY(bool canOpen READ canOpen CONSTANT)
    Q_PROPERTY(AccountState accountState READ accountState NOTIFY changed)
    Q_PROPERTY(QString displayCode READ displayCode NOTIFY changed) // "ABCD-EFGH"; "" without a code
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY changed)
    Q_PROPERTY(QString notSetUpText READ notSetUpText CONSTANT)
    // The site's two addresses can be given here (not set up, a store given).
    Q_PROPERTY(bool canSetUp READ canSetUp NOTIFY changed)
    Q_PROPERTY(QString setUpProblem READ setUpProblem NOTIFY changed)

public:
    // The account row, in the order it is chosen: an e-mail is known, else a
    // link flow runs, else neither.
    enum class AccountState { Connected, Connecting, NotConnected };
    Q_ENUM(AccountState)

    struct Services {
        ShareService* service = nullptr; // required; outlives the card
        std::function<std::shared_ptr<Database>()> database; // none or null: no rows
        // The recorder forgets the upload mark of the recording with this slug.
        std::function<void(const QString& slug)> clearRecordingShare;
        // The key of the "record the screen" shortcut as shown; "" when none.
        std::function<QString()> recordScreenShortcut;
        std::shared_ptr<ClipboardWriter> clipboard; // none: copy hidden
        std::shared_ptr<UrlOpener> urlOpener; // none: open hidden
        // Stores the sharing site (an https origin) and its upload host, as
        // checked here; none hides the setup.
        std::function<void(const QString& site, const QString& uploadHost)> storeSite;
    };

    static inline const QString kBadSite =
        QStringLiteral("The site must be an https address without a path, such as https://library.example.org.");
    static inline const QString kBadUploadHost = QStringLiteral("The upload host must be a host name, such as uploads.example.org.");

    explicit SharedLinksCardModel(Services services, QObject* parent = nullptr);
    ~SharedLinksCardModel() override;

    SharedLinkListModel* links() const { return m_links; }
    bool setUp() const;
    QString explanation() const;
    QString emptyText() const;
    bool linked() const;
    QString accountTitle() const;
    bool connecting() const;
    QString codeText() const;
    QString accountProblem() const;
    QString deleting() const { return m_deleting.value_or(QString()); }
    QString problem() const { return m_problem.value_or(QString()); }
    bool confirming() const { return m_confirmDelete.has_value(); }
    QString confirmMessage() const;
    bool canCopy() const;
    bool canOpen() const;
    AccountState accountState() const;
    QString displayCode() const;
    // Off while a removal runs, without an e-mail, or when sharing is not set up.
    bool canRemove() const;
    QString notSetUpText() const;
    bool canSetUp() const { return m_services.storeSite && !setUp(); }
    QString setUpProblem() const { return m_setUpProblem.value_or(QString()); }
    // Checks both addresses, stores them and points the service at them;
    // a wrong one says which and changes nothing.
    Q_INVOKABLE void setUpSharing(const QString& site, const QString& uploadHost);

    // Reads the rows again (the card came on screen).
    Q_INVOKABLE void load();
    Q_INVOKABLE void copyLink(const QString& slug);
    Q_INVOKABLE void open(const QString& slug);
    Q_INVOKABLE void askRemove(const QString& slug);
    Q_INVOKABLE void cancelRemove();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void connectAccount();
    Q_INVOKABLE void cancelConnect();
    Q_INVOKABLE void openLibrary();
    Q_INVOKABLE void disconnect();

signals:
    void changed();

private:
    void showLinks(QList<SharedLinkRecord> links);

    Services m_services;
    SharedLinkListModel* m_links;
    std::optional<QString> m_deleting;
    std::optional<QString> m_problem;
    std::optional<SharedLinkRecord> m_confirmDelete;
    std::optional<QString> m_setUpProblem;
};

} // namespace tavrik
