#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <unistd.h>

namespace tavrik::bench {

// Tesseract's OpenMP threads read their limit once, when the library loads,
// so a benchmark of recognition starts itself again with OMP_THREAD_LIMIT=1
// when it was not set, as the application must be started.
inline void restartWithOneRecognitionThread(char** argv)
{
    if (qgetenv("OMP_THREAD_LIMIT") != "1") {
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        ::execv("/proc/self/exe", argv);
    }
}

} // namespace tavrik::bench
