#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// The two settings the card shows, reached through the application's
// settings object (which sits above this library).
struct ScreenForAISettings {
    std::function<bool()> aiScreenAccess;
    std::function<void(bool)> setAiScreenAccess; // stores at once
    std::function<bool()> localAPIEnabled;
};

// What the "Screen for AI tools" card shows, testable without a display.
// The answers are read from the settings on every question; the owner calls
// refresh() whenever aiScreenAccess or localAPIEnabled may have changed, and
// `changed` follows only a real change. Main thread only: the settings it
// reads are observable main-thread state.
class ScreenForAICardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window")
    Q_PROPERTY(bool switchOn READ switchOn WRITE setSwitchOn NOTIFY changed)
    Q_PROPERTY(bool showsConnectNotice READ showsConnectNotice NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString warningTitle READ warningTitle CONSTANT)
    Q_PROPERTY(QString warningMessage READ warningMessage CONSTANT)
    Q_PROPERTY(QString switchTitle READ switchTitle CONSTANT)
    Q_PROPERTY(QString switchDetail READ switchDetail CONSTANT)
    Q_PROPERTY(QString connectTitle READ connectTitle CONSTANT)
    Q_PROPERTY(QString connectMessage READ connectMessage CONSTANT)
public:
    static inline const QString kTitle = QStringLiteral("Screen for AI tools");
    static inline const QString kWarningTitle = QStringLiteral("What a tool reads leaves this computer with that tool.");
    static inline const QString kWarningMessage = QStringLiteral(
        "It goes to the tool's own service (for Claude Code, Anthropic), like anything you paste into it. Never shown to a tool: "
        "excluded apps and window titles, private browser windows, Tavrik itself; a screen with a key or password gives only its "
        "redacted text.");
    static inline const QString kSwitchTitle = QStringLiteral("Let AI tools read the screen");
    static inline const QString kSwitchDetail = QStringLiteral(
        "Claude Code, Cursor or Codex can check their work through Tavrik: what is on screen now, what changed since they last "
        "looked, error lines, where a word is, and a small picture only when words are not enough. That costs far fewer tokens "
        "than screenshots. Nothing is stored. Needs a connected AI tool (the local API) and access to the screen.");
    static inline const QString kConnectTitle = QStringLiteral("Connect an AI tool above first.");
    static inline const QString kConnectMessage = QStringLiteral("Until then nothing can ask.");

    explicit ScreenForAICardModel(ScreenForAISettings settings, QObject* parent = nullptr);

    bool switchOn() const;
    void setSwitchOn(bool on);
    // The switch is on but nothing can ask yet: the local API is off.
    bool showsConnectNotice() const;

    void refresh();

    QString title() const { return kTitle; }
    QString warningTitle() const { return kWarningTitle; }
    QString warningMessage() const { return kWarningMessage; }
    QString switchTitle() const { return kSwitchTitle; }
    QString switchDetail() const { return kSwitchDetail; }
    QString connectTitle() const { return kConnectTitle; }
    QString connectMessage() const { return kConnectMessage; }

signals:
    void changed();

private:
    ScreenForAISettings m_settings;
    // What the view was last told, so only real changes notify.
    bool m_shownSwitch = false;
    bool m_shownNotice = false;
};

} // namespace tavrik
