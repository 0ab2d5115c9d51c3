#pragma once

#include <mutex>

namespace tavrik {

// A part of the program built as a shared object of its own and loaded on
// first use, so that the libraries only it needs (the calendar service's
// client, the PDF renderer, and theirs) stay out of the process until a
// feature asks for them. The program finds its modules through its run path:
// the build tree's module folder, or lib/tavrik beside an installed program.
//
// A module is never unloaded: objects it made may live until the program
// ends, and the libraries it pulls in register types they cannot take back.
class FeatureModule {
public:
    // fileName: the module's file ("libtavrik-calendar.so").
    explicit FeatureModule(const char* fileName);
    FeatureModule(const FeatureModule&) = delete;
    FeatureModule& operator=(const FeatureModule&) = delete;

    // The named entry point, loading the module on the first call; null when
    // the module is missing or broken, which is logged once with the loader's
    // reason. Any thread.
    void* entry(const char* symbol);
    template <typename Function>
    Function* entry(const char* symbol)
    {
        return reinterpret_cast<Function*>(entry(symbol));
    }

private:
    const char* m_fileName;
    std::once_flag m_loaded;
    void* m_handle = nullptr;
};

} // namespace tavrik
