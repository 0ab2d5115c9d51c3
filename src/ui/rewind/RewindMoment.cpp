#include "ui/rewind/RewindMoment.h"

#include "common/MainThread.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/RetentionStore.h"
#include "platform/desktop/AppLauncher.h"
#include "platform/desktop/UrlOpener.h"
#include "skills/SkillsChanged.h"
#include "storage/RetentionManager.h"
#include "ui/rewind/RewindWork.h"
#include "ui/rewind/text/RewindText.h"
#include "ui/search/SearchViewModel.h"

#include <QHash>
#include <QPointer>

#include <mutex>

namespace tavrik {

RewindMoment::RewindMoment(Services services, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_hooks(std::move(hooks))
{
}

std::shared_ptr<Database> RewindMoment::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

void RewindMoment::setCurrentPinned(bool pinned)
{
    if (rewind::update(m_currentPinned, pinned))
        emit currentPinnedChanged();
}

void RewindMoment::setCurrentNote(const std::optional<QString>& note)
{
    if (rewind::update(m_currentNote, note))
        emit currentNoteChanged();
}

void RewindMoment::setMarks(bool pinned, const std::optional<QString>& note)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    setCurrentPinned(pinned);
    setCurrentNote(note);
}

void RewindMoment::forgetMoment()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<TimelineEntry> shown = m_hooks.shown();
    std::shared_ptr<Database> db = database();
    if (!shown || !db)
        return;
    const std::int64_t id = shown->id;
    QPointer<RewindMoment> self(this);
    runInBackground(m_services.background, [this, self, db, id] {
        RetentionStore::Derived derived;
        rewind::orEmpty<bool>([&] { return db->retention().deleteCapture(id, &derived); });
        // A skill written from that time went with it; open lists reload.
        if (derived.skills > 0)
            SkillsChanged::post();
        runOnMain(self, [this] {
            if (m_hooks.forgotMoment)
                m_hooks.forgotMoment();
        });
    });
}

void RewindMoment::forgetSelection()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<DateSpan> selection = m_hooks.selection();
    if (!selection)
        return;
    const DateSpan picked = *selection;
    RetentionManager* retention = m_services.retention ? m_services.retention() : nullptr;
    if (m_hooks.forgettingSelection)
        m_hooks.forgettingSelection();
    QPointer<RewindMoment> self(this);
    runInBackground(m_services.background, [this, self, retention, picked] {
        if (retention) {
            // The manager removes the rows, then the files they owned, only
            // inside its data folder.
            try {
                if (retention->deleteRange(picked.start, picked.end).derived.skills > 0)
                    SkillsChanged::post();
            } catch (const std::exception&) {
                // Nothing was deleted; the reload shows what is still kept.
            }
        }
        runOnMain(self, [this] {
            if (m_hooks.forgotSelection)
                m_hooks.forgotSelection();
        });
    });
}

// Pin writes run unordered on the pool; each writes the newest wanted flag of
// its capture, under one lock, so the last write to run stores the last toggle.
struct RewindMoment::PinWrites {
    std::mutex mutex;
    QHash<std::int64_t, bool> wanted;
};

void RewindMoment::togglePin()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = database();
    const std::optional<TimelineEntry> shown = m_hooks.shown();
    if (!shown || !db)
        return;
    const bool pinned = !m_currentPinned;
    setCurrentPinned(pinned);
    const std::int64_t id = shown->id;
    if (!m_pinWrites)
        m_pinWrites = std::make_shared<PinWrites>();
    {
        std::lock_guard lock(m_pinWrites->mutex);
        m_pinWrites->wanted.insert(id, pinned);
    }
    runInBackground(m_services.background, [db, id, writes = m_pinWrites] {
        std::lock_guard lock(writes->mutex);
        const auto wanted = writes->wanted.constFind(id);
        if (wanted == writes->wanted.constEnd())
            return; // an earlier task already wrote the newest flag
        try {
            db->captures().setPinned(id, *wanted);
        } catch (const std::exception&) {
            // Not stored; the shown flag stays as toggled.
        }
        writes->wanted.erase(wanted);
    });
}

void RewindMoment::editNote()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<TimelineEntry> shown = m_hooks.shown();
    if (!shown || !m_services.openNote)
        return;
    const bool hasNote = m_currentNote.has_value();
    // The note window calls back on the main thread, maybe after this part is gone.
    QPointer<RewindMoment> self(this);
    m_services.openNote(shown->id, shown->appName, hasNote ? kEditNote : kAddNote, !hasNote,
                        [self](std::int64_t id, const std::optional<QString>& note) {
                            if (!self)
                                return;
                            const std::optional<TimelineEntry> now = self->m_hooks.shown();
                            if (now && now->id == id)
                                self->setCurrentNote(note);
                        });
}

std::optional<QUrl> RewindMoment::sourceAddress() const
{
    const std::optional<TimelineEntry> shown = m_hooks.shown();
    if (!shown || !shown->url)
        return std::nullopt;
    const std::optional<QUrl> url = webURL(*shown->url);
    if (!url || !rewind::isWebPage(*url))
        return std::nullopt;
    return url;
}

QString RewindMoment::sourceAddressText() const
{
    const std::optional<QUrl> address = sourceAddress();
    return address ? address->toString(QUrl::FullyEncoded) : QString();
}

bool RewindMoment::canOpenApp() const
{
    return m_services.apps && m_services.apps->typesIntoApps();
}

void RewindMoment::openSource(const std::optional<QUrl>& confirmed)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<TimelineEntry> shown = m_hooks.shown();
    if (!shown)
        return;
    if (const std::optional<QUrl> address = sourceAddress()) {
        // Only what the user saw and confirmed, and only while it is still
        // the shown moment's page.
        if (confirmed && rewind::isWebPage(*confirmed) && confirmed->toString(QUrl::FullyEncoded) == address->toString(QUrl::FullyEncoded)
            && m_services.urls)
            m_services.urls->open(*address);
        return;
    }
    // Only a running app comes forward; a closed one is not started.
    if (m_services.apps && !shown->bundleID.isEmpty())
        m_services.apps->activate(shown->bundleID);
}

void RewindMoment::openSource(const QString& confirmed)
{
    openSource(confirmed.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(confirmed, QUrl::StrictMode)));
}

bool RewindMoment::isOpenableLink(const QString& address)
{
    return rewind::isOpenableLink(address);
}

bool RewindMoment::openLink(const QString& confirmed)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QUrl url(confirmed, QUrl::StrictMode);
    if (!rewind::isWebPage(url) || !m_services.urls)
        return false;
    m_services.urls->open(url);
    return true;
}

} // namespace tavrik
