#include "ui/meetings/MeetingTranslationState.h"

#include "common/MainThread.h"
#include "models/LocalModel.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/translation/SystemTranslation.h"
#include "speech/translate/LanguageText.h"
#include "speech/translate/LiveTranslator.h"

#include <algorithm>

namespace tavrik {

struct MeetingTranslationState::Run {
    QList<std::int64_t> ids;
    QStringList texts;
    QString target;
    std::optional<std::int64_t> meetingID;
    qsizetype start = 0;
};

MeetingTranslationState::MeetingTranslationState(const MeetingShown& shown, Services services, QObject* parent)
    : QObject(parent)
    , m_shown(shown)
    , m_services(std::move(services))
    , m_live(m_services.live)
{
    Q_ASSERT(m_services.recognizer);
    m_languageCodes = preferredLanguageCodes(*m_services.recognizer);
    if (m_live) {
        connect(m_live, &LiveTranslator::linesChanged, this, &MeetingTranslationState::liveTranslationsChanged);
        connect(m_live, &LiveTranslator::meetingIDChanged, this, &MeetingTranslationState::liveTranslationsChanged);
    }
}

MeetingTranslationState::~MeetingTranslationState() = default;

QHash<std::int64_t, QString> MeetingTranslationState::liveTranslations() const
{
    return m_live ? m_live->translations() : QHash<std::int64_t, QString>();
}

void MeetingTranslationState::setLanguage(const std::optional<QString>& code)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (code == m_language)
        return;
    m_language = code;
    emit languageChanged();
}

void MeetingTranslationState::setTranslations(const QHash<std::int64_t, QString>& translations)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (translations == m_translations)
        return;
    m_translations = translations;
    emit translationsChanged();
}

void MeetingTranslationState::setTranslating(bool on)
{
    if (on == m_translating)
        return;
    m_translating = on;
    emit translatingChanged();
}

void MeetingTranslationState::setEngine(Engine engine)
{
    if (engine == m_engine)
        return;
    m_engine = engine;
    emit engineChanged();
}

void MeetingTranslationState::translate(const QString& code)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool modelAvailable = m_services.model && m_services.model->isAvailable();
    if (m_translating || m_shown.lines.isEmpty() || !modelAvailable)
        return;
    auto run = std::make_shared<Run>();
    run->target = code;
    run->meetingID = m_shown.id();
    for (const TranscriptSegment& line : m_shown.lines) {
        if (!line.id)
            continue;
        if (languageMatches(*m_services.recognizer, code, line.text))
            continue;
        run->ids.append(*line.id);
        run->texts.append(line.text);
    }
    setTranslations({});
    setLanguage(code);
    setTranslating(true);
    translateNext(run);
}

void MeetingTranslationState::translateNext(const std::shared_ptr<Run>& run)
{
    const auto stillShown = [this, run] { return m_shown.id() == run->meetingID && m_language == run->target; };
    if (run->start >= run->texts.size() || !stillShown()) {
        setTranslating(false);
        return;
    }
    const qsizetype count = std::min<qsizetype>(kBatch, run->texts.size() - run->start);
    const QStringList batch = run->texts.mid(run->start, count);
    const qsizetype contextStart = std::max<qsizetype>(0, run->start - kContext);
    const QStringList context = run->texts.mid(contextStart, run->start - contextStart);

    Translate translateBatch = m_services.translate;
    if (!translateBatch) {
        translateBatch = [model = m_services.model, recognizer = m_services.recognizer](const QStringList& lines, const QString& target,
                                                                                        const QStringList& context) {
            static SystemTranslationUnavailable onDevice;
            return Translator::translate({*model, *recognizer, onDevice}, lines, target, context);
        };
    }
    runInBackground(m_services.modelBackground, [this, self = QPointer(this), run, batch, context, translateBatch, stillShown]() {
        Translator::Outcome outcome = translateBatch(batch, run->target, context);
        runOnMain(self, [this, run, outcome = std::move(outcome), stillShown] {
            // A batch that comes back after the meeting or the language
            // changed belongs to neither: it is dropped.
            if (!stillShown()) {
                setTranslating(false);
                return;
            }
            QHash<std::int64_t, QString> merged = m_translations;
            const qsizetype count = std::min<qsizetype>(kBatch, run->texts.size() - run->start);
            for (qsizetype i = 0; i < count && i < outcome.texts.size(); ++i) {
                if (outcome.texts[i])
                    merged.insert(run->ids[run->start + i], *outcome.texts[i]);
            }
            setTranslations(merged);
            setEngine(outcome.engine == Translator::Engine::apple ? SystemEngine : ModelEngine);
            run->start += kBatch;
            translateNext(run);
        });
    });
}

void MeetingTranslationState::hide()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    setLanguage(std::nullopt);
    setTranslations({});
}

QString MeetingTranslationState::lineTranslation(qint64 lineID) const
{
    if (const auto it = m_translations.constFind(lineID); it != m_translations.constEnd())
        return *it;
    if (m_live) {
        if (const auto it = m_live->translations().constFind(lineID); it != m_live->translations().constEnd())
            return *it;
    }
    return {};
}

} // namespace tavrik
