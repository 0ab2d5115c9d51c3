#include "ui/meetings/side/MeetingSideModel.h"

#include "common/CountText.h"
#include "speech/translate/LanguageText.h"

#include "common/Clock.h"
#include "common/MainThread.h"
#include "database/Records.h"
#include "meetings/MeetingTemplate.h"
#include "speech/translate/LiveTranslator.h"

#include <QLocale>

#include <algorithm>

namespace tavrik {

namespace {

using Recorder = MeetingSideModel::Situation::Recorder;

MeetingSideModel::Pane paneOf(LiveTranslator::Tab tab)
{
    switch (tab) {
    case LiveTranslator::Tab::notes:
        return MeetingSideModel::Notes;
    case LiveTranslator::Tab::ask:
        return MeetingSideModel::Ask;
    case LiveTranslator::Tab::transcript:
        break;
    }
    return MeetingSideModel::Transcript;
}

} // namespace

MeetingSideModel::MeetingSideModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_clock(m_services.clock ? *m_services.clock : Clock::system())
{
    TAVRIK_ASSERT_MAIN_THREAD();
    Q_ASSERT(m_services.live);
    LiveTranslator* translator = m_services.live;
    for (const auto signal :
         {&LiveTranslator::languageChanged, &LiveTranslator::meetingIDChanged, &LiveTranslator::workingChanged,
          &LiveTranslator::collapsedChanged, &LiveTranslator::tabChanged, &LiveTranslator::templateChanged, &LiveTranslator::answerChanged,
          &LiveTranslator::askingChanged, &LiveTranslator::spokenRevisionChanged, &LiveTranslator::lingeringChanged})
        connect(translator, signal, this, &MeetingSideModel::changed);
    connect(translator, &LiveTranslator::notesChanged, this, &MeetingSideModel::notesChanged);
    // Translations and give-ups arrive with the lines.
    for (const auto signal : {&LiveTranslator::linesChanged, &LiveTranslator::languageChanged, &LiveTranslator::workingChanged})
        connect(translator, signal, this, [this] {
            refreshRows();
            emit linesChanged();
        });
    refreshRows();
    const QStringList codes = m_services.languageCodes ? m_services.languageCodes() : QStringList();
    for (const QString& code : codes)
        m_languages.append(QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("name"), languageName(code)}});
}

MeetingSideModel::~MeetingSideModel() = default;

void MeetingSideModel::setSituation(const Situation& situation)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_situation == situation)
        return;
    const bool partialChanged = m_situation.partial != situation.partial;
    const bool startingChanged = (m_situation.recorder == Recorder::starting) != (situation.recorder == Recorder::starting);
    m_situation = situation;
    if (partialChanged)
        refreshPreviews();
    emit changed();
    if (partialChanged)
        emit previewsChanged();
    if (partialChanged || startingChanged)
        emit linesChanged();
}

QString MeetingSideModel::languageName(const QString& code)
{
    return languageDisplayName(code);
}

QString MeetingSideModel::templateDescription(const QString& rawTemplate)
{
    return meetingTemplateDescription(meetingTemplateFromRaw(rawTemplate));
}

// ---- Header -----------------------------------------------------------------

MeetingSideModel::Indicator MeetingSideModel::indicator() const
{
    if (m_situation.recorder == Recorder::starting || m_situation.stopping)
        return Busy;
    if (m_situation.meetingRecording())
        return Recording;
    return Idle;
}

QString MeetingSideModel::title() const
{
    if (m_situation.recorder == Recorder::starting)
        return QStringLiteral("Starting…");
    if (m_situation.stopping)
        return QStringLiteral("Saving the last words…");
    if (m_situation.meetingRecording())
        return QStringLiteral("Recording the meeting");
    if (live().meetingID())
        return QStringLiteral("Meeting saved");
    if (!m_situation.suggestionApp)
        return QStringLiteral("Tavrik");
    return QStringLiteral("Meeting in ") + *m_situation.suggestionApp + u'?';
}

