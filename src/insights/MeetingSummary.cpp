#include "insights/MeetingSummary.h"

#include "common/Text.h"
#include "database/FtsQuery.h"
#include "database/Records.h"
#include "models/LocalModel.h"
#include "models/Summarizer.h"
#include "models/UserRules.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tavrik {

namespace {

constexpr qsizetype kTranscriptCharacters = 12000;
constexpr qsizetype kNotesCharacters = 3000;
constexpr int kSummarySentences = 5;
constexpr qsizetype kShortestSentence = 9;
constexpr int kActionItems = 5;
constexpr int kTitleWords = 5;

const QSet<QString>& summaryStopWords()
{
    static const QSet<QString> words{
        "the", "and",  "for", "that", "this", "with", "you",  "are", "was", "have",   "but", "not",  "they",  "will",   "from",
        "bir", "için", "ile", "ama",  "gibi", "çok",  "daha", "var", "yok", "olarak", "şey", "evet", "tamam", "others",
    };
    return words;
}

const QStringList& actionCues()
{
    static const QStringList cues{"will ", "should ", "need to", "todo", "action", "yapacak", "yapmalı", "lazım", "gerek"};
    return cues;
}

QString templateSentence(MeetingTemplate meetingTemplate)
{
    switch (meetingTemplate) {
    case MeetingTemplate::general:
        return {};
    case MeetingTemplate::oneOnOne:
        return QStringLiteral(" This is a one-on-one. In the summary cover feedback given in both directions, concerns, and growth or "
                              "career topics. Action items are the follow-ups each person agreed to.");
    case MeetingTemplate::sales:
        return QStringLiteral(" This is a sales call. In the summary cover, when they were said: the customer's need, budget, who decides, "
                              "the timeline, and objections. Decisions are what the customer agreed to. Action items are the next steps "
                              "with owners.");
    case MeetingTemplate::standup:
        return QStringLiteral(" This is a standup. In the summary give one sentence per person: what they finished, what they do next, and "
                              "anything blocking them. Action items are the blockers someone took on.");
    case MeetingTemplate::interview:
        return QStringLiteral(" This is a job interview. In the summary cover the candidate's experience, strengths and concerns as they "
                              "came up, without judging beyond what was said. Action items are the agreed next steps.");
    case MeetingTemplate::lecture:
        return QStringLiteral(" This is a lecture or talk. In the summary list the key ideas in the order they came, with definitions and "
                              "examples. Decisions stay empty unless something was decided. Action items are assignments or things to "
                              "read.");
    }
    return {};
}

QString speakerName(const QString& label)
{
    if (label == u"you")
        return QStringLiteral("You");
    if (label == u"others")
        return QStringLiteral("Others");
    if (label.startsWith(u"others-")) {
        bool ok = false;
        const int number = label.sliced(7).toInt(&ok);
        if (ok)
            return QStringLiteral("Speaker %1").arg(number);
    }
    return label;
}

// The last `count` user-perceived characters.
QString graphemeSuffix(const QString& text, qsizetype count)
{
    const qsizetype total = graphemeCount(text);
    if (total <= count)
        return text;
    return text.mid(graphemePrefix(text, total - count).size());
}

} // namespace

