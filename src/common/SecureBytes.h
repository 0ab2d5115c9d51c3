#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrik {

// Key material and tokens. The buffer is wiped when it is released or resized,
// and the type never converts to text, so a key cannot slip into a QString or a log.
class SecureBytes {
public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size);
    SecureBytes(const std::uint8_t* data, std::size_t size);
    explicit SecureBytes(std::span<const std::uint8_t> bytes);
    static SecureBytes fromByteArray(const QByteArray& bytes);

    SecureBytes(const SecureBytes& other);
    SecureBytes& operator=(const SecureBytes& other);
    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    ~SecureBytes();

    std::uint8_t* data() { return m_bytes.data(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    std::span<const std::uint8_t> span() const { return m_bytes; }

    void clear();

    // Constant-time comparison.
    bool operator==(const SecureBytes& other) const;

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace tavrik
