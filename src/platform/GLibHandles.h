#pragma once

// Owners for the GLib objects the platform layers get from GLib-based
// libraries (libatspi, libsecret). Include only from .cpp files: those
// libraries are linked privately.

// GLib uses "signals" as a member name; Qt defines it as a keyword.
#pragma push_macro("signals")
#undef signals
#include <glib-object.h>
#pragma pop_macro("signals")

#include <memory>

namespace tavrik::glib {

struct Free {
    void operator()(GError* p) const { g_error_free(p); }
    void operator()(gchar* p) const { g_free(p); }
    void operator()(GArray* p) const { g_array_unref(p); }
    void operator()(GHashTable* p) const { g_hash_table_unref(p); }
    void operator()(GMainContext* p) const { g_main_context_unref(p); }
};

// Any GObject; the pointer is the caller's reference.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// A source attached to a context: released, it is detached first.
struct Detach {
    void operator()(GSource* source) const
    {
        g_source_destroy(source);
        g_source_unref(source);
    }
};

// A list that holds one reference to each of its GObjects.
struct FreeObjectList {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

template <class T>
using Object = std::unique_ptr<T, Unref>;
using Error = std::unique_ptr<GError, Free>;
using Text = std::unique_ptr<gchar, Free>;
using Array = std::unique_ptr<GArray, Free>;
using HashTable = std::unique_ptr<GHashTable, Free>;
using MainContext = std::unique_ptr<GMainContext, Free>;
using AttachedSource = std::unique_ptr<GSource, Detach>;
using ObjectList = std::unique_ptr<GList, FreeObjectList>;

} // namespace tavrik::glib
