#include "ui/meetings/MeetingShareState.h"

#include "common/MainThread.h"
#include "ui/meetings/MeetingsText.h"
#include "ui/meetings/MeetingsViewModel.h"
#include "ui/sharing/LibraryShareModel.h"

#include <QQmlEngine>

namespace tavrik {

MeetingShareState::MeetingShareState(QObject* parent)
    : QObject(parent)
{
}

MeetingShareState::~MeetingShareState()
{
    // Later, not with this state: the sheet's view may still bind to the
    // panel while the window's engine takes its objects down.
    if (m_panel)
        m_panel->deleteLater();
}

void MeetingShareState::setModel(MeetingsViewModel* model)
{
    m_model = model;
}

void MeetingShareState::setShowingShareSheet(bool showing)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (showing == m_showingShareSheet)
        return;
    m_showingShareSheet = showing;
    if (showing) {
        makePanel();
    } else if (m_panel) {
        // Its upload or change in flight still ends, through the callbacks.
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    emit sheetChanged();
}

void MeetingShareState::makePanel()
{
    if (m_panel)
        m_panel->deleteLater();
    m_panel = nullptr;
    if (!m_model || !m_model->selected() || !m_model->exports()->canSharePage())
        return;
    const MeetingRecord& meeting = *m_model->selected();
    const QString title = meetingsview::displayTitle(meeting);
    const std::optional<std::int64_t> meetingID = meeting.id;
    // The slug the page has now: the recorded one, then whatever an upload
    // or a removal made it. Shared with work that outlives the panel.
    auto slug = std::make_shared<std::optional<QString>>();
    if (linked())
        *slug = m_meetingLink.value(QStringLiteral("slug")).toString();

    QPointer<MeetingShareState> self(this);
    QPointer<MeetingExportState> exports(m_model->exports());
    LibraryShareModel::Embedding embedding;
    embedding.kind = LibraryShareModel::Kind::meeting;
    embedding.slug = *slug;
    embedding.upload = [self, exports, title](ShareClient::Progress, std::function<void(ShareResult<share::Created>)> done) {
        if (!self || !exports) {
            ShareResult<share::Created> gone;
            gone.failure.message = QStringLiteral("This meeting has nothing to share yet.");
            done(std::move(gone));
            return;
        }
        exports->uploadMeetingPage(self->m_shareTranscript, title, std::move(done));
    };
    embedding.onUploaded = [self, exports, title, meetingID, slug](const share::Created& created) {
        *slug = created.slug;
        if (!exports)
            return;
        const SharedLinkRecord link = exports->pageCreated(created, title, meetingID);
        if (self)
            self->pageCreated(link);
    };
    embedding.onRemoved = [self, exports, slug] {
        const QString gone = slug->value_or(QString());
        slug->reset();
        if (exports && !gone.isEmpty())
            exports->removeMeetingLink(gone);
        if (self)
            self->pageRemoved(gone);
    };
    m_panel = new LibraryShareModel(std::move(embedding), m_model->exports()->sharePanelServices());
    QQmlEngine::setObjectOwnership(m_panel, QQmlEngine::CppOwnership);
}

void MeetingShareState::pageCreated(const SharedLinkRecord& link)
{
    m_meetingLink = MeetingExportState::linkMap(link);
    emit linkChanged();
    if (m_panel)
        m_panel->setSlug(link.slug);
}

void MeetingShareState::pageRemoved(const QString& slug)
{
    if (m_meetingLink.value(QStringLiteral("slug")).toString() == slug || slug.isEmpty())
        m_meetingLink.clear();
    emit linkChanged();
    if (m_panel)
        m_panel->setSlug(std::nullopt);
}

void MeetingShareState::loadMeetingLink()
{
    const bool shown = m_model && m_model->selected() && m_model->selected()->id;
    m_meetingLink = shown ? m_model->exports()->meetingLink() : QVariantMap{};
    emit linkChanged();
}

bool MeetingShareState::linked() const
{
    if (!m_model || !m_model->selected())
        return false;
    const QVariant linkID = m_meetingLink.value(QStringLiteral("meetingID"));
    const std::optional<std::int64_t> id =
        linkID.isValid() && !linkID.isNull() ? std::optional<std::int64_t>(linkID.toLongLong()) : std::nullopt;
    // No link at all is never "linked", even for a meeting without an id.
    return !m_meetingLink.isEmpty() && id == m_model->selected()->id;
}

} // namespace tavrik
