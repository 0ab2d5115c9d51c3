#include "app/WatchServices.h"

#include "app/Notifier.h"
#include "capture/FrameProcessor.h"
#include "common/MainThread.h"

namespace tavrik {

WatchServices::WatchServices(std::function<Notifier*()> notifier)
{
    m_watchList->setOnHit([notifier = std::move(notifier), terms = std::weak_ptr<QStringList>(m_settingTerms)](const WatchList::Hit& hit) {
        runOnMain([notifier, terms, hit] {
            // Watched-word agents are told here once the workflow runner exists.
            const std::shared_ptr<QStringList> held = terms.lock();
            Notifier* target = notifier ? notifier() : nullptr;
            if (held && target)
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
    // The enabled watched-word agents' words join these once agents exist.
    m_watchList->setTerms(*m_settingTerms);
}

void WatchServices::attach(FrameProcessor& processor)
{
    processor.setWatchList([list = m_watchList](const QString& text, const QString& appName, const QDateTime& now) {
        list->scan(text, appName, now);
    });
}

void WatchServices::notify(Notifier& notifier, const QStringList& watchTerms, const WatchList::Hit& hit)
{
    const bool watched = std::any_of(watchTerms.begin(), watchTerms.end(), [&](const QString& term) {
        return term.trimmed().compare(hit.term, Qt::CaseInsensitive) == 0;
    });
    if (!watched)
        return;
    notifier.post(QStringLiteral("\u201C") + hit.term + QStringLiteral("\u201D is on screen"),
                  QStringLiteral("Seen in ") + hit.appName + QStringLiteral(" just now. Click to open it in Ask."),
                  QStringLiteral("watch-") + hit.term, QString(Notifier::kWatchCategory), {{QString(Notifier::kQueryKey), hit.term}});
}

} // namespace tavrik
