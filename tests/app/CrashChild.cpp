// A process that installs the crash writer and then crashes.
//
// Arguments: <crash folder> segv|abort

#include "platform/crash/CrashWriterLinux.h"

#include <QString>

#include <cstdlib>
#include <cstring>

// Exported (the program is linked with its symbols dynamic) so the report names it.
// The store through null is the point, so the undefined-behaviour check stays
// out of its way under the sanitizers.
extern "C" __attribute__((noinline, no_sanitize("undefined"))) void tavrikCrashHere(bool segv)
{
    if (segv) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    std::abort();
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    if (!tavrik::CrashWriterLinux::install(QString::fromLocal8Bit(argv[1]), {"1.2.3", "45", "Test OS", "com.tavrik.Tavrik", "Tavrik"}))
        return 3;
    tavrikCrashHere(std::strcmp(argv[2], "segv") == 0);
    return 0;
}
