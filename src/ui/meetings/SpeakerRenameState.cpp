#include "ui/meetings/SpeakerRenameState.h"

#include "ui/meetings/MeetingsViewModel.h"
#include "ui/meetings/TranscriptLinesModel.h"

namespace tavrik {

SpeakerRenameState::SpeakerRenameState(const TranscriptLinesModel& lines, QObject* parent)
    : QObject(parent)
    , m_lines(lines)
{
}

void SpeakerRenameState::beginRenaming(int row)
{
    const TranscriptSegment* line = m_lines.line(row);
    if (!line || !m_model || line->speaker == u"you")
        return;
    m_renaming = line->speaker;
    m_renameDraft = m_model->chosenSpeakerName(line->speaker);
    emit changed();
}

void SpeakerRenameState::cancelRename()
{
    m_renaming.reset();
    emit changed();
}

void SpeakerRenameState::saveSpeakerName()
{
    if (!m_renaming)
        return;
    const QString label = *m_renaming;
    m_renaming.reset();
    emit changed();
    if (m_model)
        m_model->renameSpeaker(label, m_renameDraft);
}

QString SpeakerRenameState::renameTitle() const
{
    if (!m_renaming || !m_model)
        return {};
    return QStringLiteral("Name ") + m_model->defaultSpeakerName(*m_renaming);
}

} // namespace tavrik
