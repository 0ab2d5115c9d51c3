#include "speech/translate/LiveTranslator.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "database/Records.h"
#include "models/LocalModel.h"
#include "models/Summarizer.h"
#include "models/UserRules.h"
#include "platform/translation/SystemTranslation.h"
#include "speech/translate/LanguageText.h"

#include <QPointer>
#include <QSettings>

#include <charconv>
#include <exception>

namespace tavrik {

namespace {

const QString kLanguageKey = QStringLiteral("liveTranslationLanguage");
const QString kSidePanelKey = QStringLiteral("meetingSidePanel");
const QString kSpokenLanguageKey = QStringLiteral("meetingSpokenLanguage");
const QString kTemplateKey = QStringLiteral("meetingTemplate");

std::optional<QString> storedString(QSettings* settings, const QString& key)
{
    if (!settings)
        return std::nullopt;
    const QVariant value = settings->value(key);
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void storeString(QSettings* settings, const QString& key, const std::optional<QString>& value)
{
    if (!settings)
        return;
    if (value)
        settings->setValue(key, *value);
    else
        settings->remove(key);
}

// Seconds since 1970 in the shortest form that reads back as the same
// double; a whole number keeps ".0".
QString secondsText(const QDateTime& at)
{
    const double seconds = static_cast<double>(at.toMSecsSinceEpoch()) / 1000.0;
    char buffer[64];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, written.ptr - buffer);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

template <class T>
bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

struct LiveTranslator::Call {
    QString target;
    QList<Pending> batch;
    Clock::MonotonicTime started;
    bool abandoned = false; // the pass went on without it; its texts come late
};

LiveTranslator::LiveTranslator(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_clock(m_services.clock ? *m_services.clock : Clock::system())
{
    TAVRIK_ASSERT_MAIN_THREAD();
    Q_ASSERT(m_services.recognizer);
    if (!m_services.onDevice)
        m_services.onDevice = std::make_shared<SystemTranslationUnavailable>();
    m_language = storedString(m_services.settings, kLanguageKey);
    if (m_services.settings) {
        const QVariant panel = m_services.settings->value(kSidePanelKey);
        if (panel.typeId() == QMetaType::Bool)
            m_showsPanel = panel.toBool();
        else if (panel.typeId() == QMetaType::QString && (panel.toString() == u"true" || panel.toString() == u"false"))
            m_showsPanel = panel.toString() == u"true"; // INI files read Booleans back as text
    }
}

LiveTranslator::~LiveTranslator() = default;

void LiveTranslator::setTab(Tab tab)
{
    if (assign(m_tab, tab))
        emit tabChanged();
}

void LiveTranslator::inBackground(std::function<void()> work)
{
    runInBackground(m_services.background, std::move(work));
}

// ---- Following a meeting ----------------------------------------------------

void LiveTranslator::begin(std::int64_t meetingID)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_meetingID != meetingID) {
        m_meetingID = meetingID;
        emit meetingIDChanged();
        if (assign(m_notes, QString()))
            emit notesChanged();
        setAnswer(std::nullopt);
        setTab(Tab::transcript);
        if (assign(m_template, meetingTemplateFromRaw(storedString(m_services.settings, kTemplateKey))))
            emit templateChanged();
        m_lines.clear();
        m_translations.clear();
        m_untranslatable.clear();
        m_attempts.clear();
        emit linesChanged();
        m_lastID = 0;
        setLingering(false);
    }
    syncPanel();
    prewarm();
    if (!m_loop.isActive()) {
        poll();
        m_loop = m_clock.scheduleRepeating(kPollInterval, [this] { poll(); });
    }
}

void LiveTranslator::end()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_meetingID)
        return;
    const std::int64_t meetingID = *m_meetingID;
    m_loop.cancel();
    setLingering(true);
    // One last fetch picks up the lines stored while the recording stopped.
    fetch([self = QPointer<LiveTranslator>(this), meetingID] {
        if (!self || self->m_meetingID != meetingID)
            return;
        self->m_endTimer = self->m_clock.schedule(kLinger, [self, meetingID] {
            if (!self || self->m_meetingID != meetingID)
                return;
            self->m_meetingID.reset();
            emit self->meetingIDChanged();
            self->setLingering(false);
            self->syncPanel();
        });
    });
}

void LiveTranslator::poll()
{
    // A read still running counts as this second's fetch.
    if (!m_fetching)
        fetch({});
}

