#include "ui/search/SearchActions.h"

#include "capture/ClipboardWatcher.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "common/SerialQueue.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DocumentStore.h"
#include "database/RetentionStore.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/AppLauncher.h"
#include "platform/desktop/UrlOpener.h"
#include "platform/files/FileManager.h"
#include "skills/SkillsChanged.h"
#include "ui/search/SearchViewModel.h"

#include <QPointer>
#include <QUrl>

namespace tavrik {

namespace {

bool isMeetingLine(const SearchHit& hit)
{
    return hit.bundleID == SearchHit::kMeetingBundleID;
}

bool isDocument(const SearchHit& hit)
{
    return hit.bundleID == SearchHit::kFileBundleID;
}

} // namespace

SearchActions::SearchActions(SearchViewModel& search, Services services, QObject* parent)
    : QObject(parent)
    , m_search(search)
    , m_services(std::move(services))
    , m_writes(std::make_unique<SerialQueue>(QStringLiteral(TAVRIK_BUNDLE_ID ".search")))
{
    if (!m_services.clock)
        m_services.clock = &Clock::system();
}

SearchActions::~SearchActions()
{
    m_writes->stop();
}

std::shared_ptr<Database> SearchActions::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

void SearchActions::setNotice(const QString& notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

bool SearchActions::open()
{
    const std::optional<SearchHit> hit = m_search.selectedHit();
    if (!hit)
        return false;
    if (isMeetingLine(*hit)) {
        openMeeting(*hit);
        return true;
    }
    if (hit->url && m_services.urls) {
        if (const std::optional<QUrl> url = webURL(*hit->url)) {
            // Only what the hit's kind can be: a web page of a capture, the
            // indexed file of a document.
            const QString scheme = url->scheme().toLower();
            const bool allowed = isDocument(*hit) ? scheme == u"file" && url->isLocalFile() : scheme == u"http" || scheme == u"https";
            if (allowed) {
                m_services.urls->open(*url);
                return true;
            }
        }
    }
    if (isDocument(*hit) || !m_services.apps)
        return false;
    return m_services.apps->activateOrLaunch(hit->bundleID) != AppLauncher::Outcome::notFound;
}

void SearchActions::reveal()
{
    const std::optional<SearchHit> hit = m_search.selectedHit();
    if (!hit)
        return;
    if (isMeetingLine(*hit)) {
        openMeeting(*hit);
        return;
    }
    if (isDocument(*hit)) {
        if (!hit->url || !m_services.files)
            return;
        const QUrl url(*hit->url, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            m_services.files->reveal(url.toLocalFile());
        return;
    }
    if (m_services.openRewind)
        m_services.openRewind(*hit);
}

std::optional<SearchHit> SearchActions::selectedCapture() const
{
    std::optional<SearchHit> hit = m_search.selectedHit();
    if (!hit || isMeetingLine(*hit) || isDocument(*hit))
        return std::nullopt;
    return hit;
}

void SearchActions::togglePin()
{
    const std::optional<SearchHit> hit = selectedCapture();
    const std::shared_ptr<Database> database = this->database();
    if (!hit || !database)
        return;
    const bool pinned = !hit->pinned;
    m_search.changeHit(hit->id, [pinned](SearchHit& h) { h.pinned = pinned; });
    m_writes->async([database, id = hit->id, pinned] {
        try {
            database->captures().setPinned(id, pinned);
        } catch (const std::exception& error) {
            qCWarning(lcApp) << "Pin not stored:" << error.what();
        }
    });
}

void SearchActions::addNote()
{
    const std::optional<SearchHit> hit = selectedCapture();
    if (!hit || !m_services.openNote)
        return;
    const bool isNew = !hit->note.has_value();
    QPointer<SearchViewModel> search(&m_search);
    m_services.openNote(*hit, isNew ? QStringLiteral("Add a note") : QStringLiteral("Edit note"), isNew,
                        [search](std::int64_t id, std::optional<QString> note) {
                            if (search)
                                search->changeHit(id, [&note](SearchHit& h) { h.note = note; });
                        });
}

void SearchActions::forget()
{
    const std::optional<SearchHit> hit = selectedCapture();
    const std::shared_ptr<Database> database = this->database();
    if (!hit || !database)
        return;
    m_search.removeHit(hit->id);

    QPointer<SearchActions> self(this);
    m_writes->async([self, database, forgotten = *hit] {
        try {
            RetentionStore::Derived derived;
            database->retention().deleteCapture(forgotten.id, &derived);
            // A skill written from that time went with it; open lists reload.
            if (derived.skills > 0)
                SkillsChanged::post();
        } catch (const std::exception& error) {
            qCWarning(lcApp) << "A memory could not be forgotten:" << error.what();
            // Put it back where it was and say so.
            runOnMain(self, [self, forgotten] {
                self->m_search.restoreHit(forgotten);
                self->setNotice(kForgetFailed);
            });
        }
    });
}

void SearchActions::copy()
{
    const std::optional<SearchHit> hit = m_search.selectedHit();
    if (!hit)
        return;
    const std::shared_ptr<Database> database = this->database();
    if (!database)
        return;
    QPointer<SearchActions> self(this);
    runInBackground(m_services.background, [self, database, hit = *hit] {
        std::optional<QString> text;
        try {
            if (hit.id <= -SearchHit::kDocumentIDOffset)
                text = database->documents().fileExcerpt(-hit.id - SearchHit::kDocumentIDOffset, QString(), kCopyCharacters);
            else if (isMeetingLine(hit))
                text = database->captures().transcriptText(-hit.id);
            else
                text = database->captures().captureText(hit.id);
        } catch (const std::exception&) {
            return;
        }
        if (!text)
            return;
        runOnMain(self, [self, text = *text] { self->copyToPasteboard(text); });
    });
}

void SearchActions::writePasteboard(const QString& text)
{
    if (!m_services.clipboard)
        return;
    m_services.clipboard->write(ClipboardWatcher::ownText(text));
}

void SearchActions::copyToPasteboard(const QString& text)
{
    writePasteboard(text);
    m_copiedAt = m_services.clock->now();
    emit copiedAtChanged();
}

void SearchActions::openMeeting(const SearchHit& hit)
{
    if (!hit.url || !hit.url->startsWith(QLatin1String("meeting:")))
        return;
    bool ok = false;
    const std::int64_t id = hit.url->mid(8).toLongLong(&ok);
    if (!ok || !m_services.openMeeting)
        return;
    m_services.openMeeting(id);
}

void SearchActions::write(std::function<void()> work)
{
    m_writes->async(std::move(work));
}

void SearchActions::waitForWrites()
{
    m_writes->sync([] {});
}

} // namespace tavrik
