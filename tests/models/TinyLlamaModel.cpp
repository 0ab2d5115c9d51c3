#include "TinyLlamaModel.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace tavrik::test {

namespace {

// Debian's interpreter, which has Debian's numpy.
const char* const kPython = "/usr/bin/python3";

struct Written {
    std::optional<QString> path;
    QString skipReason;
};

const Written& written()
{
    static const Written result = [] {
        Written w;
        // Lives until the program ends, like the model it holds.
        static QTemporaryDir dir;
        if (!dir.isValid()) {
            w.skipReason = QStringLiteral("no temporary folder for the test model");
            return w;
        }
        const QString file = dir.filePath(QStringLiteral("tiny-llama.gguf"));
        if (TinyLlamaModel::writeTo(file, &w.skipReason))
            w.path = file;
        return w;
    }();
    return result;
}

} // namespace

const std::optional<QString>& TinyLlamaModel::path()
{
    return written().path;
}

QString TinyLlamaModel::skipReason()
{
    return written().skipReason;
}

bool TinyLlamaModel::writeTo(const QString& file, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QFileInfo::exists(QString::fromLatin1(kPython)))
        return fail(QStringLiteral("the system python3 is not installed"));
    const QString gguf = QStringLiteral(TAVRIK_GGUF_PY_DIR);
    if (!QFileInfo::exists(gguf + QStringLiteral("/gguf/__init__.py")))
        return fail(QStringLiteral("llama.cpp's gguf-py is not in the dependency prefix (run scripts/setup-deps)"));

    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QString::fromLatin1(kPython), {QStringLiteral(TAVRIK_TINY_LLAMA_SCRIPT), gguf, file});
    if (!python.waitForFinished(60'000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        const QByteArray output = python.readAll();
        if (output.contains("No module named 'numpy'"))
            return fail(QStringLiteral("numpy for the system python3 is not installed (Debian package python3-numpy)"));
        return fail(QStringLiteral("writing the test model failed: ") + QString::fromUtf8(output.right(400)));
    }
    return QFileInfo(file).size() > 0 || fail(QStringLiteral("the test model came out empty"));
}

} // namespace tavrik::test
