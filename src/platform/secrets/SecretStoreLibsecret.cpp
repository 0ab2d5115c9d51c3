#include "platform/secrets/SecretStoreLibsecret.h"

#include "common/Log.h"
#include "platform/GLibHandles.h"

// GLib uses "signals" as a member name; Qt defines it as a keyword.
#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

#include <memory>
#include <mutex>

namespace tavrik {
namespace {

// Secret values live in libsecret's wiped memory; the last unref clears them.
struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

const SecretSchema* schema()
{
    static const SecretSchema kSchema = {
        .name = TAVRIK_BUNDLE_ID,
        .flags = SECRET_SCHEMA_NONE,
        .attributes = {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        .reserved = 0,
        .reserved1 = nullptr,
        .reserved2 = nullptr,
        .reserved3 = nullptr,
        .reserved4 = nullptr,
        .reserved5 = nullptr,
        .reserved6 = nullptr,
        .reserved7 = nullptr,
    };
    return &kSchema;
}

glib::HashTable attributesFor(const QString& account)
{
    glib::HashTable table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return table;
}

// One call in flight. Heap-held: a call abandoned after its timeout may still be
// completed by libsecret later, so its callback target must outlive the wait.
struct Pending {
    glib::Object<GCancellable> cancellable{g_cancellable_new()};
    glib::Object<GAsyncResult> result;
    bool timedOut = false;
    bool abandoned = false;
};

void onReady(GObject*, GAsyncResult* result, gpointer data)
{
    static_cast<Pending*>(data)->result.reset(G_ASYNC_RESULT(g_object_ref(result)));
}

// First tick: cancel (libsecret dismisses an open prompt and completes with
// G_IO_ERROR_CANCELLED). Second tick: a backend that ignored the cancel is given up on.
gboolean onTimeout(gpointer data)
{
    auto* pending = static_cast<Pending*>(data);
    if (!pending->timedOut) {
        pending->timedOut = true;
        g_cancellable_cancel(pending->cancellable.get());
        return G_SOURCE_CONTINUE;
    }
    pending->abandoned = true;
    return G_SOURCE_REMOVE;
}

struct Outcome {
    glib::Object<GAsyncResult> result; // null when the call was abandoned
    bool timedOut = false;
};

// Runs start(cancellable, callback, data) on a private main context, so neither Qt's
// event loop nor another thread's context is iterated, and waits for it.
template <typename Start>
Outcome runCall(std::chrono::milliseconds timeout, Start&& start)
{
    glib::MainContext context(g_main_context_new());
    g_main_context_push_thread_default(context.get());

    auto* pending = new Pending;
    start(pending->cancellable.get(), &onReady, pending);
    {
        glib::AttachedSource timer(g_timeout_source_new(guint(timeout.count())));
        g_source_set_callback(timer.get(), &onTimeout, pending, nullptr);
        g_source_attach(timer.get(), context.get());
        while (!pending->result && !pending->abandoned)
            g_main_context_iteration(context.get(), TRUE);
    }
    g_main_context_pop_thread_default(context.get());

    Outcome outcome{std::move(pending->result), pending->timedOut};
    if (outcome.result)
        delete pending;
    // else: deliberately leaked, see Pending.
    return outcome;
}

SecretStatus failure(const char* operation, const GError* error, bool timedOut)
{
    if (timedOut) {
        qCWarning(lcStorage, "Secret Service gave no answer to %s in time", operation);
        return SecretStatus::unavailable(SecretStoreLibsecret::kTimedOut);
    }
    if (!error) {
        qCWarning(lcStorage, "Secret Service %s failed without a reason", operation);
        return SecretStatus::unavailable(0);
    }
    qCWarning(lcStorage, "Secret Service %s failed: %s (%s %d)", operation, error->message, g_quark_to_string(error->domain), error->code);
    return SecretStatus::unavailable(error->code);
}

// Adds the item, or replaces the one with the same attributes.
SecretStatus storeItem(std::chrono::milliseconds timeout, const glib::HashTable& attributes, const QString& label, const SecureBytes& bytes)
{
    const SecretValuePtr value(secret_value_new(bytes.empty() ? "" : reinterpret_cast<const gchar*>(bytes.data()), gssize(bytes.size()),
                                                "application/octet-stream"));
    const QByteArray labelText = label.toUtf8();
    Outcome outcome = runCall(timeout, [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_password_storev_binary(schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, labelText.constData(), value.get(),
                                      cancellable, callback, data);
    });
    if (!outcome.result)
        return failure("store", nullptr, true);
    GError* rawError = nullptr;
    const bool stored = secret_password_store_finish(outcome.result.get(), &rawError);
    const glib::Error error(rawError);
    if (!stored || error)
        return failure("store", error.get(), outcome.timedOut);
    return SecretStatus::success();
}

// Serialises add (look, then store) against replace within this process.
std::mutex g_addMutex;

} // namespace

SecretStoreLibsecret::SecretStoreLibsecret(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

SecretStore::ReadResult SecretStoreLibsecret::read(const QString& account)
{
    // Not secret_password_lookup: when an unlock prompt fails or is dismissed it answers
    // "nothing found", and a locked keyring must never look like a missing key (that
    // would offer to move the user's memory aside). Searching shows the locked item.
    const glib::HashTable attributes = attributesFor(account);
    glib::ObjectList found;
    {
        Outcome outcome = runCall(m_timeout, [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_password_searchv(schema(), attributes.get(), SECRET_SEARCH_UNLOCK, cancellable, callback, data);
        });
        if (!outcome.result)
            return {failure("search", nullptr, true), std::nullopt};
        GError* rawError = nullptr;
        found.reset(secret_password_search_finish(outcome.result.get(), &rawError));
        const glib::Error error(rawError);
        if (error)
            return {failure("search", error.get(), outcome.timedOut), std::nullopt};
    }
    if (!found)
        return {SecretStatus::notFound(), std::nullopt};

    auto* item = static_cast<SecretRetrievable*>(found->data);
    if (SECRET_IS_ITEM(item) && secret_item_get_locked(SECRET_ITEM(item))) {
        qCWarning(lcStorage, "Secret Service item is locked");
        return {SecretStatus::unavailable(SECRET_ERROR_IS_LOCKED), std::nullopt};
    }

    Outcome outcome = runCall(m_timeout, [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_retrievable_retrieve_secret(item, cancellable, callback, data);
    });
    if (!outcome.result)
        return {failure("retrieve", nullptr, true), std::nullopt};
    GError* rawError = nullptr;
    const SecretValuePtr value(secret_retrievable_retrieve_secret_finish(item, outcome.result.get(), &rawError));
    const glib::Error error(rawError);
    if (error)
        return {failure("retrieve", error.get(), outcome.timedOut), std::nullopt};
    if (!value)
        return {SecretStatus::success(), std::nullopt}; // an item without a value

    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return {SecretStatus::success(), SecureBytes(reinterpret_cast<const std::uint8_t*>(bytes), length)};
}

SecretStatus SecretStoreLibsecret::add(const QString& account, const QString& label, const SecureBytes& bytes)
{
    // The Secret Service replaces an item with the same attributes silently, so "add"
    // must look first. The lock closes the gap between look and store within this
    // process; across processes the data-folder lock already keeps a second copy away
    // from key creation.
    std::lock_guard lock(g_addMutex);

    const glib::HashTable attributes = attributesFor(account);
    {
        Outcome outcome = runCall(m_timeout, [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_password_searchv(schema(), attributes.get(), SECRET_SEARCH_NONE, cancellable, callback, data);
        });
        if (!outcome.result)
            return failure("search", nullptr, true);
        GError* rawError = nullptr;
        const glib::ObjectList found(secret_password_search_finish(outcome.result.get(), &rawError));
        const glib::Error error(rawError);
        if (error)
            return failure("search", error.get(), outcome.timedOut);
        if (found)
            return SecretStatus::duplicate();
    }

    return storeItem(m_timeout, attributes, label, bytes);
}

SecretStatus SecretStoreLibsecret::replace(const QString& account, const QString& label, const SecureBytes& bytes)
{
    // The Secret Service swaps the item with the same attributes in one call, so a
    // failed store leaves the earlier item in place. Same lock as add: a replace
    // must not land between an add's look and its store.
    std::lock_guard lock(g_addMutex);
    return storeItem(m_timeout, attributesFor(account), label, bytes);
}

SecretStatus SecretStoreLibsecret::remove(const QString& account)
{
    const glib::HashTable attributes = attributesFor(account);
    Outcome outcome = runCall(m_timeout, [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_password_clearv(schema(), attributes.get(), cancellable, callback, data);
    });
    if (!outcome.result)
        return failure("clear", nullptr, true);
    GError* rawError = nullptr;
    const bool removed = secret_password_clear_finish(outcome.result.get(), &rawError);
    const glib::Error error(rawError);
    if (error)
        return failure("clear", error.get(), outcome.timedOut);
    return removed ? SecretStatus::success() : SecretStatus::notFound();
}

} // namespace tavrik
