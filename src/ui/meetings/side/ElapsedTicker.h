#pragma once

#include "common/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

// The running clock behind ElapsedText: the time since `since` as 4:07 or
// 1:02:33, recomputed from `since` every second on the injected clock while
// `active`, else computed once when `since` or `active` changes. Main thread.
class ElapsedTicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime since READ since WRITE setSince NOTIFY sinceChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    static constexpr std::chrono::milliseconds kInterval{1000};

    explicit ElapsedTicker(QObject* parent = nullptr);
    ~ElapsedTicker() override;

    // The clock of every ticker made afterwards; the process clock when null.
    static void setClock(Clock* clock);
    static Clock& clock();

    // Whole seconds, truncated toward zero; a negative, non-finite or
    // oversized span shows "0:00".
    static QString clockText(double seconds);

    const QDateTime& since() const { return m_since; }
    void setSince(const QDateTime& since);
    bool active() const { return m_active; }
    void setActive(bool active);
    const QString& text() const { return m_text; }
    bool ticking() const { return m_timer.isActive(); }

signals:
    void sinceChanged();
    void activeChanged();
    void textChanged();

private:
    void restart();
    void update();

    Clock& m_clock;
    QDateTime m_since;
    bool m_active = true;
    QString m_text = QStringLiteral("0:00");
    TimerHandle m_timer;
};

} // namespace tavrik
