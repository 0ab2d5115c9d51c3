#include "platform/audio/MicrophoneProbePulse.h"

#include "common/Clock.h"
#include "platform/audio/PulseLoop.h"

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

namespace tavrik {

namespace {

using pulse::Deadline;
using pulse::LoopLock;

enum Question : unsigned {
    kServer = 1, // the default source's name
    kSources = 2,
    kRecordings = 4, // source outputs
};

QString property(const pa_proplist* properties, const char* key)
{
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

struct MicrophoneProbePulse::Answer {
    struct Source {
        std::uint32_t index = PA_INVALID_INDEX;
        std::string name;
        bool monitor = false;
        bool running = false;
    };
    struct Recording {
        std::uint32_t source = PA_INVALID_INDEX;
        bool corked = false;
        QString applicationID;
        QString portalAppID;
        QString binary;
        qint64 pid = 0;
    };

    std::string defaultSource;
    std::vector<Source> sources;
    std::vector<Recording> recordings; // the server's order

    const Source* source(std::uint32_t index) const
    {
        for (const Source& s : sources)
            if (s.index == index)
                return &s;
        return nullptr;
    }
};

namespace {

// One question's requests in flight. Lives on the asking thread's stack; the
// callbacks run on libpulse's thread under the loop's lock, and every request
// still running is cancelled before it goes.
struct Pending {
    pa_threaded_mainloop* loop = nullptr;
    MicrophoneProbePulse::Answer answer;
    int count = 0;
    bool failed = false;

    void done()
    {
        --count;
        pa_threaded_mainloop_signal(loop, 0);
    }

    // For a list's callback: whether this call closes the list (eol 1) or
    // reports its failure (eol < 0) rather than bringing an item.
    bool ended(int eol)
    {
        if (eol == 0)
            return false;
        if (eol < 0)
            failed = true;
        done();
        return true;
    }

    static void serverInfo(pa_context*, const pa_server_info* info, void* userdata)
    {
        auto* self = static_cast<Pending*>(userdata);
        if (!info)
            self->failed = true;
        else if (info->default_source_name)
            self->answer.defaultSource = info->default_source_name;
        self->done();
    }

    static void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<Pending*>(userdata);
        if (self->ended(eol))
            return;
        self->answer.sources.push_back(
            {info->index, info->name ? info->name : "", info->monitor_of_sink != PA_INVALID_INDEX, info->state == PA_SOURCE_RUNNING});
    }

    static void recordingInfo(pa_context*, const pa_source_output_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<Pending*>(userdata);
        if (self->ended(eol))
            return;
        MicrophoneProbePulse::Answer::Recording r;
        r.source = info->source;
        r.corked = info->corked != 0;
        r.applicationID = property(info->proplist, PA_PROP_APPLICATION_ID);
        r.portalAppID = property(info->proplist, "pipewire.access.portal.app_id");
        r.binary = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
        r.pid = property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID).toLongLong();
        self->answer.recordings.push_back(std::move(r));
    }
};

// The app behind a recording stream, or empty when nothing names it.
QString appIDOf(const MicrophoneProbePulse::Answer::Recording& recording, const AppIdentity& identity)
{
    if (!recording.applicationID.isEmpty())
        return recording.applicationID;
    if (!recording.portalAppID.isEmpty())
        return recording.portalAppID;
    if (recording.pid > 0) {
        const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(recording.pid));
        // A client in a sandbox reports its process id as seen inside it,
        // which is someone else's out here: trust the executable only when it
        // is the program the client named.
        if (!executable.isEmpty() && (recording.binary.isEmpty() || QFileInfo(executable).fileName() == recording.binary)) {
            WindowIdentityHints hints;
            hints.executablePath = executable;
            hints.pid = recording.pid;
            const QString id = identity.appID(hints);
            if (!id.isEmpty())
                return id;
        }
    }
    return AppIdentity::appIDForProgram(recording.binary).value_or(recording.binary);
}

} // namespace

MicrophoneProbePulse::MicrophoneProbePulse()
    : MicrophoneProbePulse(Options{})
{
}

MicrophoneProbePulse::MicrophoneProbePulse(Options options)
    : m_options(std::move(options))
    , m_identity(m_options.desktopEntries)
{
}

MicrophoneProbePulse::~MicrophoneProbePulse() = default;

