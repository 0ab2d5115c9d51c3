#pragma once

#include "common/Clock.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class ClipboardWriter;
class PhoneSync;

// The sheet that pairs a phone: a phone just paired, else the open invite's
// code, else the expired state; chosen from the phone sync model each time
// it changes, so a pairing turns the code into the success state unasked.
// Every state can be left, by its button or by Escape, so a code that
// cannot be made never leaves the window covered.
//
// The copied link is a key to this computer for ten minutes: it goes on the
// clipboard marked as ours (the clipboard history leaves it out) and as a
// secret (clipboard managers forget it), and comes off again, if the
// clipboard still holds it, once the invite is used, cancelled, replaced or
// past its expiry.
//
// Made and owned by the phone card. Main thread.
class PairingSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the phone card")
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString pairedTitle READ pairedTitle NOTIFY changed) // "<name> is paired"; "" without one
    Q_PROPERTY(QImage code READ code NOTIFY changed) // null without an invite or when it cannot be drawn
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy CONSTANT)
    Q_PROPERTY(QString expiredTitle READ expiredTitle NOTIFY changed)
    Q_PROPERTY(QString expiredReason READ expiredReason NOTIFY changed) // "" when no reason is known

public:
    enum class State { Success, Code, Expired };
    Q_ENUM(State)

    static inline const QString kSecretHintType = QStringLiteral("x-kde-passwordManagerHint");

    struct Services {
        PhoneSync* phone = nullptr; // required; outlives the sheet
        Clock* clock = nullptr; // null: the system clock
        std::shared_ptr<ClipboardWriter> clipboard; // none: the copy button is hidden
        // The clipboard's plain text while it still holds a copy this
        // process made; nothing otherwise (see ownClipboardText()).
        std::function<std::optional<QString>()> ownClipboardText;
    };

    // `close` takes the sheet down (the card's part).
    PairingSheetModel(Services services, std::function<void()> close, QObject* parent = nullptr);
    ~PairingSheetModel() override;

    State state() const;
    QString pairedTitle() const;
    QImage code() const { return m_code; }
    bool hasCode() const { return !m_code.isNull(); }
    bool copied() const { return m_copied; }
    QString copyLabel() const;
    bool canCopy() const { return m_services.clipboard != nullptr; }
    // The expired state: why no code shows, when the last try to make one failed.
    QString expiredTitle() const;
    QString expiredReason() const;

    // The sheet comes up: nothing copied yet in this showing.
    void present();

    Q_INVOKABLE void copyLink();
    // Cancels the invite, then takes the sheet down.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void done();
    // Escape, in every state: Cancel while a code shows, else Done.
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void showNewCode();

signals:
    void changed();

private:
    void inviteChanged();
    void clearCopiedLink();
    Clock& clock() const { return m_services.clock ? *m_services.clock : Clock::system(); }

    Services m_services;
    std::function<void()> m_close;
    QImage m_code;
    QString m_codeLink; // the link m_code shows
    bool m_copied = false;
    std::optional<QString> m_copiedLink; // on the clipboard, until cleared
    TimerHandle m_expiry;
};

// The text on Qt's clipboard when it carries our own mark; nothing otherwise.
std::optional<QString> ownClipboardText();

} // namespace tavrik
