#pragma once

#include "phone/PhoneSync.h"
#include "ui/phone/PairingSheetModel.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

class Clock;

// The paired phones as rows of the phone card: the name and the connection
// line, worked out against the clock each time a row is read.
class PhoneListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the phone card")
public:
    enum Role { idRole = Qt::UserRole + 1, nameRole, connectionRole };
    PhoneListModel(const Clock& clock, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Announces only the rows that changed while the ids stay in place; any
    // other change resets the list.
    void setPhones(QList<PhoneSync::Phone> phones);

private:
    const Clock& m_clock;
    QList<PhoneSync::Phone> m_phones;
};

// The phone card of the Connect pages: pairing, the paired phones with
// Remove, the sync switch while a phone is paired, and the model's start-up
// problem. Everything shown is read from the phone sync model and the
// phoneSync setting; the card's only state is whether the pairing sheet is
// up. However the sheet goes down, an invite still open is cancelled then.
//
// Main thread.
class PhoneCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(PhoneListModel* phones READ phones CONSTANT)
    Q_PROPERTY(PairingSheetModel* sheet READ sheet CONSTANT)
    Q_PROPERTY(bool hasPhones READ hasPhones NOTIFY changed)
    Q_PROPERTY(QString pairLabel READ pairLabel NOTIFY changed)
    Q_PROPERTY(bool pairIsPrimary READ pairIsPrimary NOTIFY changed) // else secondary
    Q_PROPERTY(bool syncOn READ syncOn NOTIFY changed)
    Q_PROPERTY(QString syncDetail READ syncDetail NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed) // "" without one
    Q_PROPERTY(bool sheetUp READ sheetUp NOTIFY changed)

public:
    struct Services {
        PhoneSync* phone = nullptr; // required; outlives the card
        std::function<bool()> syncEnabled; // the phoneSync setting
        std::function<void(bool)> setSyncEnabled; // stored at once
        Clock* clock = nullptr; // null: the system clock
        std::shared_ptr<ClipboardWriter> clipboard; // none: no copy button
        std::function<std::optional<QString>()> ownClipboardText;
    };

    explicit PhoneCardModel(Services services, QObject* parent = nullptr);
    ~PhoneCardModel() override; // takes the sheet down

    PhoneListModel* phones() const { return m_phones; }
    PairingSheetModel* sheet() const { return m_sheet; }
    bool hasPhones() const;
    QString pairLabel() const;
    bool pairIsPrimary() const { return !hasPhones(); }
    bool syncOn() const;
    QString syncDetail() const;
    QString problem() const;
    bool sheetUp() const { return m_sheetUp; }

    // A new invite, then the sheet comes up on it (on whatever the model
    // holds when no invite could be made).
    Q_INVOKABLE void pair();
    Q_INVOKABLE void remove(const QString& id);
    // Writes the setting, then lets the model start or stop the server.
    Q_INVOKABLE void setSyncEnabled(bool on);
    // The sheet went down, by its buttons or by other means.
    Q_INVOKABLE void closeSheet();
    // The phoneSync setting changed elsewhere.
    void settingChanged();

signals:
    void changed();

private:
    const Clock& clock() const;
    bool takeSheetDown(); // false when it was down

    Services m_services;
    PhoneListModel* m_phones;
    PairingSheetModel* m_sheet;
    bool m_sheetUp = false;
};

} // namespace tavrik