std::optional<MicrophoneProbePulse::Answer> MicrophoneProbePulse::ask(unsigned what) const
{
    std::lock_guard guard(m_mutex);
    Clock& clock = m_options.clock ? *m_options.clock : Clock::system();
    if (m_retryAt && clock.monotonicNow() < *m_retryAt)
        return std::nullopt;
    const auto failedToConnect = [&] {
        m_retryAt = clock.monotonicNow() + m_options.retryAfter;
        return std::nullopt;
    };
    if (!m_connection) {
        auto started = std::make_unique<pulse::Connection>("pulse-probe");
        if (!started->isStarted())
            return failedToConnect();
        m_connection = std::move(started);
    }
    pulse::Connection& connection = *m_connection;

    LoopLock lock(connection.loop());
    Deadline deadline(connection.loop(), m_options.queryTimeout);
    if (!connection.connect(deadline))
        return failedToConnect();
    m_retryAt.reset();

    pa_context* context = connection.context();
    Pending pending;
    pending.loop = connection.loop();
    std::vector<pa_operation*> operations;
    const auto sent = [&](pa_operation* operation) {
        if (!operation) {
            pending.failed = true;
            return;
        }
        ++pending.count;
        operations.push_back(operation);
    };
    // All requests go out at once: one round trip for the lot.
    if (what & kServer)
        sent(pa_context_get_server_info(context, &Pending::serverInfo, &pending));
    if (what & kSources)
        sent(pa_context_get_source_info_list(context, &Pending::sourceInfo, &pending));
    if (what & kRecordings)
        sent(pa_context_get_source_output_info_list(context, &Pending::recordingInfo, &pending));

    bool connectionBroken = false;
    while (pending.count > 0 && !pending.failed) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || deadline.passed) {
            connectionBroken = true;
            break;
        }
        pa_threaded_mainloop_wait(connection.loop());
    }
    for (pa_operation* operation : operations) {
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    if (connectionBroken) {
        // A server that stopped answering in time cannot be trusted with the
        // next question either.
        connection.dropContext();
        return std::nullopt;
    }
    if (pending.failed)
        return std::nullopt;
    return std::move(pending.answer);
}

namespace {

std::optional<QStringList> recordingApps(const MicrophoneProbePulse::Answer& answer, const AppIdentity& identity)
{
    const qint64 self = ::getpid();
    QStringList ids;
    for (const MicrophoneProbePulse::Answer::Recording& recording : answer.recordings) {
        if (recording.corked || recording.pid == self)
            continue;
        // A stream on a source that was not listed yet is left for the next
        // question rather than guessed at.
        const MicrophoneProbePulse::Answer::Source* source = answer.source(recording.source);
        if (!source || source->monitor)
            continue;
        const QString id = appIDOf(recording, identity);
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

bool defaultSourceRunning(const MicrophoneProbePulse::Answer& answer)
{
    if (answer.defaultSource.empty())
        return false;
    for (const MicrophoneProbePulse::Answer::Source& source : answer.sources)
        if (source.name == answer.defaultSource)
            return source.running;
    return false;
}

bool someSourceRunning(const MicrophoneProbePulse::Answer& answer)
{
    for (const MicrophoneProbePulse::Answer::Source& source : answer.sources)
        if (!source.monitor && source.running)
            return true;
    return false;
}

} // namespace

std::optional<QStringList> MicrophoneProbePulse::microphoneProcesses() const
{
    const std::optional<Answer> answer = ask(kSources | kRecordings);
    return answer ? recordingApps(*answer, m_identity) : std::nullopt;
}

bool MicrophoneProbePulse::defaultInputInUse() const
{
    const std::optional<Answer> answer = ask(kServer | kSources);
    return answer && defaultSourceRunning(*answer);
}

bool MicrophoneProbePulse::hasDefaultInput() const
{
    const std::optional<Answer> answer = ask(kServer | kSources);
    if (!answer || answer->defaultSource.empty())
        return false;
    for (const Answer::Source& source : answer->sources)
        if (source.name == answer->defaultSource)
            return !source.monitor;
    return false;
}

bool MicrophoneProbePulse::anyInputInUse() const
{
    const std::optional<Answer> answer = ask(kSources);
    return answer && someSourceRunning(*answer);
}

MicrophoneProbe::Reading MicrophoneProbePulse::read() const
{
    const std::optional<Answer> answer = ask(kServer | kSources | kRecordings);
    if (!answer)
        return {};
    return {recordingApps(*answer, m_identity), defaultSourceRunning(*answer), someSourceRunning(*answer)};
}

} // namespace tavrik
