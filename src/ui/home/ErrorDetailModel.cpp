#include "ui/home/ErrorDetailModel.h"

#include "common/MainThread.h"
#include "database/Database.h"
#include "database/ErrorStore.h"
#include "ui/home/HomeText.h"

#include <QUrl>
#include <QVariantMap>

#include <exception>

namespace tavrik {
namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

} // namespace

QString errorSummaryText(const SeenErrorRecord& error, const QLocale& locale, const QTimeZone& timeZone)
{
    QString text = error.appName + kSeparator;
    text += error.count == 1 ? QStringLiteral("seen once") : QStringLiteral("seen %1 times").arg(error.count);
    if (!error.fixedAt || error.isOpen)
        text += QStringLiteral(" \u00B7 last ") + abbreviatedDateTimeText(error.lastSeenAt, locale, timeZone);
    else
        text += QStringLiteral(" \u00B7 fixed ") + abbreviatedDateTimeText(*error.fixedAt, locale, timeZone);
    return text;
}

QString fixStepSubtitle(const FixStep& step, const QLocale& locale, const QTimeZone& timeZone)
{
    QStringList parts{step.appName};
    if (step.url) {
        const QUrl url(*step.url, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            parts << url.host();
    }
    parts << locale.toString(step.at.toTimeZone(timeZone).time(), QLocale::ShortFormat);
    return parts.join(kSeparator);
}

ErrorDetailModel::ErrorDetailModel(SeenErrorRecord error, std::shared_ptr<Database> database, Hooks hooks, QLocale locale,
                                   QTimeZone timeZone, QObject* parent)
    : QObject(parent)
    , m_error(std::move(error))
    , m_database(std::move(database))
    , m_hooks(std::move(hooks))
    , m_locale(std::move(locale))
    , m_timeZone(std::move(timeZone))
{
}

QString ErrorDetailModel::title() const
{
    return m_error.isOpen ? QStringLiteral("Open error") : QStringLiteral("Fixed error");
}

QString ErrorDetailModel::summary() const
{
    return errorSummaryText(m_error, m_locale, m_timeZone) + QStringLiteral(" \u00B7 first seen ")
        + abbreviatedDateText(m_error.firstSeenAt, m_locale, m_timeZone);
}

QVariantList ErrorDetailModel::stepList() const
{
    QVariantList list;
    list.reserve(m_steps.size());
    for (const FixStep& step : m_steps) {
        list.append(QVariantMap{
            {QStringLiteral("title"), step.title.isEmpty() ? step.appName : step.title},
            {QStringLiteral("subtitle"), fixStepSubtitle(step, m_locale, m_timeZone)},
            {QStringLiteral("appName"), step.appName},
            {QStringLiteral("captureID"), QVariant::fromValue(step.captureID)},
        });
    }
    return list;
}

void ErrorDetailModel::loadSteps()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QList<FixStep> steps;
    if (m_database) {
        try {
            steps = m_database->errors().fixSteps(m_error);
        } catch (const std::exception&) {
            steps.clear();
        }
    }
    if (steps == m_steps)
        return;
    m_steps = std::move(steps);
    emit stepsChanged();
}

void ErrorDetailModel::close()
{
    if (m_hooks.close)
        m_hooks.close();
}

void ErrorDetailModel::forget()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_error.id && m_database) {
        try {
            m_database->errors().deleteSeenError(*m_error.id);
        } catch (const std::exception&) {
            // The sheet closes either way; the reload shows the row again.
        }
    }
    close();
}

void ErrorDetailModel::openStep(int index)
{
    if (index < 0 || index >= m_steps.size())
        return;
    const QDateTime at = m_steps[index].at;
    // The hooks outlive this sheet, which the close may end.
    const auto showRewindAt = m_hooks.showRewindAt;
    close();
    if (showRewindAt)
        showRewindAt(at);
}

void ErrorDetailModel::askHowFixed()
{
    if (!m_error.fixedAt)
        return;
    const QString question = QStringLiteral("How did I fix this error: ") + m_error.message;
    const auto askInChat = m_hooks.askInChat;
    close();
    if (askInChat)
        askInChat(question);
}

} // namespace tavrik
