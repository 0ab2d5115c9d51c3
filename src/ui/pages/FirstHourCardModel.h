#pragma once

#include "insights/FirstHour.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// What the Life page's first-hour card shows and does: the sentence, the
// questions to try, and the page's hide action. Main thread.
class FirstHourCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Life page")
    Q_PROPERTY(QString summary READ summary CONSTANT)
    Q_PROPERTY(QStringList questions READ questions CONSTANT)
public:
    struct Actions {
        // Puts the question into the chat (switching the home window to it)
        // and answers it.
        std::function<void(const QString& question)> ask;
        std::function<void()> dismiss;
    };

    FirstHourCardModel(FirstHour hour, Actions actions, const QLocale& locale = QLocale(), QObject* parent = nullptr);

    QString summary() const { return m_summary; }
    QStringList questions() const { return m_hour.questions; }

    Q_INVOKABLE void ask(const QString& question);
    Q_INVOKABLE void dismiss();

private:
    FirstHour m_hour;
    Actions m_actions;
    QString m_summary;
};

} // namespace tavrik
