#pragma once

#include "platform/files/FolderWatch.h"

#include <QStringList>

#include <memory>

namespace tavrik {

// Folder watches for unit tests: the test says when the folder changed.
// Header-only. The fakes outlive none of the watches they made.
class FolderWatchFake {
public:
    // The next watches fail, as an unreadable folder would.
    bool failing = false;
    QStringList watched; // every folder asked for, in order

    FolderWatchFactory factory()
    {
        return [this](const QString& folder, FolderWatch::Changed changed) -> std::unique_ptr<FolderWatch> {
            watched.append(folder);
            if (failing)
                return nullptr;
            auto watch = std::make_unique<Watch>(*this, std::move(changed));
            m_live = watch.get();
            return watch;
        };
    }

    bool isWatching() const { return m_live != nullptr; }

    // Tells the live watch its folder changed.
    void change()
    {
        if (m_live && m_live->changed)
            m_live->changed();
    }

private:
    struct Watch final : FolderWatch {
        Watch(FolderWatchFake& owner, Changed changed)
            : owner(owner)
            , changed(std::move(changed))
        {
        }
        ~Watch() override
        {
            if (owner.m_live == this)
                owner.m_live = nullptr;
        }
        FolderWatchFake& owner;
        Changed changed;
    };

    Watch* m_live = nullptr;
};

} // namespace tavrik
