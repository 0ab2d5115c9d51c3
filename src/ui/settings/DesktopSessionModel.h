#pragma once

#include "platform/desktop/ScreenChoice.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// What the General page says about the kind of desktop session Tavrik runs
// in: how the global shortcuts work here, and on a Wayland session why the
// screen is not shared and how to choose it again. A part of
// GeneralSettingsModel. With no hooks set it describes an X11 session, where
// Tavrik registers the shortcuts itself and the screen needs no choice.
//
// Three ways the shortcuts work: Tavrik registers them with the display
// (X11); the desktop's shortcuts portal keeps them and may grant other keys,
// which the page shows; or the desktop lets no application register any, and
// the page lists the commands to bind in the desktop's keyboard settings.
// Main thread.
class DesktopSessionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the General page's model")
    Q_PROPERTY(ShortcutMode shortcutMode READ shortcutMode NOTIFY changed)
    Q_PROPERTY(QString shortcutNote READ shortcutNote NOTIFY changed)
    Q_PROPERTY(bool showsRecorders READ showsRecorders NOTIFY changed)
    Q_PROPERTY(QVariantMap grantedTriggers READ grantedTriggers NOTIFY changed)
    Q_PROPERTY(QVariantList commands READ commands NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy CONSTANT)
    Q_PROPERTY(QString copiedName READ copiedName NOTIFY changed)
    Q_PROPERTY(bool wayland READ wayland CONSTANT)
    Q_PROPERTY(QString screenProblem READ screenProblem NOTIFY changed)
    Q_PROPERTY(bool canChooseScreensAgain READ canChooseScreensAgain CONSTANT)
public:
    enum class ShortcutMode { systemHotkeys, portal, desktopActions };
    Q_ENUM(ShortcutMode)

    static inline const QString kSystemHotkeysNote =
        QStringLiteral("Tavrik warns you if a shortcut is already used by your desktop or a menu.");
    static inline const QString kPortalNote =
        QStringLiteral("Your desktop keeps these shortcuts and may pick other keys for them; the keys it gave are shown in each row.");
    static inline const QString kPortalRefusedNote =
        QStringLiteral("Your desktop did not allow these shortcuts. Record one again to ask once more.");
    static inline const QString kDesktopActionsNote = QStringLiteral(
        "This desktop does not let apps set global shortcuts. In your desktop's keyboard settings, add a custom shortcut that runs each of these commands.");

    struct Hooks {
        // Unset: an X11 session.
        std::function<ShortcutMode()> shortcutMode;
        // The keys the desktop gave the named shortcut, as it writes them.
        std::function<QString(const QString& name)> grantedTrigger;
        std::function<bool()> shortcutsRefused;
        // The `--action` that does what the named shortcut does; a name
        // without one gets no command row.
        std::function<QString(const QString& name)> desktopAction;
        // Puts text on the clipboard; unset hides the Copy buttons.
        std::function<void(const QString& text)> copy;
        bool wayland = false;
        std::function<ScreenChoice()> screenChoice;
        // Forgets the chosen screens so the desktop asks again; unset hides the action.
        std::function<void()> chooseScreensAgain;
    };

    // The command line that runs `action` in the running copy.
    static QString command(const QString& action);

    explicit DesktopSessionModel(Hooks hooks, QObject* parent = nullptr);

    ShortcutMode shortcutMode() const;
    QString shortcutNote() const;
    bool showsRecorders() const { return shortcutMode() != ShortcutMode::desktopActions; }
    // Name -> the keys the desktop gave; only in portal mode, only names it answered for.
    QVariantMap grantedTriggers() const;
    // {name, title, command} for each shortcut, only in desktop-actions mode.
    QVariantList commands() const;
    bool canCopy() const { return bool(m_hooks.copy); }
    // The name whose command was copied last (the row says "Copied").
    QString copiedName() const { return m_copiedName; }
    bool wayland() const { return m_hooks.wayland; }
    QString screenProblem() const;
    bool canChooseScreensAgain() const { return m_hooks.wayland && bool(m_hooks.chooseScreensAgain); }

    Q_INVOKABLE void copyCommand(const QString& name);
    Q_INVOKABLE void chooseScreensAgain();

public slots:
    void refresh() { emit changed(); }

signals:
    void changed();

private:
    Hooks m_hooks;
    QString m_copiedName;
};

} // namespace tavrik
