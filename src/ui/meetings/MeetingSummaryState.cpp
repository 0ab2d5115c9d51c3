#include "ui/meetings/MeetingSummaryState.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "models/LocalModel.h"
#include "models/ModelBackend.h"
#include "speech/translate/LiveTranslator.h"

#include <QVariantMap>

#include <exception>

namespace tavrik {
namespace {

struct TemplateText {
    MeetingTemplate value;
    const char* description;
};

constexpr TemplateText kTemplateTexts[] = {
    {MeetingTemplate::general, "What was discussed, decided and who does what."},
    {MeetingTemplate::oneOnOne, "Feedback, concerns, growth and follow-ups."},
    {MeetingTemplate::sales, "Budget, authority, need, timeline, objections, next steps."},
    {MeetingTemplate::standup, "Per person: done, next, blocked."},
    {MeetingTemplate::interview, "The candidate's experience, strengths and concerns."},
    {MeetingTemplate::lecture, "Key ideas, definitions and examples, in order."},
};

} // namespace

MeetingSummaryState::MeetingSummaryState(const MeetingShown& shown, Services services, QObject* parent)
    : QObject(parent)
    , m_shown(shown)
    , m_services(std::move(services))
    , m_live(m_services.live)
{
    Q_ASSERT(m_services.clock);
    refreshModel();
}

MeetingSummaryState::~MeetingSummaryState() = default;

void MeetingSummaryState::setSummarizing(bool on)
{
    if (on == m_summarizing)
        return;
    m_summarizing = on;
    emit summarizingChanged();
}

QVariantList MeetingSummaryState::templates() const
{
    QVariantList list;
    for (const TemplateText& text : kTemplateTexts) {
        list.append(QVariantMap{{QStringLiteral("raw"), rawValue(text.value)},
                                {QStringLiteral("name"), meetingTemplateTitle(text.value)},
                                {QStringLiteral("description"), QString::fromUtf8(text.description)}});
    }
    return list;
}

QString MeetingSummaryState::templateName() const
{
    return meetingTemplateTitle(meetingTemplateFromRaw(m_shown.meeting ? m_shown.meeting->template_ : std::nullopt));
}

void MeetingSummaryState::setTemplate(const QString& raw)
{
    if (const std::optional<MeetingTemplate> value = parseMeetingTemplate(raw))
        setTemplate(*value);
}

void MeetingSummaryState::setTemplate(MeetingTemplate meetingTemplate)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = m_services.database ? m_services.database() : nullptr;
    const std::optional<std::int64_t> id = m_shown.id();
    if (!db || !id)
        return;
    try {
        db->meetings().setMeetingTemplate(*id, rawValue(meetingTemplate));
    } catch (const std::exception& error) {
        qCWarning(lcApp, "A meeting's template could not be stored: %s", error.what());
    }
    if (m_live && m_live->meetingID() == id)
        m_live->setTemplate(meetingTemplate);
    if (m_services.reload)
        m_services.reload();
}

void MeetingSummaryState::summarize()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> db = m_services.database ? m_services.database() : nullptr;
    if (!db || !m_shown.id() || m_shown.lines.isEmpty() || m_summarizing)
        return;
    setSummarizing(true);
    const MeetingRecord copy = *m_shown.meeting;
    const QList<TranscriptSegment> lines = m_shown.lines;
    Summarize summarizeLines = m_services.summarize;
    if (!summarizeLines) {
        summarizeLines = [model = m_services.model](const QList<TranscriptSegment>& lines, const QString& language,
                                                    MeetingTemplate meetingTemplate, const std::optional<QString>& notes) {
            return Summarizer::summarize(model ? *model : LocalModel::shared(), lines, language, notes, meetingTemplate);
        };
    }
    runInBackground(m_services.modelBackground, [this, self = QPointer(this), db, copy, lines, summarizeLines, clock = m_services.clock] {
        const std::int64_t id = *copy.id;
        std::optional<MeetingRecord> fresh;
        try {
            fresh = db->meetings().meeting(id);
        } catch (const std::exception&) {
            // The copy taken when the summary began stands in.
        }
        const MeetingRecord& record = fresh ? *fresh : copy;
        const MeetingSummary summary = summarizeLines(lines, copy.language, meetingTemplateFromRaw(record.template_), record.userNotes);
        try {
            db->meetings().saveMeetingSummary(id, summary.title, summary.summary, summary.decisions.join(u'\n'),
                                              summary.actionItems.join(u'\n'), summary.requests.join(u'\n'), *clock);
        } catch (const std::exception& error) {
            qCWarning(lcApp, "A meeting summary could not be stored: %s", error.what());
        }
        runOnMain(self, [this] {
            if (m_services.syncNotesFolder)
                m_services.syncNotesFolder();
            setSummarizing(false);
            if (m_services.reload)
                m_services.reload();
        });
    });
}

void MeetingSummaryState::refreshModel()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool available = modelAvailable();
    const QString name = m_services.model ? m_services.model->displayName() : QString();
    QString engine = kExtractiveSummary;
    if (available)
        engine = isLocal(m_services.model->choice().backend) ? kOnDeviceModel : name;
    if (available == m_modelAvailable && name == m_modelDisplayName && engine == m_engineText)
        return;
    m_modelAvailable = available;
    m_modelDisplayName = name;
    m_engineText = engine;
    emit modelChanged();
}

bool MeetingSummaryState::modelAvailable() const
{
    return m_services.model && m_services.model->isAvailable();
}

} // namespace tavrik
