#include "ui/meetings/MeetingShareState.h"

#include "ui/meetings/MeetingsViewModel.h"

namespace tavrik {

MeetingShareState::MeetingShareState(QObject* parent)
    : QObject(parent)
{
}

void MeetingShareState::setModel(MeetingsViewModel* model)
{
    disconnect(m_finished);
    m_model = model;
    if (model)
        m_finished = connect(model->exports(), &MeetingExportState::sharePageFinished, this, &MeetingShareState::linkSaved);
}

void MeetingShareState::loadMeetingLink()
{
    const bool shown = m_model && m_model->selected() && m_model->selected()->id;
    m_meetingLink = shown ? m_model->exports()->meetingLink() : QVariantMap{};
    m_linkNotice.clear();
    m_shareError.clear();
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

void MeetingShareState::uploadMeetingPage()
{
    if (!m_model)
        return;
    m_shareError.clear();
    m_linkNotice.clear();
    emit linkChanged();
    m_model->exports()->createMeetingPage(m_shareTranscript);
}

void MeetingShareState::linkSaved(const QVariantMap& link, const QString& error)
{
    if (link.isEmpty()) {
        m_shareError = error.isEmpty() ? QStringLiteral("This meeting has nothing to share yet.") : error;
    } else {
        // The page exists; the link shows even when this computer could not
        // store it, and the sheet says so.
        m_meetingLink = link;
        // The model keeps the link when it can; reading it back tells
        // whether this computer remembers it.
        const QString slug = link.value(QStringLiteral("slug")).toString();
        const bool kept = error.isEmpty() && m_model && m_model->exports()->meetingLink().value(QStringLiteral("slug")).toString() == slug;
        m_linkNotice = kept ? QString() : kLinkNotSaved;
    }
    emit linkChanged();
}

void MeetingShareState::removeMeetingPage()
{
    const QString slug = linked() ? m_meetingLink.value(QStringLiteral("slug")).toString() : QString();
    if (m_model && !slug.isEmpty())
        m_model->exports()->removeMeetingLink(slug);
    m_meetingLink.clear();
    m_linkNotice.clear();
    emit linkChanged();
}

} // namespace tavrik
