#pragma once

#include <QObject>

namespace tavrik {

// The one process-wide notice that what was learned changed (a digest
// written, a fact about the user kept or removed, a question recorded, all of
// it forgotten): cards that count these reload on it, so a count never waits
// for a restart. Posted by the history store after each write, from any
// thread; `changed` comes on the main thread.
class LearnedChanged : public QObject {
    Q_OBJECT
public:
    // Made on first use and kept.
    static LearnedChanged& shared();
    static void post();

signals:
    void changed();

private:
    LearnedChanged() = default;
};

} // namespace tavrik
