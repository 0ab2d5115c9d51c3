#pragma once

#include "platform/desktop/PixelBuffer.h"

#include <QRect>
#include <QSet>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tavrik {

// What may be pictured right now: the ids of the windows on screen (the
// window manager's stacking list) and the displays, main display first.
struct ShareableContent {
    std::vector<std::uint32_t> windows;
    std::vector<QRect> displays; // global pixels

    bool operator==(const ShareableContent&) const = default;
};

// Pictures of the live screen taken on request for the local API's screen
// tools. Thread-safe; every call reads the display afresh.
class ScreenPictures {
public:
    virtual ~ScreenPictures() = default;

    // Nothing when the desktop cannot be asked (no display, no window
    // manager list): nothing may be pictured then.
    virtual std::optional<ShareableContent> shareableContent() = 0;

    // The client area of one window alone, at its pixel size, whatever lies
    // above it. Throws ScreenCaptureError.
    virtual PixelBufferPtr windowPicture(std::uint32_t window) = 0;

    // One display (global pixels) with the given windows, every window of
    // the given apps (menus and popups included) and always this process's
    // own windows painted black. Throws ScreenCaptureError.
    virtual PixelBufferPtr displayPicture(const QRect& display, const std::vector<std::uint32_t>& blackWindows,
                                          const QSet<QString>& blackApps) = 0;
};

// For tests: content and pictures as the test sets them; records what was
// asked for.
class ScreenPicturesFake final : public ScreenPictures {
public:
    std::optional<ShareableContent> shareableContent() override
    {
        std::lock_guard lock(m_mutex);
        return m_content;
    }
    PixelBufferPtr windowPicture(std::uint32_t window) override
    {
        std::lock_guard lock(m_mutex);
        ++m_pictures;
        if (m_fails || !m_windowPicture)
            throw std::runtime_error("no picture");
        m_lastWindow = window;
        return m_windowPicture;
    }
    PixelBufferPtr displayPicture(const QRect& display, const std::vector<std::uint32_t>& blackWindows,
                                  const QSet<QString>& blackApps) override
    {
        std::lock_guard lock(m_mutex);
        ++m_pictures;
        if (m_fails || !m_displayPicture)
            throw std::runtime_error("no picture");
        m_lastDisplay = display;
        m_lastBlack = blackWindows;
        m_lastBlackApps = blackApps;
        return m_displayPicture;
    }

    void setContent(std::optional<ShareableContent> content)
    {
        std::lock_guard lock(m_mutex);
        m_content = std::move(content);
    }
    void setWindowPicture(PixelBufferPtr picture)
    {
        std::lock_guard lock(m_mutex);
        m_windowPicture = std::move(picture);
    }
    void setDisplayPicture(PixelBufferPtr picture)
    {
        std::lock_guard lock(m_mutex);
        m_displayPicture = std::move(picture);
    }
    void setFails(bool fails)
    {
        std::lock_guard lock(m_mutex);
        m_fails = fails;
    }
    int pictures() const
    {
        std::lock_guard lock(m_mutex);
        return m_pictures;
    }
    std::optional<std::uint32_t> lastWindow() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastWindow;
    }
    QRect lastDisplay() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastDisplay;
    }
    std::vector<std::uint32_t> lastBlackWindows() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastBlack;
    }
    QSet<QString> lastBlackApps() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastBlackApps;
    }

    // A plain picture of one colour (blue, green, red in memory order).
    static PixelBufferPtr solid(int width, int height, std::uint8_t blue = 255, std::uint8_t green = 255, std::uint8_t red = 255)
    {
        auto picture = std::make_shared<PixelBuffer>(width, height);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = picture->row(y);
            for (int x = 0; x < width; ++x) {
                row[4 * x] = blue;
                row[4 * x + 1] = green;
                row[4 * x + 2] = red;
                row[4 * x + 3] = 255;
            }
        }
        return picture;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<ShareableContent> m_content = ShareableContent{{}, {QRect(0, 0, 1920, 1080)}};
    PixelBufferPtr m_windowPicture;
    PixelBufferPtr m_displayPicture;
    bool m_fails = false;
    int m_pictures = 0;
    std::optional<std::uint32_t> m_lastWindow;
    QRect m_lastDisplay;
    std::vector<std::uint32_t> m_lastBlack;
    QSet<QString> m_lastBlackApps;
};

} // namespace tavrik