void LiveTranslator::fetch(std::function<void()> then)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!m_meetingID || !database) {
        if (then)
            then();
        return;
    }
    m_fetching = true;
    inBackground([this, self = QPointer<LiveTranslator>(this), database = std::move(database), meetingID = *m_meetingID, after = m_lastID,
                  then = std::move(then)]() mutable {
        QList<TranscriptSegment> rows;
        try {
            rows = database->meetings().transcript(meetingID, after);
        } catch (const std::exception& error) {
            qCDebug(lcApp, "Live transcript read failed: %s", error.what()); // the next second retries
        }
        runOnMain(self, [this, meetingID, rows = std::move(rows), then = std::move(then)] {
            m_fetching = false;
            received(meetingID, rows);
            if (then)
                then();
        });
    });
}

void LiveTranslator::received(std::int64_t meetingID, const QList<TranscriptSegment>& rows)
{
    // A read for an older meeting, or one that overlapped another read.
    if (m_meetingID != meetingID || rows.isEmpty())
        return;
    std::int64_t highest = m_lastID;
    for (const TranscriptSegment& row : rows) {
        if (row.id && *row.id > highest)
            highest = *row.id;
    }
    if (highest == m_lastID)
        return;
    const std::int64_t seenBefore = m_lastID;
    m_lastID = highest;
    // Only the newest lines can stay; a long backlog is not copied in whole.
    qsizetype from = rows.size();
    int kept = 0;
    while (from > 0 && kept < kMaxLines) {
        --from;
        if (rows[from].id && *rows[from].id > seenBefore)
            ++kept;
    }
    for (qsizetype i = from; i < rows.size(); ++i) {
        const TranscriptSegment& row = rows[i];
        if (row.id && *row.id > seenBefore)
            m_lines.append({*row.id, row.speaker, row.text, std::nullopt});
    }
    if (m_lines.size() > kMaxLines)
        m_lines.remove(0, m_lines.size() - kMaxLines);
    emit linesChanged();
    startTranslating();
}

// ---- The panel --------------------------------------------------------------

std::optional<QString> LiveTranslator::panelKey() const
{
    const Situation situation = m_services.situation ? m_services.situation() : Situation{};
    if (situation.recording && !situation.ambient)
        return QStringLiteral("meeting-") + QString::number(*situation.recording);
    if (m_meetingID && m_lingering)
        return QStringLiteral("meeting-") + QString::number(*m_meetingID);
    if (situation.starting || situation.stopping)
        return QStringLiteral("busy");
    if (situation.suggestionSince && !situation.meetingRecording)
        return QStringLiteral("suggestion-") + secondsText(*situation.suggestionSince);
    return std::nullopt;
}

void LiveTranslator::syncPanel()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<QString> key = panelKey();
    bool changed = false;
    // A new situation ends an older dismissal; nothing to show leaves it.
    if (key && m_dismissedFor && *key != *m_dismissedFor) {
        m_dismissedFor.reset();
        changed = true;
    }
    const bool show = m_showsPanel && key && key != m_dismissedFor;
    const bool preview = show && !m_collapsed;
    changed |= assign(m_panelShown, show);
    changed |= assign(m_livePreview, preview);
    if (m_services.setLivePreview)
        m_services.setLivePreview(preview);
    if (changed)
        emit panelChanged();
}

void LiveTranslator::dismissPanel()
{
    if (assign(m_dismissedFor, panelKey()))
        emit panelChanged();
    syncPanel();
}

void LiveTranslator::setShowsPanel(bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (assign(m_showsPanel, on))
        emit showsPanelChanged();
    if (m_services.settings)
        m_services.settings->setValue(kSidePanelKey, on);
    if (on && m_dismissedFor) {
        m_dismissedFor.reset();
        emit panelChanged();
    }
    syncPanel();
}

void LiveTranslator::toggleCollapsed()
{
    m_collapsed = !m_collapsed;
    emit collapsedChanged();
    syncPanel();
}

// ---- Languages --------------------------------------------------------------

void LiveTranslator::setLanguage(const std::optional<QString>& code)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (assign(m_language, code))
        emit languageChanged();
    storeString(m_services.settings, kLanguageKey, code);
    m_translations.clear();
    m_untranslatable.clear();
    m_attempts.clear();
    for (Line& line : m_lines)
        line.translation.reset();
    emit linesChanged();
    if (m_meetingID)
        prewarm();
    startTranslating();
}

void LiveTranslator::setSpokenLanguage(const std::optional<QString>& code)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.setSpokenLanguage)
        m_services.setSpokenLanguage(code);
    storeString(m_services.settings, kSpokenLanguageKey, code);
    ++m_spokenRevision;
    emit spokenRevisionChanged();
}

