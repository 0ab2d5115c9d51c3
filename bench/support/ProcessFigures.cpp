#include "ProcessFigures.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <ctime>

namespace tavrik::bench {

double processCpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

double residentMB(qint64 pid)
{
    QFile file(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

} // namespace tavrik::bench
