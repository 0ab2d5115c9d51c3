#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace tavrik::test {

// Audio and movie files made by the ffmpeg tool at run time. Header-only, so
// the benchmarks can use it too.
inline bool haveFfmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

// Runs `ffmpeg -y <arguments>`; the tool's error text, or empty on success.
inline QString runFfmpeg(const QStringList& arguments, int timeoutMs = 600'000)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::SeparateChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                                       QStringLiteral("error"), QStringLiteral("-y")}
                                               + arguments);
    if (!ffmpeg.waitForFinished(timeoutMs) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        const QString error = QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed();
        return error.isEmpty() ? QStringLiteral("ffmpeg failed") : error;
    }
    return {};
}

// A 440 Hz tone (`sine`) or silence (`anullsrc`) as a lavfi input.
inline QStringList tone(double seconds, int rate = 44'100)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds)};
}

inline QStringList silence(double seconds, int rate = 44'100)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("anullsrc=sample_rate=%1:channel_layout=mono").arg(rate), QStringLiteral("-t"), QString::number(seconds)};
}

} // namespace tavrik::test
