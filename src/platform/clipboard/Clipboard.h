#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>

namespace tavrik {

// The desktop's clipboard as the clipboard watcher sees it: a counter that
// moves with every new content, the formats on offer and the plain text.
// Called on the main thread; each read may wait a moment for the owner.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Grows by at least one each time something is copied (even the same text
    // again).
    virtual std::int64_t changeCount() = 0;
    // The formats (MIME types and raw target names) the owner offers.
    virtual QStringList formats() = 0;
    // The plain text, when offered.
    virtual std::optional<QString> text() = 0;
};

// For tests.
class ClipboardFake final : public Clipboard {
public:
    std::int64_t changeCount() override
    {
        std::lock_guard lock(m_mutex);
        return m_changeCount;
    }
    QStringList formats() override
    {
        std::lock_guard lock(m_mutex);
        return m_formats;
    }
    std::optional<QString> text() override
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

    // A copy: new content and one more change.
    void copy(std::optional<QString> text, QStringList formats = {QStringLiteral("text/plain")})
    {
        std::lock_guard lock(m_mutex);
        m_text = std::move(text);
        m_formats = std::move(formats);
        ++m_changeCount;
    }

private:
    std::mutex m_mutex;
    std::int64_t m_changeCount = 0;
    QStringList m_formats;
    std::optional<QString> m_text;
};

} // namespace tavrik
