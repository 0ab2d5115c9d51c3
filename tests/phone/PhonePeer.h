#pragma once

// The test phone (phone_peer.py) as a child process driven one step at a
// time: a step goes to its stdin as one JSON line, its result comes back as
// one JSON line on stdout. Between steps a test may act on the server (move
// the clock, remove the phone).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik::test {

class PhonePeer {
public:
    static constexpr char kPython[] = "/usr/bin/python3";

    // Why the peer cannot run here, or nothing when it can.
    static std::optional<QString> unavailable()
    {
        static const std::optional<QString> reason = []() -> std::optional<QString> {
            if (!QFileInfo::exists(QString::fromLatin1(kPython)))
                return QStringLiteral("needs /usr/bin/python3");
            QProcess probe;
            probe.start(QString::fromLatin1(kPython), {QStringLiteral("-c"), QStringLiteral("import cryptography")});
            if (!probe.waitForFinished(20'000) || probe.exitCode() != 0)
                return QStringLiteral("needs the python3 cryptography module (python3-cryptography)");
            return std::nullopt;
        }();
        return reason;
    }

    // Connects at once (the peer opens its connection on start), from
    // `source` when given (a loopback address such as 127.0.0.3).
    PhonePeer(quint16 port, const QString& phoneID, const QString& stateFile, const QString& pairLink = {},
              const QString& phoneName = QStringLiteral("Ada's iPhone"), const QString& source = {})
    {
        QStringList arguments{QStringLiteral(TAVRIK_PHONE_PEER_PATH),
                              QStringLiteral("run"),
                              QStringLiteral("--port"),
                              QString::number(port),
                              QStringLiteral("--phone-id"),
                              phoneID,
                              QStringLiteral("--phone-name"),
                              phoneName,
                              QStringLiteral("--state"),
                              stateFile,
                              QStringLiteral("--timeout"),
                              QStringLiteral("10")};
        if (!pairLink.isEmpty())
            arguments << QStringLiteral("--pair") << pairLink;
        if (!source.isEmpty())
            arguments << QStringLiteral("--source") << source;
        arguments << QStringLiteral("-");
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QString::fromLatin1(kPython), arguments);
        m_process.waitForStarted(10'000);
    }

    ~PhonePeer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10'000))
            m_process.kill();
        m_process.waitForFinished(5'000);
    }

    void send(const QJsonObject& step)
    {
        m_process.write(QJsonDocument(step).toJson(QJsonDocument::Compact) + '\n');
        m_process.waitForBytesWritten(5'000);
    }

    // The next result line; an object with "failed" when none came in time.
    QJsonObject next(int timeoutMs = 20'000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine()) {
            if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return {{QStringLiteral("failed"),
                         QStringLiteral("no answer from the peer: ") + QString::fromUtf8(m_process.readAllStandardError())}};
            m_process.waitForReadyRead(50);
            QCoreApplication::processEvents();
        }
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }

    QJsonObject step(const QJsonObject& step, int timeoutMs = 20'000)
    {
        send(step);
        return next(timeoutMs);
    }

    // The body of the answer to one request (empty when none came).
    QJsonObject ask(const QJsonObject& body)
    {
        return step({{QStringLiteral("op"), QStringLiteral("request")}, {QStringLiteral("body"), body}})[QStringLiteral("answer")]
            .toObject()[QStringLiteral("body")]
            .toObject();
    }

private:
    QProcess m_process;
};

} // namespace tavrik::test
