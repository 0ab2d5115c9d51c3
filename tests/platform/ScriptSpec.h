#pragma once

#include "platform/process/ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace tavrik {

// An owner-executable "#!/bin/sh" script at `path`, run in its folder with a
// plain PATH and a generous time limit.
inline ChildProcessSpec scriptSpec(const QString& path, const QByteArray& body)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ChildProcessSpec spec;
    spec.program = path;
    spec.workingDirectory = QFileInfo(path).path();
    spec.environment = {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};
    spec.timeout = std::chrono::seconds(60);
    return spec;
}

} // namespace tavrik
