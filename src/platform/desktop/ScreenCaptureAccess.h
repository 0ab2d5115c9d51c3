#pragma once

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
};

// For tests.
class ScreenCaptureAccessFake final : public ScreenCaptureAccess {
public:
    bool canCapture() override
    {
        ++m_checks;
        return m_granted;
    }

    bool m_granted = false;
    int m_checks = 0;
};

} // namespace tavrik
