#pragma once

#include "connectors/ConnectorKind.h"
#include "ui/connect/ConnectorCardServices.h"
#include "ui/connect/ConnectorSheetModel.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <set>

namespace tavrik {

class ConnectedAppsCardModel;

// One row per connector kind, in the kinds' order, with whether the card
// counts it as connected. Only rows whose state flipped are announced.
class ConnectorRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the connected apps card")
public:
    enum Role { KindRole = Qt::UserRole + 1, NameRole, SummaryRole, SymbolRole, ConnectedRole };

    explicit ConnectorRows(const ConnectedAppsCardModel& card);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void connectedChanged(const std::set<ConnectorKind>& before);

private:
    const ConnectedAppsCardModel& m_card;
};

// The "Connected apps" card: the six outside apps with their state, the
// sheet that connects one or edits its settings (`sheet`), and Disconnect,
// which removes a kind's settings at once and asks nothing.
//
// `connected` is read when the card is made, after every Disconnect and
// every time the sheet closes; each card keeps its own. The reads and the
// removal run off the main thread (the keyring may wait for an unlock), and
// only the newest read is applied, so a slow earlier one cannot undo a
// later change. Main thread.
class ConnectedAppsCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window that shows the card")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString warningTitle READ warningTitle CONSTANT)
    Q_PROPERTY(QString warningMessage READ warningMessage CONSTANT)
    Q_PROPERTY(tavrik::ConnectorRows* rows READ rows CONSTANT)
    Q_PROPERTY(tavrik::ConnectorSheetModel* sheet READ sheet CONSTANT)
    Q_PROPERTY(bool canConnect READ canConnect CONSTANT)
    Q_PROPERTY(bool canDisconnect READ canDisconnect CONSTANT)
public:
    static inline const QString kTitle = QStringLiteral("Connected apps");
    static inline const QString kWarningTitle = QStringLiteral("A connected app receives what you send it.");
    static inline const QString kWarningMessage = QStringLiteral(
        "Agents and Ask can send what they write to your tools. Off until you connect one, with your own token, kept in your "
        "keyring. Tavrik sends only the text an agent writes for that app, or an answer you choose to send; never your screen, "
        "recordings or search history.");

    explicit ConnectedAppsCardModel(ConnectorCardServices services, QObject* parent = nullptr);

    ConnectorRows* rows() { return &m_rows; }
    ConnectorSheetModel* sheet() { return &m_sheet; }
    const std::set<ConnectorKind>& connected() const { return m_connected; }
    // The kind whose sheet is open.
    std::optional<ConnectorKind> editing() const { return m_editing; }
    bool canConnect() const { return m_services.test && m_services.save; }
    bool canDisconnect() const { return bool(m_services.remove); }

    // "Connect" and "Edit" of a row: both open the sheet for its kind.
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void disconnect(int row);
    Q_INVOKABLE void refresh();

    QString title() const { return kTitle; }
    QString warningTitle() const { return kWarningTitle; }
    QString warningMessage() const { return kWarningMessage; }

private:
    void sheetClosed();
    // Runs `work` off the main thread and applies the connected set it gives,
    // unless a later read was started meanwhile.
    void read(std::function<std::set<ConnectorKind>()> work);
    void setConnected(std::set<ConnectorKind> kinds);

    ConnectorCardServices m_services;
    ConnectorRows m_rows;
    ConnectorSheetModel m_sheet;
    std::set<ConnectorKind> m_connected;
    std::optional<ConnectorKind> m_editing;
    std::uint64_t m_reads = 0;
};

} // namespace tavrik
