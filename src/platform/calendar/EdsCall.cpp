#include "platform/calendar/EdsCall.h"

namespace tavrik::eds {

std::atomic<int>& stuckCalls()
{
    static std::atomic<int> count{0};
    return count;
}

ThreadContext::ThreadContext()
    : m_context(g_main_context_new())
{
    g_main_context_push_thread_default(m_context.get());
}

ThreadContext::~ThreadContext()
{
    while (g_main_context_iteration(m_context.get(), FALSE)) {}
    g_main_context_pop_thread_default(m_context.get());
}

glib::Object<ESourceRegistry> openRegistry(GCancellable* cancellable)
{
    GError* rawError = nullptr;
    glib::Object<ESourceRegistry> registry(e_source_registry_new_sync(cancellable, &rawError));
    const glib::Error error(rawError);
    if (!registry) {
        qCWarning(lcApp, "Calendar registry is not available: %s", error ? error->message : "no reason given");
        return registry;
    }
    // Without the service the client still comes up, only empty; a running
    // registry always holds its built-in sources.
    const glib::ObjectList sources(e_source_registry_list_sources(registry.get(), nullptr));
    if (!sources) {
        qCWarning(lcApp, "Calendar registry is not running");
        registry.reset();
    }
    return registry;
}

} // namespace tavrik::eds
