#pragma once

#include "common/Cancellation.h"
#include "common/Clock.h"
#include "connectors/ConnectorClient.h"
#include "ui/connect/ConnectorCardServices.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace tavrik {

class ConnectorSheetModel;

// The settings fields of the sheet's kind, in the kind's order, each with
// the text typed for it. Only a row whose text changed is announced; a new
// kind resets the list.
class ConnectorFieldList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the connector sheet")
public:
    enum Role { KeyRole = Qt::UserRole + 1, LabelRole, PlaceholderRole, SecretRole, HelpRole, OptionalRole, ValueRole };

    explicit ConnectorFieldList(const ConnectorSheetModel& sheet);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void kindChanged();
    void valueChanged(const QString& key);
    void valuesChanged();

private:
    const ConnectorSheetModel& m_sheet;
};

// The sheet that connects one outside app or edits its settings: the kind's
// fields over a working copy of its values, proven with one real request and
// stored only when that request passed. Shown while `shown` holds; every
// opening starts from empty values and no result, then shows the stored
// settings once they are read.
//
// The hooks may wait on the keyring or the network, so each runs off the main
// thread and its result lands back here; a result of an earlier opening is
// dropped. Closing (Cancel, Escape, or the pause after success) cancels a
// running check: its request is aborted, nothing is saved after it and
// nothing it finds is shown. A passed check shows "Connected." and closes the
// sheet kCloseDelay later on the clock. Main thread.
class ConnectorSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the connected apps card")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title NOTIFY shownChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY shownChanged)
    Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY shownChanged)
    Q_PROPERTY(QString noticeMessage READ noticeMessage NOTIFY changed)
    Q_PROPERTY(tavrik::ConnectorFieldList* fields READ fields CONSTANT)
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString resultTitle READ resultTitle NOTIFY changed)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY changed)
    Q_PROPERTY(QString checkLabel READ checkLabel NOTIFY changed)
public:
    enum class State { Entering, Checking, Refused, Connected };
    Q_ENUM(State)

    static constexpr Clock::Duration kCloseDelay{900};
    static inline const QString kRefusedTitle = QStringLiteral("Tavrik could not connect.");
    static inline const QString kConnectedTitle = QStringLiteral("Connected.");

    // `closed` runs after every close, once the sheet is hidden.
    ConnectorSheetModel(ConnectorCardServices services, std::function<void()> closed, QObject* parent = nullptr);
    ~ConnectorSheetModel() override;

    // Shows the sheet for `kind` from its initial state and reads the kind's
    // stored settings and hosts off the main thread.
    void open(ConnectorKind kind);
    std::optional<ConnectorKind> kind() const { return m_kind; }
    const ConnectorClient::Values& values() const { return m_values; }

    bool shown() const { return m_shown; }
    QString title() const;
    QString summary() const;
    QString noticeTitle() const;
    // The kind's hosts sorted and joined with ", ", none before they are read.
    QString noticeMessage() const;
    ConnectorFieldList* fields() { return &m_fields; }
    State state() const;
    bool loading() const { return m_loading; }
    bool checking() const { return m_checking; }
    bool failed() const { return m_failed; }
    bool hasMessage() const { return m_message.has_value(); }
    QString message() const { return m_message.value_or(QString()); }
    QString resultTitle() const { return m_failed ? kRefusedTitle : kConnectedTitle; }
    // Shown, read, not checking, and every required field holds something
    // besides spaces and tabs.
    bool canCheck() const;
    QString checkLabel() const;

    // Every edit stores the text under the key, empty text included.
    Q_INVOKABLE void setValue(const QString& key, const QString& text);
    // Trims every value, tests the trimmed settings and saves them only when
    // the test passed.
    Q_INVOKABLE void checkAndSave();
    Q_INVOKABLE void close();

signals:
    void shownChanged();
    void changed();

private:
    struct Stored {
        std::optional<ConnectorClient::Values> values;
        std::set<QString> hosts;
    };
    void loaded(std::uint64_t opening, Stored stored);
    void checked(std::uint64_t opening, std::optional<QString> confirmation, const QString& error);

    ConnectorCardServices m_services;
    std::function<void()> m_closed;
    ConnectorFieldList m_fields;
    // Counts openings and closes, so a late result knows whether it belongs.
    std::uint64_t m_opening = 0;
    bool m_shown = false;
    std::optional<ConnectorKind> m_kind;
    ConnectorClient::Values m_values;
    std::set<QString> m_hosts;
    bool m_loading = false;
    bool m_checking = false;
    bool m_failed = false;
    std::optional<QString> m_message;
    Cancellation m_cancel; // the running check's
    TimerHandle m_closeTimer;
};

} // namespace tavrik
