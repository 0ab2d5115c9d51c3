#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tavrik {

// The application of the focused window.
struct FrontApp {
    qint64 pid = 0;
    QString appID; // empty when the window told nothing about its application
    QString appName;

    bool operator==(const FrontApp&) const = default;
};

// Reports which application is in front. Main thread.
class FrontAppSource {
public:
    virtual ~FrontAppSource() = default;
    // Starts watching; `changed` runs on the main thread after the focused
    // window changed (possibly to another window of the same application).
    virtual void start(std::function<void()> changed) = 0;
    // Nothing when no window has the focus.
    virtual std::optional<FrontApp> frontApp() = 0;
};

// For tests: the front app is whatever the test sets.
class FrontAppSourceFake final : public FrontAppSource {
public:
    void start(std::function<void()> changed) override
    {
        ++m_startCount;
        m_changed = std::move(changed);
    }
    std::optional<FrontApp> frontApp() override { return m_front; }

    void setFrontApp(std::optional<FrontApp> front)
    {
        m_front = std::move(front);
        if (m_changed)
            m_changed();
    }
    int startCount() const { return m_startCount; }

private:
    std::function<void()> m_changed;
    std::optional<FrontApp> m_front;
    int m_startCount = 0;
};

} // namespace tavrik
