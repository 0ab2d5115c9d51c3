#include "ui/rewind/text/RewindCompare.h"

#include "common/MainThread.h"
#include "database/CaptureStore.h"
#include "database/Database.h"

#include <QPointer>

#include <exception>

namespace tavrik {

namespace rewind {

QList<TextDiff::Line> compareLines(QStringView baseText, QStringView shownText)
{
    return TextDiff::withContext(TextDiff::diff(baseText, shownText));
}

QString emptyDiffMessage(std::optional<std::int64_t> shownID, std::optional<std::int64_t> baseID)
{
    return shownID == baseID ? QStringLiteral("This is the base moment") : QStringLiteral("No text differences");
}

QString diffMarker(TextDiff::Kind kind)
{
    switch (kind) {
    case TextDiff::Kind::added:
        return QStringLiteral("+");
    case TextDiff::Kind::removed:
        return QStringLiteral("\u2212");
    case TextDiff::Kind::same:
        break;
    }
    return QStringLiteral(" ");
}

QString diffMarkerName(TextDiff::Kind kind)
{
    switch (kind) {
    case TextDiff::Kind::added:
        return QStringLiteral("Added");
    case TextDiff::Kind::removed:
        return QStringLiteral("Removed");
    case TextDiff::Kind::same:
        break;
    }
    return QStringLiteral("Unchanged");
}

} // namespace rewind

namespace {

// A failed read, a missing row and a row without text all compare as no text.
QString storedText(Database& database, std::int64_t id)
{
    try {
        return database.captures().captureText(id).value_or(QString());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

RewindCompare::RewindCompare(Services services, std::function<std::optional<TimelineEntry>()> shown, std::function<void(Change)> changed,
                             QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_shown(std::move(shown))
    , m_changed(std::move(changed))
{
}

void RewindCompare::runInBackground(std::function<void()> work)
{
    tavrik::runInBackground(m_services.background, std::move(work));
}

void RewindCompare::setCompareBase(std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<TimelineEntry> entry = m_shown();
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!entry || !database)
        return;
    runInBackground([this, self = QPointer<RewindCompare>(this), entry = *entry, database, done = std::move(done)]() mutable {
        QString text = storedText(*database, entry.id);
        runOnMain(self, [this, entry, text = std::move(text), done = std::move(done)]() mutable {
            setBase(CompareBase{entry.id, entry.capturedAt, entry.windowTitle, std::move(text)});
            setDiffOpen(true);
            refreshDiff(std::move(done));
        });
    });
}

void RewindCompare::refreshDiff(std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<TimelineEntry> entry = m_shown();
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!m_compareBase || !entry || !database) {
        ++m_generation;
        setDiffLines({});
        if (done)
            done();
        return;
    }
    const std::uint64_t generation = ++m_generation;
    runInBackground([this, self = QPointer<RewindCompare>(this), generation, base = *m_compareBase, id = entry->id, database,
                     done = std::move(done)]() mutable {
        auto lines = rewind::compareLines(base.text, storedText(*database, id));
        runOnMain(self, [this, generation, base = std::move(base), id, lines = std::move(lines), done = std::move(done)]() mutable {
            const std::optional<TimelineEntry> shown = m_shown();
            if (generation == m_generation && m_compareBase == base && shown && shown->id == id)
                setDiffLines(std::move(lines));
            if (done)
                done();
        });
    });
}

void RewindCompare::close()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    ++m_generation;
    setBase(std::nullopt);
    setDiffLines({});
    setDiffOpen(false);
}

void RewindCompare::setDiffOpen(bool open)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (open == m_diffOpen)
        return;
    m_diffOpen = open;
    emit diffOpenChanged();
    if (m_changed)
        m_changed(Change::diffOpen);
}

void RewindCompare::setBase(std::optional<CompareBase> base)
{
    if (base == m_compareBase)
        return;
    m_compareBase = std::move(base);
    emit compareBaseChanged();
    if (m_changed)
        m_changed(Change::compareBase);
}

void RewindCompare::setDiffLines(QList<TextDiff::Line> lines)
{
    if (lines == m_diffLines)
        return;
    m_diffLines = std::move(lines);
    emit diffLinesChanged();
    if (m_changed)
        m_changed(Change::diffLines);
}

QVariantMap RewindCompare::compareBaseMap() const
{
    if (!m_compareBase)
        return {};
    return {
        {QStringLiteral("id"), QVariant::fromValue(qint64(m_compareBase->id))},
        {QStringLiteral("at"), m_compareBase->at},
        {QStringLiteral("title"), m_compareBase->title},
    };
}

QVariantList RewindCompare::diffLinesList() const
{
    QVariantList list;
    for (const TextDiff::Line& line : m_diffLines) {
        list.append(QVariantMap{{QStringLiteral("id"), QVariant::fromValue(qint64(line.id))},
                                {QStringLiteral("kind"), int(line.kind)},
                                {QStringLiteral("marker"), rewind::diffMarker(line.kind)},
                                {QStringLiteral("markerName"), rewind::diffMarkerName(line.kind)},
                                {QStringLiteral("text"), line.text}});
    }
    return list;
}

} // namespace tavrik
