#include "insights/ActivityFacts.h"

#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/Database.h"
#include "database/LibraryStore.h"
#include "database/MeetingStore.h"
#include "insights/Commitments.h"
#include "insights/TimeRange.h"
#include "insights/TimeReport.h"

#include "common/Text.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace tavrik::ActivityFacts {

namespace {

struct Sum {
    QString name;
    double seconds = 0;
};

// Sums per name in first-seen order, then largest first.
QList<Sum> sorted(QList<Sum> sums)
{
    std::stable_sort(sums.begin(), sums.end(), [](const Sum& a, const Sum& b) { return a.seconds > b.seconds; });
    return sums;
}

void add(QList<Sum>& sums, QHash<QString, qsizetype>& index, const QString& name, double seconds)
{
    auto found = index.constFind(name);
    if (found == index.constEnd()) {
        found = index.insert(name, sums.size());
        sums.append({name, 0});
    }
    sums[*found].seconds += seconds;
}

QString named(const QList<Sum>& sums, qsizetype limit, const QString& between)
{
    QStringList parts;
    for (qsizetype i = 0; i < std::min(limit, sums.size()); ++i)
        parts.append(sums[i].name + between + TimeReport::formatDuration(sums[i].seconds));
    return parts.join(QStringLiteral(", "));
}

} // namespace

const QStringList& timePhrases()
{
    static const QStringList phrases{
        QStringLiteral("what did i"), QStringLiteral("what have i"), QStringLiteral("worked on"),    QStringLiteral("work on"),
        QStringLiteral("spend"),      QStringLiteral("spent"),       QStringLiteral("how long"),     QStringLiteral("how much time"),
        QStringLiteral("project"),    QStringLiteral("ne yaptım"),   QStringLiteral("neler yaptım"), QStringLiteral("ne üzerinde"),
        QStringLiteral("çalıştım"),   QStringLiteral("proje"),       QStringLiteral("ne kadar"),     QStringLiteral("kaç saat"),
        QStringLiteral("harcadım"),   QStringLiteral("süre"),
    };
    return phrases;
}

std::optional<QString> render(const QString& question, const Input& input, const QLocale& locale, const QTimeZone& timeZone)
{
    QStringList lines;
    // The abbreviated date: month name, day and year in the user's language.
    const QString dateForm = QStringLiteral("MMM d, yyyy");
    lines.append(QStringLiteral("Facts for ") + locale.toString(input.from.toTimeZone(timeZone).date(), dateForm) + QStringLiteral(" – ")
                 + locale.toString(input.to.toTimeZone(timeZone).date(), dateForm)
                 + QStringLiteral(", computed from the stored moments (use these numbers; do not invent other durations or counts):"));

    double total = 0;
    QList<Sum> onScreen;
    for (const App& app : input.apps) {
        total += app.seconds;
        if (app.seconds >= 60)
            onScreen.append({app.name, app.seconds});
    }
    if (!onScreen.isEmpty()) {
        lines.append(QStringLiteral("- Time on screen: ") + TimeReport::formatDuration(total) + QStringLiteral(" in all. By app: ")
                     + named(onScreen, 8, QStringLiteral(" ")) + QLatin1Char('.'));
    }

    QList<Sum> projects;
    QHash<QString, qsizetype> projectIndex;
    for (const Block& block : input.blocks) {
        if (!block.project.isEmpty())
            add(projects, projectIndex, block.project, block.seconds);
    }
    projects = sorted(projects);
    if (!projects.isEmpty())
        lines.append(QStringLiteral("- Projects (from half-hour write-ups): ") + named(projects, 6, QStringLiteral(" "))
                     + QLatin1Char('.'));

    // The project the question names: the longest name it contains.
    const QString lowered = question.toLower();
    const Sum* focus = nullptr;
    for (const Sum& project : projects) {
        if (lowered.contains(project.name.toLower()) && (!focus || project.name.size() > focus->name.size()))
            focus = &project;
    }
    if (focus) {
        QList<Sum> shares;
        QHash<QString, qsizetype> shareIndex;
        QStringList titles;
        for (const Block& block : input.blocks) {
            if (block.project != focus->name)
                continue;
            for (const QString& app : block.apps)
                add(shares, shareIndex, app, block.seconds / double(block.apps.size()));
            if (!block.title.isEmpty())
                titles.append(block.title);
        }
        shares = sorted(shares);
        if (!shares.isEmpty()) {
            lines.append(QStringLiteral("- ") + focus->name + QStringLiteral(": ") + TimeReport::formatDuration(focus->seconds)
                         + QStringLiteral(" in all; apps: ") + named(shares, 5, QStringLiteral(" about ")) + QLatin1Char('.'));
        }
        if (!titles.isEmpty())
            lines.append(QStringLiteral("- ") + focus->name + QStringLiteral(" blocks: ") + titles.mid(0, 6).join(QStringLiteral("; "))
                         + QLatin1Char('.'));
    }

    if (!input.meetings.isEmpty()) {
        QStringList meetings;
        for (qsizetype i = 0; i < std::min<qsizetype>(6, input.meetings.size()); ++i)
            meetings.append(input.meetings[i].title + QStringLiteral(" (") + QString::number(input.meetings[i].minutes)
                            + QStringLiteral(" min)"));
        lines.append(QStringLiteral("- Meetings: ") + QString::number(input.meetings.size()) + QStringLiteral(" — ")
                     + meetings.join(QStringLiteral(", ")) + (input.meetings.size() > 6 ? QStringLiteral(", …") : QString())
                     + QLatin1Char('.'));
    }
    if (!input.decisions.isEmpty())
        lines.append(QStringLiteral("- Decided in meetings: ") + input.decisions.mid(0, 8).join(QStringLiteral("; ")) + QLatin1Char('.'));
    if (!input.promises.isEmpty()) {
        QStringList promises;
        for (qsizetype i = 0; i < std::min<qsizetype>(10, input.promises.size()); ++i) {
            const Promise& promise = input.promises[i];
            promises.append((promise.owner ? *promise.owner + QStringLiteral(": ") : QString()) + promise.text
                            + (promise.done ? QStringLiteral(" (done)") : QStringLiteral(" (open)")));
        }
        lines.append(QStringLiteral("- Promised in meetings: ") + promises.join(QStringLiteral("; ")) + QLatin1Char('.'));
    }

    if (lines.size() == 1)
        return std::nullopt;
    return lines.join(QLatin1Char('\n'));
}