bool MeetingSideModel::showsClock() const
{
    return m_situation.meetingRecording();
}

QString MeetingSideModel::lineCount() const
{
    return QStringLiteral("· ") + countText(qint64(live().lines().size()), QStringLiteral("line"), QStringLiteral("lines"));
}

QString MeetingSideModel::subtitle() const
{
    if (showsClock())
        return {};
    if (m_situation.stopping)
        return QStringLiteral("Finishing the transcript");
    return QStringLiteral("Transcribed on this computer");
}

bool MeetingSideModel::showsStop() const
{
    return m_situation.meetingRecording() && !m_situation.stopping;
}

bool MeetingSideModel::collapsed() const
{
    return live().collapsed();
}

QString MeetingSideModel::foldSymbol() const
{
    return collapsed() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up");
}

QString MeetingSideModel::foldLabel() const
{
    return collapsed() ? QStringLiteral("Show the conversation") : QStringLiteral("Fold the panel");
}

// ---- Body -------------------------------------------------------------------

bool MeetingSideModel::showsCard() const
{
    return m_situation.suggestionApp && !m_situation.meetingRecording() && m_situation.recorder != Recorder::starting
        && !m_situation.stopping && !live().meetingID();
}

QString MeetingSideModel::cardText() const
{
    return QStringLiteral("The microphone is on in ") + m_situation.suggestionApp.value_or(QString())
        + QStringLiteral(". Tavrik can write down what is said, on this computer, and translate it as you go.");
}

QString MeetingSideModel::preRollText() const
{
    if (!m_situation.preRollSince)
        return {};
    const QString time = QLocale().toString(m_situation.preRollSince->toLocalTime().time(), QLocale::ShortFormat);
    return QStringLiteral("Record keeps the call from ") + time + QStringLiteral(". Until then it stays in memory only.");
}

bool MeetingSideModel::showsTabs() const
{
    return !showsCard() && live().meetingID().has_value();
}

MeetingSideModel::Pane MeetingSideModel::tab() const
{
    return paneOf(live().tab());
}

MeetingSideModel::Pane MeetingSideModel::shownTab() const
{
    if (showsCard())
        return Card;
    if (live().meetingID() && live().tab() != LiveTranslator::Tab::transcript)
        return tab();
    return Transcript;
}

// ---- Transcript ---------------------------------------------------------------

QString MeetingSideModel::waitingText() const
{
    if (!live().lines().isEmpty() || !m_situation.partial.isEmpty())
        return {};
    if (m_situation.recorder == Recorder::starting)
        return QStringLiteral("Starting the microphone and the computer's audio…");
    return QStringLiteral("Listening. Words appear here as they are spoken.");
}

void MeetingSideModel::refreshRows()
{
    QList<SideLinesModel::Row> rows;
    const QList<LiveTranslator::Line>& lines = live().lines();
    rows.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LiveTranslator::Line& line = lines[i];
        const bool named = i == 0 || lines[i - 1].speaker != line.speaker;
        QString note;
        if (!line.translation) {
            if (live().isPending(line))
                note = QStringLiteral("Translating…");
            else if (live().untranslatable().contains(line.id))
                note = QStringLiteral("Could not translate this line");
        }
        rows.append({QString::number(line.id), named ? MeetingRecord::speakerDisplayName(line.speaker) : QString(), line.text,
                     line.translation.value_or(QString()), note});
    }
    m_rows.setRows(rows);
}

void MeetingSideModel::refreshPreviews()
{
    QList<SideLinesModel::Row> previews;
    // Descending channel names: "you" before "others".
    QStringList channels = m_situation.partial.keys();
    std::sort(channels.begin(), channels.end(), std::greater<>());
    for (const QString& channel : channels) {
        previews.append(
            {QStringLiteral("partial-") + channel, MeetingRecord::speakerDisplayName(channel), m_situation.partial.value(channel), {}, {}});
    }
    m_previews.setRows(previews);
}

// ---- Notes and Ask --------------------------------------------------------------

QString MeetingSideModel::notes() const
{
    return live().notes();
}

