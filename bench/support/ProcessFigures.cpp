#include "ProcessFigures.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <ctime>
#include <unistd.h>

namespace tavrik::bench {

double processCpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = file.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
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

std::map<qint64, qint64> threadSwitches(qint64 pid, const QString& threadPrefix)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    std::map<qint64, qint64> switches;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        bool named = false;
        qint64 total = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:")) {
                if (!QString::fromUtf8(line.mid(5).trimmed()).startsWith(threadPrefix))
                    break;
                named = true;
            }
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        if (named)
            switches[task.toLongLong()] = total;
    }
    return switches;
}

qint64 switchesBetween(const std::map<qint64, qint64>& before, const std::map<qint64, qint64>& after)
{
    qint64 grown = 0;
    for (const auto& [thread, total] : after) {
        const auto earlier = before.find(thread);
        grown += total - (earlier == before.end() ? 0 : earlier->second);
    }
    return grown;
}

std::map<qint64, ThreadCpu> threadCpu(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    std::map<qint64, ThreadCpu> threads;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name is in parentheses and may hold spaces.
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        threads[task.toLongLong()] = ThreadCpu{QString::fromUtf8(line.mid(open + 1, close - open - 1)),
                                               double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK))};
    }
    return threads;
}

} // namespace tavrik::bench