namespace Summarizer {

QString summarySystemPrompt(MeetingTemplate meetingTemplate, const QString& language, const QString& rulesSuffix)
{
    return QStringLiteral("Summarize meeting transcripts. The transcript alternates between \"You\" (the user) and \"Others\". Be factual; "
                          "never invent decisions or tasks that were not said. Requests are what the other people asked for or complained "
                          "about (a feature, a fix, a change), in their words; leave them empty when nobody asked for anything.")
        + templateSentence(meetingTemplate) + QStringLiteral(" Write in the transcript's language (") + language + QStringLiteral(").")
        + rulesSuffix;
}

QString transcriptText(const QList<TranscriptSegment>& segments)
{
    QStringList lines;
    for (const TranscriptSegment& segment : segments)
        lines.append(speakerName(segment.speaker) + QStringLiteral(": ") + segment.text);
    return lines.join(QLatin1Char('\n'));
}

QString notesBlock(const std::optional<QString>& notes)
{
    const QString trimmed = notes ? notes->trimmed() : QString();
    if (trimmed.isEmpty())
        return {};
    return QStringLiteral("The user's own notes from the meeting (follow their outline and wording, fill in from the transcript, never "
                          "contradict it):\n")
        + graphemePrefix(trimmed, kNotesCharacters) + QStringLiteral("\n\n");
}

MeetingSummary summarize(LocalModel& model, const QList<TranscriptSegment>& segments, const QString& language,
                         const std::optional<QString>& notes, MeetingTemplate meetingTemplate)
{
    const QString system = summarySystemPrompt(meetingTemplate, language, userRulesPromptSuffix());
    const QString user =
        notesBlock(notes) + QStringLiteral("Transcript:\n") + graphemeSuffix(transcriptText(segments), kTranscriptCharacters);
    // The operating system's own model, where one exists, answers the same
    // JSON request; Linux has none, so that road ends in the extract.
    if (model.choice().backend != ModelBackend::apple || model.isAvailable()) {
        if (const std::optional<SummaryJSON> reply = respondJSON<SummaryJSON>(model, system, user, kSummaryExample, &SummaryJSON::decode)) {
            return {reply->title, reply->summary, reply->decisions.value_or(QStringList()), reply->actionItems.value_or(QStringList()),
                    reply->requests.value_or(QStringList())};
        }
    }
    QStringList texts;
    for (const TranscriptSegment& segment : segments)
        texts.append(segment.text);
    return extractiveSummary(texts.join(QLatin1Char('\n')), kSummarySentences);
}

QStringList sentences(const QString& text)
{
    QStringList kept;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QString sentence = text.mid(start, end - start).trimmed();
        if (graphemeCount(sentence) >= kShortestSentence)
            kept.append(sentence);
        start = end;
    }
    return kept;
}

QStringList keywords(const QString& sentence)
{
    QStringList found;
    const QString lowered = sentence.toLower();
    for (QStringView token : wordTokens(lowered)) {
        const QString word = token.toString();
        if (word.size() >= 3 && !summaryStopWords().contains(word))
            found.append(word);
    }
    return found;
}

MeetingSummary extractiveSummary(const QString& text, int sentenceCount)
{
    MeetingSummary result;
    const QStringList all = sentences(text);
    if (all.isEmpty()) {
        result.title = QStringLiteral("Meeting");
        return result;
    }
    QList<QStringList> words;
    QHash<QString, int> frequency;
    for (const QString& sentence : all) {
        words.append(keywords(sentence));
        for (const QString& word : words.last())
            ++frequency[word];
    }
    QList<std::pair<double, qsizetype>> scored;
    for (qsizetype i = 0; i < all.size(); ++i) {
        double score = 0;
        for (const QString& word : words[i])
            score += frequency.value(word);
        scored.append({words[i].isEmpty() ? 0.0 : score / double(words[i].size()), i});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<qsizetype> chosen;
    for (qsizetype i = 0; i < std::min<qsizetype>(sentenceCount, scored.size()); ++i)
        chosen.append(scored[i].second);
    std::sort(chosen.begin(), chosen.end());
    QStringList summary;
    for (qsizetype index : chosen)
        summary.append(all[index]);
    result.summary = summary.join(QLatin1Char(' '));

    for (const QString& sentence : all) {
        if (result.actionItems.size() == kActionItems)
            break;
        const QString lowered = sentence.toLower();
        if (std::any_of(actionCues().begin(), actionCues().end(), [&](const QString& cue) { return lowered.contains(cue); }))
            result.actionItems.append(sentence);
    }

    QStringList title;
    for (const QString& word : words.first().mid(0, kTitleWords))
        title.append(word.left(1).toUpper() + word.mid(1).toLower());
    result.title = title.isEmpty() ? QStringLiteral("Meeting") : title.join(QLatin1Char(' '));
    return result;
}

} // namespace Summarizer

} // namespace tavrik
