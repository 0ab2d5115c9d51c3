#include "platform/modules/FeatureModule.h"

#include "common/Log.h"

#include <dlfcn.h>

namespace tavrik {

FeatureModule::FeatureModule(const char* fileName)
    : m_fileName(fileName)
{
}

void* FeatureModule::entry(const char* symbol)
{
    std::call_once(m_loaded, [this] {
        // Bound at once: a module that does not fit this program fails here,
        // with the loader's reason, rather than at some later call.
        m_handle = dlopen(m_fileName, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            qCWarning(lcApp, "The module %s could not be loaded: %s", m_fileName, dlerror());
    });
    if (!m_handle)
        return nullptr;
    void* found = dlsym(m_handle, symbol);
    if (!found)
        qCWarning(lcApp, "The module %s has no entry %s.", m_fileName, symbol);
    return found;
}

} // namespace tavrik
