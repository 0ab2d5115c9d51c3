#pragma once

#include <QString>

#include <mutex>
#include <vector>

namespace tavrik {

// Shows a file selected in the desktop's file manager.
class FileManager {
public:
    virtual ~FileManager() = default;
    // False when no file manager could be asked; never throws.
    virtual bool reveal(const QString& path) = 0;
};

// For tests: remembers what it was asked to show.
class FileManagerFake final : public FileManager {
public:
    bool reveal(const QString& path) override
    {
        std::lock_guard lock(m_mutex);
        m_revealed.push_back(path);
        return m_answer;
    }
    std::vector<QString> revealed() const
    {
        std::lock_guard lock(m_mutex);
        return m_revealed;
    }
    void setAnswer(bool answer)
    {
        std::lock_guard lock(m_mutex);
        m_answer = answer;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<QString> m_revealed;
    bool m_answer = true;
};

} // namespace tavrik