std::optional<Input> gather(Database& database, const QDateTime& from, const QDateTime& to, const Calendar& calendar)
{
    Input input;
    input.from = from;
    input.to = to;
    try {
        const TimeReport report = database.read([&](Connection& reader) { return TimeReport::build(reader, from, to, calendar.timeZone); });
        double total = 0;
        for (const TimeReport::AppTotal& app : report.apps) {
            input.apps.append({app.appName, app.seconds});
            total += app.seconds;
        }
        if (!(total > 0))
            return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }

    try {
        for (const ActivityBlockRecord& block : database.library().activityBlocks(from, to)) {
            QStringList apps;
            for (const QString& line : block.apps.split(QLatin1Char('\n'))) {
                const QString app = trimmedSpacesAndTabs(line).toString();
                if (!app.isEmpty())
                    apps.append(app);
            }
            input.blocks.append({block.project, apps, block.title, double(block.start.secsTo(block.end))});
        }
    } catch (...) {
    }

    try {
        for (const MeetingRecord& meeting : database.meetings().meetingsOverlapping(from, to)) {
            const QDateTime end = meeting.endedAt.value_or(meeting.startedAt);
            const int minutes = int(std::lround(double(meeting.startedAt.secsTo(end)) / 60.0));
            input.meetings.append({meeting.title.isEmpty() ? QStringLiteral("Meeting") : meeting.title, minutes});
        }
    } catch (...) {
    }

    try {
        const std::vector<CommitmentRecord> commitments =
            database.read([](Connection& reader) { return CommitmentRecord::query(reader, std::nullopt, false, QString(), 300); });
        for (const CommitmentRecord& commitment : commitments) {
            if (commitment.madeAt < from || commitment.madeAt > to)
                continue;
            if (commitment.kind == CommitmentRecord::Kind::decision)
                input.decisions.append(commitment.text);
            else if (commitment.kind == CommitmentRecord::Kind::promise)
                input.promises.append({commitment.text, commitment.owner, commitment.isDone});
        }
    } catch (...) {
    }
    return input;
}

std::optional<QString> forQuestion(const QString& question, const std::optional<std::pair<QDateTime, QDateTime>>& window,
                                   Database& database, const Clock& clock, const Calendar& calendar, const QLocale& locale)
{
    const QDateTime now = clock.now();
    std::optional<std::pair<QDateTime, QDateTime>> period = window;
    if (!period) {
        if (const std::optional<TimeRange> named = parseTimeRange(question, now, calendar))
            period = std::pair{named->lowerBound, named->upperBound};
    }
    if (!period) {
        const QString lowered = question.toLower();
        const QStringList& phrases = timePhrases();
        if (std::any_of(phrases.begin(), phrases.end(), [&](const QString& phrase) { return lowered.contains(phrase); }))
            period = std::pair{now.addSecs(-1'209'600), now};
    }
    if (!period)
        return std::nullopt;
    const std::optional<Input> input = gather(database, period->first, period->second, calendar);
    if (!input)
        return std::nullopt;
    return render(question, *input, locale, calendar.timeZone);
}

} // namespace tavrik::ActivityFacts