QString MeetingSideModel::templateValue() const
{
    return rawValue(live().meetingTemplate());
}

QString MeetingSideModel::templateTitle() const
{
    return meetingTemplateTitle(live().meetingTemplate());
}

QString MeetingSideModel::templateTooltip() const
{
    return QStringLiteral("How the summary is written: ") + templateDescription(templateValue());
}

QVariantList MeetingSideModel::templates() const
{
    QVariantList items;
    for (const MeetingTemplate kind : kAllMeetingTemplates) {
        items.append(QVariantMap{{QStringLiteral("value"), rawValue(kind)},
                                 {QStringLiteral("title"), meetingTemplateTitle(kind)},
                                 {QStringLiteral("description"), templateDescription(rawValue(kind))}});
    }
    return items;
}

QString MeetingSideModel::answer() const
{
    return live().answer().value_or(QString());
}

bool MeetingSideModel::asking() const
{
    return live().asking();
}

QString MeetingSideModel::askHint() const
{
    const QString name = m_services.modelName ? m_services.modelName() : QString();
    return QStringLiteral("Answers come from what has been said so far, with ") + name + u'.';
}

// ---- Menus ----------------------------------------------------------------------

QString MeetingSideModel::spokenLabel() const
{
    const std::optional<QString> code = m_services.spokenLanguage ? m_services.spokenLanguage() : std::nullopt;
    return code ? languageName(*code) : QStringLiteral("Auto");
}

QString MeetingSideModel::translationLabel() const
{
    const std::optional<QString>& code = live().language();
    return code ? QStringLiteral("→ ") + languageName(*code) : QStringLiteral("Translate: off");
}

bool MeetingSideModel::working() const
{
    return live().working();
}

QString MeetingSideModel::translationTooltip() const
{
    if (m_services.modelAvailable && m_services.modelAvailable()) {
        const QString name = m_services.modelName ? m_services.modelName() : QString();
        return QStringLiteral("Translate with ") + name + QStringLiteral(", on this computer or with your own key");
    }
    return QStringLiteral("Choose a model in Settings → Models to translate");
}

// ---- Actions --------------------------------------------------------------------

void MeetingSideModel::stop()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.stopRecording)
        m_services.stopRecording();
}

void MeetingSideModel::toggleFold()
{
    live().toggleCollapsed();
}

void MeetingSideModel::hide()
{
    live().dismissPanel();
}

void MeetingSideModel::record()
{
    if (m_services.answerSuggestion)
        m_services.answerSuggestion(true);
}

void MeetingSideModel::notNow()
{
    if (m_services.answerSuggestion)
        m_services.answerSuggestion(false);
}

void MeetingSideModel::selectTab(Pane tab)
{
    LiveTranslator::Tab picked = LiveTranslator::Tab::transcript;
    if (tab == Notes)
        picked = LiveTranslator::Tab::notes;
    else if (tab == Ask)
        picked = LiveTranslator::Tab::ask;
    if (picked != live().tab())
        live().setTab(picked);
}

void MeetingSideModel::chooseTemplate(const QString& rawTemplate)
{
    if (const std::optional<MeetingTemplate> kind = parseMeetingTemplate(rawTemplate))
        live().setTemplate(*kind);
}

void MeetingSideModel::editNotes(const QString& text)
{
    live().setNotes(text);
}

void MeetingSideModel::ask(const QString& question)
{
    live().ask(question);
}

bool MeetingSideModel::canSend(const QString& question) const
{
    const bool blank = std::all_of(question.begin(), question.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
    return !blank && !live().asking();
}

void MeetingSideModel::chooseSpokenLanguage(const QString& code)
{
    live().setSpokenLanguage(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
    // The label reads the engine's value, which the translator just wrote.
    emit changed();
}

void MeetingSideModel::chooseLanguage(const QString& code)
{
    live().setLanguage(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

void MeetingSideModel::openInTavrik()
{
    if (m_services.openMeeting)
        m_services.openMeeting(live().meetingID());
}

} // namespace tavrik
