#pragma once

#include "meetings/MeetingTemplate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik {

class LocalModel;
struct TranscriptSegment;

struct MeetingSummary {
    QString title;
    QString summary;
    QStringList decisions;
    QStringList actionItems;
    QStringList requests;
    bool operator==(const MeetingSummary&) const = default;
};

// A meeting's title, summary, decisions, action items and requests, written
// by the chosen model or, without one, picked from the transcript itself.
// Blocking while the model works: call it off the main thread.
namespace Summarizer {

MeetingSummary summarize(LocalModel& model, const QList<TranscriptSegment>& segments, const QString& language,
                         const std::optional<QString>& notes, MeetingTemplate meetingTemplate);
QString summarySystemPrompt(MeetingTemplate meetingTemplate, const QString& language, const QString& rulesSuffix);
QString transcriptText(const QList<TranscriptSegment>& segments);
QString notesBlock(const std::optional<QString>& notes);
inline const QString kSummaryExample = QStringLiteral(
    R"({"title": "short title, max 8 words", "summary": "3-6 sentences", "decisions": ["…"], "actionItems": ["…"], "requests": ["…"]})");

MeetingSummary extractiveSummary(const QString& text, int sentenceCount);
QStringList sentences(const QString& text);
QStringList keywords(const QString& sentence);

} // namespace Summarizer

} // namespace tavrik
