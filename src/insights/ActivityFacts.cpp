#include "insights/ActivityFacts.h"

#include "insights/TimeReport.h"

#include <QHash>

#include <algorithm>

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

std::optional<QString> render(const QString& question, const Input& input, const QLocale& locale)
{
    QStringList lines;
    // The abbreviated date: month name, day and year in the user's language.
    const QString dateForm = QStringLiteral("MMM d, yyyy");
    lines.append(QStringLiteral("Facts for ") + locale.toString(input.from.date(), dateForm) + QStringLiteral(" – ")
                 + locale.toString(input.to.date(), dateForm)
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

} // namespace tavrik::ActivityFacts