// ---- Translation passes -----------------------------------------------------

bool LiveTranslator::isPending(const Line& line) const
{
    return m_language && !line.translation && !m_untranslatable.contains(line.id)
        && !languageMatches(*m_services.recognizer, *m_language, line.text);
}

QList<LiveTranslator::Pending> LiveTranslator::pendingLines(const QString& target, qsizetype limit) const
{
    QList<Pending> pending;
    for (const Line& line : m_lines) {
        if (pending.size() >= limit)
            break;
        if (!line.translation && !m_untranslatable.contains(line.id) && !languageMatches(*m_services.recognizer, target, line.text))
            pending.append({line.id, line.text});
    }
    return pending;
}

void LiveTranslator::startTranslating()
{
    if (m_translating || !m_language || !m_services.model || !m_services.model->isAvailable())
        return;
    m_translating = true;
    translatePending();
}

void LiveTranslator::translatePending()
{
    // At most one model call is open; a given-up one resumes the passes when it returns.
    if (m_call)
        return;
    if (!m_language) {
        m_translating = false;
        return;
    }
    const QString target = *m_language;
    const qsizetype size = m_engine == Translator::Engine::apple ? kOnDeviceBatch : kModelBatch;
    QList<Pending> batch = pendingLines(target, size);
    if (batch.isEmpty()) {
        m_translating = false;
        return;
    }
    setWorking(true);

    qsizetype position = m_lines.size();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].id == batch.first().id) {
            position = i;
            break;
        }
    }
    QStringList context;
    for (qsizetype i = std::max<qsizetype>(0, position - 3); i < position; ++i)
        context.append(m_lines[i].text);
    QStringList texts;
    for (const Pending& entry : batch)
        texts.append(entry.text);

    auto call = std::make_shared<Call>(Call{target, std::move(batch), m_clock.monotonicNow(), false});
    m_call = call;
    m_callTimeout = m_clock.schedule(kBatchTimeout, [this, call] { callTimedOut(call); });
    runInBackground(m_services.modelBackground ? m_services.modelBackground : m_services.background,
                    [this, self = QPointer<LiveTranslator>(this), call, model = m_services.model, recognizer = m_services.recognizer,
                     onDevice = m_services.onDevice, texts = std::move(texts), target, context = std::move(context)] {
                        const Translator::Outcome outcome = Translator::translate({*model, *recognizer, *onDevice}, texts, target, context);
                        runOnMain(self, [this, call, outcome] { callReturned(call, outcome); });
                    });
}

void LiveTranslator::callTimedOut(const std::shared_ptr<Call>& call)
{
    if (m_call != call || call->abandoned)
        return;
    call->abandoned = true;
    finishPass(call, std::nullopt);
}

void LiveTranslator::callReturned(const std::shared_ptr<Call>& call, const Translator::Outcome& outcome)
{
    if (m_call != call)
        return;
    m_call.reset();
    m_callTimeout.cancel();
    if (call->abandoned) {
        applyLate(call, outcome);
        if (m_translating)
            translatePending();
        else
            startTranslating();
        return;
    }
    finishPass(call, outcome);
}

void LiveTranslator::finishPass(const std::shared_ptr<Call>& call, const std::optional<Translator::Outcome>& outcome)
{
    setWorking(false);
    if (m_language != call->target) {
        translatePending(); // changed or switched off while waiting: the batch is dropped
        return;
    }
    qsizetype translated = 0;
    if (outcome) {
        for (qsizetype i = 0; i < call->batch.size() && i < outcome->texts.size(); ++i) {
            if (const std::optional<QString>& text = outcome->texts[i]) {
                setTranslation(call->batch[i].id, *text);
                ++translated;
            }
        }
        m_engine = outcome->engine;
    } else {
        m_engine.reset();
    }
    for (const Pending& entry : call->batch) {
        if (m_translations.contains(entry.id))
            continue;
        if (++m_attempts[entry.id] >= 2)
            m_untranslatable.insert(entry.id);
    }
    if (translated > 0 || !outcome)
        emit linesChanged();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.monotonicNow() - call->started);
    qCInfo(lcApp, "Live translation (%s): %lld lines, %lld translated, %lld ms",
           outcome ? qPrintable(rawValue(outcome->engine)) : "timeout", static_cast<long long>(call->batch.size()),
           static_cast<long long>(translated), static_cast<long long>(elapsed.count()));
    translatePending();
}

