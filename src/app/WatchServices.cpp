#include "app/WatchServices.h"

#include "app/Notifier.h"
#include "capture/FrameProcessor.h"
#include "common/MainThread.h"

namespace tavrik {

WatchServices::WatchServices(std::function<Notifier*()> notifier, std::function<void(const QString&)> agentHit)
{
    m_watchList->setOnHit([notifier = std::move(notifier), agentHit = std::move(agentHit),
                           terms = std::weak_ptr<QStringList>(m_settingTerms)](const WatchList::Hit& hit) {
        runOnMain([notifier, agentHit, terms, hit] {
            // The terms going away means the part went: nothing is told.
            const std::shared_ptr<QStringList> held = terms.lock();
            if (!held)
                return;
            if (agentHit)
                agentHit(hit.term);
            if (Notifier* target = notifier ? notifier() : nullptr)
                notify(*target, *held, hit);
        });
    });
}

WatchServices::~WatchServices()
{
    m_watchList->setOnHit({});
}

bool WatchServices::observes(AppSettings::Key key) const
{
    return key == AppSettings::Key::watchTerms;
}

void WatchServices::applySettings(const AppSettings& settings)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    *m_settingTerms = settings.watchTerms();
    m_watchList->setTerms(mergedTerms());
}

bool WatchServices::holds(const QStringList& terms, const QString& term)
{
    return std::any_of(terms.begin(), terms.end(),
                       [&](const QString& each) { return each.trimmed().compare(term, Qt::CaseInsensitive) == 0; });
}

QStringList WatchServices::mergedTerms() const
{
    // A word both watched and an agent's is scanned once, so it is one hit.
    QStringList terms = *m_settingTerms;
    for (const QString& word : m_agentWords)
        if (!holds(terms, word))
            terms.append(word);
    return terms;
}

void WatchServices::setAgentWords(const QStringList& words)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (words == m_agentWords)
        return;
    m_agentWords = words;
    m_watchList->setTerms(mergedTerms());
}

void WatchServices::attach(FrameProcessor& processor)
{
    processor.setWatchList(
        [list = m_watchList](const QString& text, const QString& appName, const QDateTime& now) { list->scan(text, appName, now); });
}

void WatchServices::notify(Notifier& notifier, const QStringList& watchTerms, const WatchList::Hit& hit)
{
    if (!holds(watchTerms, hit.term))
        return;
    notifier.post(QStringLiteral("\u201C") + hit.term + QStringLiteral("\u201D is on screen"),
                  QStringLiteral("Seen in ") + hit.appName + QStringLiteral(" just now. Click to open it in Ask."),
                  QStringLiteral("watch-") + hit.term, QString(Notifier::kWatchCategory), {{QString(Notifier::kQueryKey), hit.term}});
}

} // namespace tavrik
