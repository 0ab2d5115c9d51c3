#include "models/GgmlBackends.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <ggml-backend.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace tavrik {

namespace {

QString programDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? QString() : QString::fromStdString(exe.parent_path().string());
}

} // namespace

void loadGgmlBackendsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A ggml built with loadable backends (a shipped build) has none until
        // they are loaded from beside the program; a static build has its CPU
        // backend registered already.
        if (ggml_backend_reg_count() == 0) {
            const QByteArray dir = QFile::encodeName(programDirectory());
            ggml_backend_load_all_from_path(dir.isEmpty() ? nullptr : dir.constData());
        }
    });
}

} // namespace tavrik
