#pragma once

#include <functional>

namespace tavrik {

// Whether this process can read the screen. An X display lets any of its
// clients read the screen, so there is nothing to grant: the answer is whether
// the display answers and shared-memory reads (MIT-SHM) work, which the
// capture chain relies on. Never prompts.
class ScreenCaptureAccess {
public:
    virtual ~ScreenCaptureAccess() = default;
    virtual bool canCapture() = 0;
    // The one call that may ask the user (a Wayland desktop's screen chooser);
    // true when the screen can be read afterwards. Main thread.
    virtual bool request(bool captureAllDisplays)
    {
        (void)captureAllDisplays;
        return canCapture();
    }
    // Withdraws a request() still waiting on the user, whose chooser then
    // closes; that request() returns false. Nothing when none waits. Main
    // thread.
    virtual void withdrawRequest() {}
};

// For tests. `m_onRequest`, when set, stands for the desktop's chooser: it
// answers request() (it may run an event loop meanwhile, as a real chooser's
// wait does); unset, request() only looks again.
class ScreenCaptureAccessFake final : public ScreenCaptureAccess {
public:
    bool canCapture() override
    {
        ++m_checks;
        return m_granted;
    }
    bool request(bool captureAllDisplays) override
    {
        ++m_requests;
        return m_onRequest ? m_onRequest(captureAllDisplays) : canCapture();
    }
    void withdrawRequest() override
    {
        ++m_withdrawals;
        if (m_onWithdraw)
            m_onWithdraw();
    }

    bool m_granted = false;
    int m_checks = 0;
    int m_requests = 0;
    int m_withdrawals = 0;
    std::function<bool(bool captureAllDisplays)> m_onRequest;
    std::function<void()> m_onWithdraw;
};

} // namespace tavrik
