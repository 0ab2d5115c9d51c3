#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace tavrik {

// Turns termination signals into a Qt signal on the main thread. The handler
// only writes the signal number into a pipe (async-signal-safe); the main
// loop reads it and emits `received`. One watcher per process.
class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

signals:
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace tavrik