void LiveTranslator::applyLate(const std::shared_ptr<Call>& call, const Translator::Outcome& outcome)
{
    if (m_language != call->target)
        return;
    bool filled = false;
    for (qsizetype i = 0; i < call->batch.size() && i < outcome.texts.size(); ++i) {
        const std::int64_t id = call->batch[i].id;
        const std::optional<QString>& text = outcome.texts[i];
        if (!text || m_translations.contains(id))
            continue;
        setTranslation(id, *text);
        m_attempts.remove(id);
        m_untranslatable.remove(id);
        filled = true;
    }
    if (filled)
        emit linesChanged();
}

void LiveTranslator::setTranslation(std::int64_t id, const QString& text)
{
    m_translations.insert(id, text);
    for (Line& line : m_lines) {
        if (line.id == id) {
            line.translation = text;
            break;
        }
    }
}

// ---- Template, notes and questions ------------------------------------------

void LiveTranslator::writeRow(std::function<void(Database&)> write)
{
    std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    inBackground([database = std::move(database), write = std::move(write)] {
        try {
            write(*database);
        } catch (const std::exception& error) {
            qCWarning(lcApp, "Could not store the meeting's notes or template: %s", error.what()); // the panel keeps its copy
        }
    });
}

void LiveTranslator::setTemplate(MeetingTemplate meetingTemplate)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (assign(m_template, meetingTemplate))
        emit templateChanged();
    if (!m_meetingID)
        return;
    writeRow([meetingID = *m_meetingID, raw = rawValue(meetingTemplate)](Database& database) {
        database.meetings().setMeetingTemplate(meetingID, raw);
    });
}

void LiveTranslator::setNotes(const QString& text)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (assign(m_notes, text))
        emit notesChanged();
    if (!m_meetingID || !m_services.database || !m_services.database())
        return;
    // Only the last edit of a burst is written, on the meeting live at the edit.
    m_notesSave = m_clock.schedule(kNotesDelay, [self = QPointer<LiveTranslator>(this), meetingID = *m_meetingID, notes = text.trimmed()] {
        if (!self)
            return;
        self->writeRow([meetingID, notes](Database& database) { database.meetings().setMeetingNotes(meetingID, notes); });
    });
}

void LiveTranslator::ask(const QString& question)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QString q = question.trimmed();
    if (q.isEmpty() || m_asking)
        return;
    if (!m_services.model || !m_services.model->isAvailable()) {
        setAnswer(QStringLiteral("Choose a model in Settings → Models to ask about the meeting."));
        return;
    }
    QStringList said;
    said.reserve(m_lines.size());
    for (const Line& line : m_lines)
        said.append(MeetingRecord::speakerDisplayName(line.speaker) + QStringLiteral(": ") + line.text);
    const QString transcript = said.join(u'\n');
    if (transcript.isEmpty()) {
        setAnswer(QStringLiteral("Nothing has been said yet."));
        return;
    }
    setAsking(true);
    setAnswer(std::nullopt);

    const QString system = QStringLiteral("Answer the user's question about the meeting happening now, using only the transcript so far. "
                                          "Be brief: one to three sentences. If it was not said, say so. Answer in ")
        + Summarizer::languageName(*m_services.recognizer, q) + QStringLiteral(".") + userRulesPromptSuffix();
    QString recent = transcript.right(kAskTranscriptChars);
    if (!recent.isEmpty() && recent.front().isLowSurrogate())
        recent.remove(0, 1); // never half a character
    const QString user = QStringLiteral("Transcript so far:\n") + recent + QStringLiteral("\n\nQuestion: ") + q;
    runInBackground(m_services.modelBackground ? m_services.modelBackground : m_services.background,
                    [this, self = QPointer<LiveTranslator>(this), model = m_services.model, system, user] {
                        const std::optional<QString> reply = model->respond(system, user);
                        runOnMain(self, [this, reply] {
                            const QString text = reply ? reply->trimmed() : QString();
                            setAnswer(text.isEmpty() ? QStringLiteral("The model did not answer. Try again in a moment.") : text);
                            setAsking(false);
                        });
                    });
}

// ---- Observable setters -----------------------------------------------------

void LiveTranslator::setWorking(bool working)
{
    if (assign(m_working, working))
        emit workingChanged();
}

void LiveTranslator::setAnswer(const std::optional<QString>& answer)
{
    if (assign(m_answer, answer))
        emit answerChanged();
}

void LiveTranslator::setAsking(bool asking)
{
    if (assign(m_asking, asking))
        emit askingChanged();
}

void LiveTranslator::setLingering(bool lingering)
{
    if (assign(m_lingering, lingering))
        emit lingeringChanged();
}

} // namespace tavrik
