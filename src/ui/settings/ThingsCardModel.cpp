#include "ui/settings/ThingsCardModel.h"

#include "capture/ClipboardWatcher.h"
#include "common/DateText.h"
#include "database/Database.h"
#include "platform/clipboard/ClipboardWriterQt.h"
#include "platform/files/FileManager.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace tavrik {

ThingsCardModel::ThingsCardModel(Services services, QObject* parent)
    : PeriodReportCard(1, parent)
    , m_services(std::move(services))
{
}

void ThingsCardModel::setKind(int kind)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (kind < 0 || kind >= int(Things::kKinds.size()))
        return;
    if (int(m_kind) != kind) {
        m_kind = Things::Kind(kind);
        emit kindChanged();
    }
    m_showAll = false;
    emit shownChanged();
}

void ThingsCardModel::loadPeriod(const std::shared_ptr<Database>& database, const QDateTime& from, const QDateTime& to)
{
    m_things.reset();
    emit shownChanged();
    runLoad(
        [database, from, to] {
            QList<Things::Source> sources;
            try {
                sources = database->read([&](Connection& reader) { return Things::sources(reader, from, to, kSourceLimit); });
            } catch (const std::exception&) {
                // A failed read shows as an empty report.
            }
            return Things::extract(sources);
        },
        [this](std::optional<Things> things) {
            m_things = things ? std::move(things) : Things{};
            emit shownChanged();
        });
}

const QList<Things::Item>* ThingsCardModel::list() const
{
    return m_things ? &m_things->list(m_kind) : nullptr;
}

const Things::Item* ThingsCardModel::item(int index) const
{
    const QList<Things::Item>* items = list();
    const int shown = items ? int(std::min<qsizetype>(items->size(), m_showAll ? Things::kMaxItems : kShortList)) : 0;
    return index >= 0 && index < shown ? &items->at(index) : nullptr;
}

QVariantList ThingsCardModel::rows() const
{
    QVariantList rows;
    const QList<Things::Item>* items = list();
    if (!items)
        return rows;
    static const char* const symbols[] = {"link", "doc", "person", "envelope"};
    static const char* const actions[] = {"Open", "Reveal", "Find", "Find"};
    const QTimeZone zone = m_services.currentCalendar().timeZone;
    for (int i = 0; const Things::Item* shown = item(i); ++i) {
        const QDateTime local = shown->lastSeen.toTimeZone(zone);
        // Hours and minutes, as every other time of day on the screens.
        QString lastSeen = m_services.locale.toString(local.time(), shortTimeFormat(m_services.locale));
        if (days() != 1)
            lastSeen = m_services.locale.toString(local.date(), monthDayFormat(m_services.locale)) + QStringLiteral(", ") + lastSeen;
        rows.append(
            QVariantMap{{QStringLiteral("symbol"), QString::fromLatin1(symbols[int(m_kind)])},
                        {QStringLiteral("value"), shown->value},
                        {QStringLiteral("detail"), shown->detail},
                        {QStringLiteral("countText"), shown->count >= 2 ? QString::number(shown->count) + QStringLiteral("×") : QString()},
                        {QStringLiteral("lastSeenText"), lastSeen},
                        {QStringLiteral("action"), QString::fromLatin1(actions[int(m_kind)])}});
    }
    return rows;
}

QString ThingsCardModel::emptyText() const
{
    if (!m_things || !list()->isEmpty())
        return {};
    return m_kind == Things::Kind::people ? kNoPeople : kNothing;
}

QString ThingsCardModel::showAllText() const
{
    const QList<Things::Item>* items = list();
    if (!items || m_showAll || items->size() <= kShortList)
        return {};
    return QStringLiteral("Show all ") + QString::number(items->size());
}

QVariantList ThingsCardModel::kinds() const
{
    QVariantList kinds;
    for (const Things::Kind kind : Things::kKinds) {
        QString title = Things::kindName(kind);
        title[0] = title[0].toUpper();
        kinds.append(QVariantMap{{QStringLiteral("value"), int(kind)}, {QStringLiteral("title"), title}});
    }
    return kinds;
}

void ThingsCardModel::showAll()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_showAll) {
        m_showAll = true;
        emit shownChanged();
    }
}

void ThingsCardModel::open(int index)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const Things::Item* shown = item(index);
    if (!shown)
        return;
    const QString value = shown->value;
    switch (m_kind) {
    case Things::Kind::links: {
        // Always https, also for a link first seen over plain http.
        const QUrl url(QStringLiteral("https://") + value, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            return;
        if (m_services.openURL)
            m_services.openURL(url);
        else
            QDesktopServices::openUrl(url);
        return;
    }
    case Things::Kind::files: {
        QString path = value;
        if (path.startsWith(QLatin1Char('~')))
            path = (m_services.homePath.isEmpty() ? QDir::homePath() : m_services.homePath) + path.mid(1);
        if (QFileInfo::exists(path) && m_services.fileManager && m_services.fileManager->reveal(path))
            return;
        search(value); // gone since: look for where it was seen
        return;
    }
    case Things::Kind::people:
    case Things::Kind::emails:
        search(value);
        return;
    }
}

void ThingsCardModel::search(const QString& value)
{
    if (m_services.search)
        m_services.search(QLatin1Char('"') + value + QLatin1Char('"'));
}

void ThingsCardModel::copy(int index)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const Things::Item* shown = item(index);
    if (!shown)
        return;
    const QString text = m_kind == Things::Kind::links ? QStringLiteral("https://") + shown->value : shown->value;
    if (m_services.copyText)
        m_services.copyText(text);
    else
        ClipboardWriterQt().write(ClipboardWatcher::ownText(text));
}

} // namespace tavrik
