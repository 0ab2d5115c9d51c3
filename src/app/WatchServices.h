#pragma once

#include "app/AppPart.h"
#include "insights/WatchList.h"

#include <functional>
#include <memory>

namespace tavrik {

class FrameProcessor;
class Notifier;

// The one watch list of the application: its words follow the `watchTerms`
// setting, every stored moment's text is scanned by the frame processor, and
// a hit on a word of the setting becomes a notification that opens Ask, and a
// hit on an agent's word starts that agent.
//
// Main thread, except the hit handler, which runs on the scanning thread and
// only hands the hit to the main thread.
class WatchServices final : public AppPart {
public:
    // `notifier` is asked on each hit (null: nothing is shown); `agentHit`
    // hears every hit on the main thread (the watched-word agents).
    explicit WatchServices(std::function<Notifier*()> notifier, std::function<void(const QString& term)> agentHit = {});
    ~WatchServices() override;

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

    // The enabled watched-word agents' words, scanned after the setting's.
    void setAgentWords(const QStringList& words);

    // Hands the scan to a (new) frame processor.
    void attach(FrameProcessor& processor);
    WatchList& watchList() const { return *m_watchList; }

    // Whether `terms` names `term`: trimmed, letter case ignored, as a hit's
    // term is matched to the word it came from.
    static bool holds(const QStringList& terms, const QString& term);
    // Main thread: posts the notice when the word is one of the setting's.
    static void notify(Notifier& notifier, const QStringList& watchTerms, const WatchList::Hit& hit);

private:
    QStringList mergedTerms() const;

    // Shared with the scan handed to the frame processor, which may outlive this part.
    std::shared_ptr<WatchList> m_watchList = std::make_shared<WatchList>();
    // The setting's words as last applied; the hit handler reads them on the main thread.
    std::shared_ptr<QStringList> m_settingTerms = std::make_shared<QStringList>();
    QStringList m_agentWords;
};

} // namespace tavrik
