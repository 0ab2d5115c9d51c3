#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace tavrik {

// One open-source component, model or font family the program ships or
// downloads. The model entries' ids are the `licenseID`s of their packages.
struct LicenseEntry {
    QString id;
    QString name;
    QString what; // its role in Tavrik, one sentence
    QString license;
    QStringList files; // licence documents, without ".txt", in display order
    QString source; // host and path, no scheme
    // Where the publisher keeps terms this build may not carry (https); the
    // pane offers to open them there.
    QUrl termsURL{};

    bool operator==(const LicenseEntry&) const = default;

    // The table in sidebar order; never empty.
    static const std::vector<LicenseEntry>& all();
    // The readable documents of `files` in `folder`, joined by a rule of
    // em dashes; a missing or unreadable document is skipped, so the text is
    // empty when none could be read. Read on every call: nothing is cached.
    QString licenseText(const QString& folder = kFolder) const;

    static inline const QString kFolder = QStringLiteral(":/licenses");
};

// The licences window's state: the sidebar's rows and the entry shown. There
// is one for the life of the process (the window is kept when closed), so the
// selection survives closing; each opener sets it anew. Main thread only.
class LicensesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application with the licences window")
    Q_PROPERTY(QString selectedID READ selectedID WRITE setSelectedID NOTIFY selectedIDChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectedIDChanged)
    Q_PROPERTY(QString name READ name NOTIFY selectedIDChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY selectedIDChanged)
    Q_PROPERTY(QString what READ what NOTIFY selectedIDChanged)
    Q_PROPERTY(QString shownText READ shownText NOTIFY selectedIDChanged)
    Q_PROPERTY(bool canOpenTerms READ canOpenTerms NOTIFY selectedIDChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, LicenseRole, SelectedRole };

    static inline const QString kMissingText = QStringLiteral("The license text is missing from this build.");
    // Followed by the address, on a line of its own so it is never broken
    // after its "https://".
    static inline const QString kPublishedText =
        QStringLiteral("This build does not carry a copy of these terms. They are published at this address:\n\n");

    // `show` brings the window forward; `folder` holds the documents.
    explicit LicensesModel(std::function<void()> show, QString folder = LicenseEntry::kFolder, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString selectedID() const { return m_selectedID; }
    void setSelectedID(const QString& id);
    bool hasSelection() const { return selected() != nullptr; }
    QString name() const;
    // "<licence> · <source>"
    QString subtitle() const;
    QString what() const;
    // The selected entry's documents; without any, where its terms are
    // published, else kMissingText.
    QString shownText() const;
    // The selected entry's terms can be opened where they are published.
    bool canOpenTerms() const;

    // Opens an https address in the browser; unset, no terms are opened.
    void setOpenURL(std::function<void(const QUrl&)> openURL) { m_openURL = std::move(openURL); }
    Q_INVOKABLE void openTerms();

    // Selects `id` when the table has it (else keeps the selection) and
    // shows the window either way.
    Q_INVOKABLE void open(const QString& id);

signals:
    void selectedIDChanged();

private:
    const LicenseEntry* selected() const;

    std::function<void()> m_show;
    std::function<void(const QUrl&)> m_openURL;
    QString m_folder;
    QString m_selectedID;
};

} // namespace tavrik
