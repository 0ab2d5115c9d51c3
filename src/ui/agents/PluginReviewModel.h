#pragma once

#include "agents/Plugins.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

// The review sheet over a copy of one plugin: its program as text, so the
// user reads what approving lets run. The sheet is shown while `open`; it
// reads the program when it opens (on the main thread: at most 200,000
// bytes). Approve and Cancel (Escape too) close it and hand the decision to
// `done`. Main thread only.
class PluginReviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the plugins card")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString title READ title NOTIFY openChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY openChanged)
    Q_PROPERTY(QString source READ source NOTIFY openChanged)
    Q_PROPERTY(QString noticeTitle READ noticeTitle CONSTANT)
    Q_PROPERTY(QString noticeMessage READ noticeMessage CONSTANT)
    Q_PROPERTY(bool canReveal READ canReveal CONSTANT)
    Q_PROPERTY(bool canApprove READ canApprove CONSTANT)

public:
    static constexpr qint64 kShownBytes = 200'000;
    static inline const QString kNoticeTitle =
        QStringLiteral("This program runs on your computer with your permissions whenever an agent sends to it.");
    static inline const QString kNoticeMessage =
        QStringLiteral("It receives the agent's output, and the local API's address and token when the API is on, so it can read your "
                       "memory. Approve it only if you understand it or trust where it came from.");

    using Done = std::function<void(const Plugin& plugin, bool approved)>;
    // `reveal` selects a file in the file manager; unset hides the button.
    // Without `canApprove` the sheet only shows the program.
    PluginReviewModel(Done done, std::function<void(const QString& file)> reveal, bool canApprove, QObject* parent = nullptr);

    // What the program box shows for the file at `path`: its first 200,000
    // bytes as UTF-8 (each invalid sequence, a character cut at the limit
    // too, as U+FFFD), or a sentence with the whole size when they hold a
    // NUL; empty when the file cannot be read.
    static QString sourceText(const QString& path);

    void show(const Plugin& plugin);
    bool isOpen() const { return m_plugin.has_value(); }
    const std::optional<Plugin>& plugin() const { return m_plugin; }

    QString title() const;
    QString caption() const;
    QString source() const { return m_source; }
    QString noticeTitle() const { return kNoticeTitle; }
    QString noticeMessage() const { return kNoticeMessage; }
    bool canReveal() const { return bool(m_reveal); }
    bool canApprove() const { return m_canApprove; }

    Q_INVOKABLE void approve();
    // Cancel, and the sheet dismissed by Escape.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void revealProgram();

signals:
    void openChanged();

private:
    void finish(bool approved);

    Done m_done;
    std::function<void(const QString&)> m_reveal;
    bool m_canApprove = false;
    std::optional<Plugin> m_plugin;
    QString m_source;
};

} // namespace tavrik
