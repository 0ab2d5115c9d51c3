#pragma once

#include <QObject>

namespace tavrik {

// The one process-wide notice that the stored skills changed (a skill built
// from Rewind, what was learned forgotten): views that list skills reload on
// it. Posted from any thread; `changed` comes on the main thread.
class SkillsChanged : public QObject {
    Q_OBJECT
public:
    // Made on first use and kept.
    static SkillsChanged& shared();
    static void post();

signals:
    void changed();

private:
    SkillsChanged() = default;
};

} // namespace tavrik
