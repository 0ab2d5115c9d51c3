#include "meetings/recorder/Channel.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "database/Records.h"
#include "meetings/PCMAccumulator.h"
#include "meetings/audio/MeetingAudioWriter.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tavrik {

namespace {

// Codes that end a request without anything worth reporting.
bool isQuietError(long code)
{
    return code == 216 || code == 301;
}

QDateTime offset(const QDateTime& origin, double seconds)
{
    return origin.addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

} // namespace

struct Channel::Request {
    QDateTime startedAt; // origin of the word timings
    std::unique_ptr<PCMAccumulator> audio; // only when voices are told apart
    std::shared_ptr<SpeechRecognizer::Task> task; // none without a recogniser
    // Under the channel's lock:
    QString text;
    std::vector<SpeechRecognizer::Segment> words;
    bool committed = false;
};

std::shared_ptr<Channel> Channel::make(Options options)
{
    std::shared_ptr<Channel> channel(new Channel(std::move(options)));
    std::lock_guard lock(channel->m_lock);
    channel->startRequest();
    return channel;
}

Channel::Channel(Options options)
    : m_name(std::move(options.name))
    , m_meetingID(options.meetingID)
    , m_language(std::move(options.language))
    , m_database(std::move(options.database))
    , m_diarize(options.diarize)
    , m_recognizer(std::move(options.recognizer))
    , m_clock(options.clock ? *options.clock : Clock::system())
    , m_separation(options.diarize ? std::move(options.separation) : nullptr)
{
}

Channel::~Channel() = default;

void Channel::startRequest()
{
    auto request = std::make_shared<Request>();
    request->startedAt = m_clock.now();
    // Only a separation reads the audio back.
    if (m_separation)
        request->audio = std::make_unique<PCMAccumulator>(kRequestAudioSeconds);
    if (m_recognizer) {
        // Held weakly both ways: the channel keeps every request that can
        // still be committed, and a result for one it let go of (already
        // committed) changes nothing.
        std::weak_ptr<Channel> weakChannel = weak_from_this();
        std::weak_ptr<Request> weakRequest = request;
        request->task = m_recognizer->start(m_language, [weakChannel, weakRequest](const auto& result, const auto& error) {
            const auto channel = weakChannel.lock();
            const auto request = weakRequest.lock();
            if (channel && request)
                channel->handleResult(request, result, error);
        });
    }
    m_current = std::move(request);
}

void Channel::retire(const std::shared_ptr<Request>& request)
{
    // A request that ended early was committed already and is never
    // committed again: awaiting it would hold every finish() to its deadline.
    if (!request->committed)
        m_stragglers.push_back(request);
    if (request->task)
        request->task->endAudio();
}

void Channel::append(const PcmBuffer& buffer)
{
    if (m_tee)
        m_tee->append(buffer, sourceIndex());
    const bool sound = hasSound(buffer);

    std::lock_guard lock(m_lock);
    ++m_buffersReceived;
    if (sound)
        ++m_loudBuffers;
    if (m_finished || !m_current)
        return;
    if (m_current->startedAt.msecsTo(m_clock.now()) >= std::chrono::milliseconds(kRequestLifetime).count()) {
        retire(m_current);
        startRequest();
    }
    if (m_current->task)
        m_current->task->append(buffer);
    if (m_current->audio)
        m_current->audio->append(buffer);
}

void Channel::endInput()
{
    std::lock_guard lock(m_lock);
    m_finished = true;
    if (m_current)
        retire(m_current);
    m_current.reset();
}

void Channel::handleResult(const std::shared_ptr<Request>& request, const std::optional<SpeechRecognizer::Result>& result,
                           const std::optional<SpeechRecognizer::Error>& error)
{
    if (result) {
        {
            std::lock_guard lock(m_lock);
            request->text = result->formattedString;
            request->words = result->segments;
        }
        if (result->isFinal)
            commit(request);
    } else if (error) {
        {
            std::lock_guard lock(m_lock);
            if (!isQuietError(error->code))
                m_lastError = error->domain + u' ' + QString::number(error->code);
        }
        commit(request);
    }
}

void Channel::commit(const std::shared_ptr<Request>& request)
{
    QString text;
    std::vector<SpeechRecognizer::Segment> words;
    {
        std::lock_guard lock(m_lock);
        if (request->committed)
            return;
        request->committed = true;
        if (const auto found = std::find(m_stragglers.begin(), m_stragglers.end(), request); found != m_stragglers.end()) {
            m_stragglers.erase(found);
            m_changed.notify_all();
        }
        text = request->text.trimmed();
        words = request->words;
        ++m_committing;
    }
    const std::vector<float> samples = request->audio ? request->audio->takeAll() : std::vector<float>{};

    if (text.isEmpty()) {
        std::lock_guard lock(m_lock);
        commitEnded();
        return;
    }
    {
        std::lock_guard lock(m_lock);
        ++m_segmentsCommitted;
    }

    if (!m_separation || words.empty() || samples.empty()) {
        store({{std::nullopt, m_meetingID, request->startedAt, m_clock.now(), m_name, text}});
        if (m_onSegment)
            m_onSegment(text);
        std::lock_guard lock(m_lock);
        commitEnded();
        return;
    }

    std::lock_guard lock(m_lock);
    QList<TranscriptSegment> lines;
    for (const SpeakerSeparation::Line& line : m_separation->divide(words, samples)) {
        lines.append({std::nullopt, m_meetingID, offset(request->startedAt, line.start), offset(request->startedAt, line.end),
                      QStringLiteral("others-") + QString::number(line.speaker), line.text});
    }
    store(lines);
    if (m_onSegment)
        m_onSegment(text);
    commitEnded();
}

void Channel::commitEnded()
{
    --m_committing;
    m_changed.notify_all();
}

void storeTranscriptLines(Database* database, const QList<TranscriptSegment>& lines)
{
    if (!database)
        return;
    try {
        database->meetings().insertTranscriptSegments(lines);
    } catch (const std::exception& e) {
        // The meeting goes on; these lines are lost, the next may not be.
        qCWarning(lcApp, "Transcript lines could not be stored: %s", e.what());
    }
}

void Channel::store(const QList<TranscriptSegment>& lines)
{
    storeTranscriptLines(m_database.get(), lines);
}

void Channel::finish(std::chrono::milliseconds timeout)
{
    endInput();

    // The deadline comes from the injected clock; its timer only raises the
    // flag, so it never waits on this channel's lock.
    auto passed = std::make_shared<std::atomic<bool>>(timeout.count() <= 0);
    TimerHandle deadline;
    if (!*passed)
        deadline = m_clock.schedule(timeout, [passed] { passed->store(true); });

    std::vector<std::shared_ptr<Request>> outstanding;
    {
        std::unique_lock lock(m_lock);
        while (!m_stragglers.empty() && !*passed)
            m_changed.wait_for(lock, std::chrono::milliseconds(100));
        if (m_stragglers.empty())
            return;
        outstanding = m_stragglers;
    }
    // Given up on: committed with the text known now. Their recognition runs
    // on; a final result that comes later finds them committed.
    for (const auto& request : outstanding)
        commit(request);
}

void Channel::whenIdle()
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_committing == 0; });
}

QString Channel::diagnostics() const
{
    std::lock_guard lock(m_lock);
    QString line = sourceLabel() + QStringLiteral(": ") + QString::number(m_buffersReceived) + QStringLiteral(" buffers, ")
        + QString::number(m_loudBuffers) + QStringLiteral(" with sound, ") + QString::number(m_segmentsCommitted)
        + QStringLiteral(" lines");
    if (m_lastError)
        line += QStringLiteral(", recognizer error ") + *m_lastError;
    return line;
}

} // namespace tavrik
