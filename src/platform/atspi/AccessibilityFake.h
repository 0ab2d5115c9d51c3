#pragma once

#include "platform/atspi/Accessibility.h"
#include "platform/atspi/AccessibleNode.h"

#include <QHash>

#include <functional>
#include <map>
#include <memory>

namespace tavrik {

// For tests: a tree built by hand. Every method call counts as one call into
// the application and runs `onCall` first (tests advance a manual clock
// there to give calls a cost); a node marked `freezes` makes the read
// unresponsive on its first call.
class AccessibleNodeFake final : public AccessibleNode, public std::enable_shared_from_this<AccessibleNodeFake> {
public:
    struct Shared {
        std::function<void()> onCall;
        int calls = 0;
        bool unresponsive = false;
    };

    explicit AccessibleNodeFake(AccessibleRole role = AccessibleRole::group, std::shared_ptr<Shared> shared = std::make_shared<Shared>())
        : m_role(role)
        , m_shared(std::move(shared))
    {
    }

    // Adds a child sharing this node's call counter; returns it for chaining.
    std::shared_ptr<AccessibleNodeFake> add(AccessibleRole role)
    {
        auto node = std::make_shared<AccessibleNodeFake>(role, m_shared);
        node->m_parent = weak_from_this();
        m_children.push_back(node);
        return node;
    }

    // Fields tests set directly.
    AccessibleRole m_role;
    QString m_name;
    QString m_description;
    std::optional<QString> m_text;
    std::optional<QString> m_visibleText;
    std::optional<std::vector<AccessibleNodePtr>> m_visibleChildren;
    std::optional<QRect> m_extents;
    AccessibleStates m_states;
    QHash<QString, QString> m_attributes;
    QHash<QString, QString> m_documentAttributes;
    std::vector<AccessibleNodePtr> m_labelledBy;
    std::vector<std::shared_ptr<AccessibleNodeFake>> m_children;
    qint64 m_pid = 0;
    bool m_freezes = false;

    Shared& shared() { return *m_shared; }

    AccessibleRole role() override { return call() ? m_role : AccessibleRole::other; }
    QString name() override { return call() ? m_name : QString(); }
    QString description() override { return call() ? m_description : QString(); }
    std::optional<QString> text() override { return call() ? m_text : std::nullopt; }
    std::optional<QString> visibleText() override { return call() ? m_visibleText : std::nullopt; }
    int childCount() override { return call() ? int(m_children.size()) : -1; }
    AccessibleNodePtr child(int index) override
    {
        if (!call() || index < 0 || index >= int(m_children.size()))
            return nullptr;
        return m_children[std::size_t(index)];
    }
    std::optional<std::vector<AccessibleNodePtr>> visibleChildren() override { return call() ? m_visibleChildren : std::nullopt; }
    AccessibleNodePtr parent() override { return call() ? m_parent.lock() : nullptr; }
    std::optional<QRect> extents() override { return call() ? m_extents : std::nullopt; }
    AccessibleStates states() override { return call() ? m_states : AccessibleStates{}; }
    QHash<QString, QString> attributes() override { return call() ? m_attributes : QHash<QString, QString>{}; }
    QHash<QString, QString> documentAttributes() override { return call() ? m_documentAttributes : QHash<QString, QString>{}; }
    std::vector<AccessibleNodePtr> labelledBy() override { return call() ? m_labelledBy : std::vector<AccessibleNodePtr>{}; }
    AccessibleNodePtr findDescendant(AccessibleRole role, int maxElements) override
    {
        return search(maxElements, [role](AccessibleNodeFake& n) { return n.m_role == role; });
    }
    AccessibleNodePtr focusedDescendant(int maxElements) override
    {
        return search(maxElements, [](AccessibleNodeFake& n) { return n.m_states.focused; });
    }
    qint64 processId() override { return call() ? m_pid : 0; }
    bool isSameAs(const AccessibleNode& other) const override { return &other == this; }
    bool responsive() const override { return !m_shared->unresponsive; }

private:
    bool call()
    {
        ++m_shared->calls;
        if (m_shared->onCall)
            m_shared->onCall();
        if (m_freezes)
            m_shared->unresponsive = true;
        return !m_shared->unresponsive;
    }

    template <class Test>
    AccessibleNodePtr search(int maxElements, Test test)
    {
        if (!call())
            return nullptr;
        std::vector<std::shared_ptr<AccessibleNodeFake>> pending(m_children.rbegin(), m_children.rend());
        int visited = 0;
        while (!pending.empty() && visited++ < maxElements) {
            auto node = pending.back();
            pending.pop_back();
            if (test(*node))
                return node;
            pending.insert(pending.end(), node->m_children.rbegin(), node->m_children.rend());
        }
        return nullptr;
    }

    std::shared_ptr<Shared> m_shared;
    std::weak_ptr<AccessibleNodeFake> m_parent;
};

// For tests: applications by process id.
class AccessibilityFake final : public Accessibility {
public:
    bool isAvailable() override { return m_available; }
    AccessibleNodePtr application(qint64 pid) override
    {
        ++m_lookups;
        const auto it = m_apps.find(pid);
        if (it == m_apps.end())
            return nullptr;
        it->second->shared().unresponsive = false; // a fresh read
        return it->second;
    }

    void setApplication(qint64 pid, std::shared_ptr<AccessibleNodeFake> app) { m_apps[pid] = std::move(app); }
    void setAvailable(bool available) { m_available = available; }
    int lookups() const { return m_lookups; }

private:
    bool m_available = true;
    std::map<qint64, std::shared_ptr<AccessibleNodeFake>> m_apps;
    int m_lookups = 0;
};

} // namespace tavrik
