#include "platform/audio/PulseLoop.h"

namespace tavrik::pulse {

Connection::Connection(const char* threadName)
{
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop)
        return;
    pa_threaded_mainloop_set_name(loop, threadName);
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        return;
    }
    m_loop = loop;
}

Connection::~Connection()
{
    if (!m_loop)
        return;
    {
        LoopLock lock(m_loop);
        dropContext();
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void Connection::dropContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void Connection::contextChanged(pa_context*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

bool Connection::connect(Deadline& deadline, std::optional<int>* error)
{
    if (m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        dropContext();
    if (!m_context) {
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Tavrik");
        if (!m_context)
            return false;
        pa_context_set_state_callback(m_context, &Connection::contextChanged, m_loop);
        // Never start a server of our own: the desktop owns it.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            if (error)
                *error = pa_context_errno(m_context);
            dropContext();
            return false;
        }
    }
    deadline.arm(m_context);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            if (error)
                *error = pa_context_errno(m_context);
            dropContext();
            return false;
        }
        if (deadline.passed) {
            dropContext();
            return false;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
}

} // namespace tavrik::pulse
