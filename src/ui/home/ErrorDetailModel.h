#pragma once

#include "common/DateText.h"
#include "database/SeenErrorRecord.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tavrik {

class Database;

// "Firefox · seen 3 times · last Mar 5, 2026, 9:41 AM": the app, how often,
// then the last sighting, or the fix once the error is closed and has one.
QString errorSummaryText(const SeenErrorRecord& error, const QLocale& locale = QLocale(),
                         const QTimeZone& timeZone = QTimeZone::systemTimeZone());

// A fix step's subtitle: the app, the web address's host when it has one,
// and the time of day.
QString fixStepSubtitle(const FixStep& step, const QLocale& locale = QLocale(), const QTimeZone& timeZone = QTimeZone::systemTimeZone());

// The error sheet's state: one seen error as it was handed in, and the
// moments that led to its fix, read once when the sheet is shown. Every
// action closes the sheet first (the page reloads then) and hands over after,
// except Forget, which closes after deleting. Main thread.
class ErrorDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the brain page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool isOpen READ isOpen CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString summary READ summary CONSTANT)
    Q_PROPERTY(bool hasFix READ hasFix CONSTANT)
    Q_PROPERTY(QVariantList steps READ stepList NOTIFY stepsChanged)

public:
    struct Hooks {
        std::function<void()> close;
        std::function<void(QDateTime)> showRewindAt;
        std::function<void(QString)> askInChat;
    };

    ErrorDetailModel(SeenErrorRecord error, std::shared_ptr<Database> database, Hooks hooks, QLocale locale = QLocale(),
                     QTimeZone timeZone = QTimeZone::systemTimeZone(), QObject* parent = nullptr);

    const SeenErrorRecord& error() const { return m_error; }
    QString title() const;
    bool isOpen() const { return m_error.isOpen; }
    QString message() const { return m_error.message; }
    // The summary and when the error was first seen.
    QString summary() const;
    bool hasFix() const { return m_error.fixedAt.has_value(); }
    const QList<FixStep>& steps() const { return m_steps; }
    QVariantList stepList() const;

    // Reads the steps; a failed read or no storage leaves none.
    Q_INVOKABLE void loadSteps();
    Q_INVOKABLE void close();
    Q_INVOKABLE void forget();
    Q_INVOKABLE void openStep(int index);
    // Only with a fix to ask about.
    Q_INVOKABLE void askHowFixed();

signals:
    void stepsChanged();

private:
    SeenErrorRecord m_error;
    // Shared with the application state, which may close storage while the sheet is open.
    std::shared_ptr<Database> m_database;
    Hooks m_hooks;
    QLocale m_locale;
    QTimeZone m_timeZone;
    QList<FixStep> m_steps;
};

} // namespace tavrik
