#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrik {

// The best-scoring candidates of a search by meaning, best first, at most
// `capacity`. Equal scores are ordered by id, smaller first, so the database scan
// (which reads rows in id order) and the in-memory index, whatever order they
// visit rows in, keep the same ones.
class CandidatePool {
public:
    struct Scored {
        std::int64_t id;
        float score;
    };

    explicit CandidatePool(std::size_t capacity)
        : m_capacity(capacity)
    {
        m_pairs.reserve(capacity + 1);
    }

    void offer(std::int64_t id, float score)
    {
        if (m_capacity == 0)
            return;
        const Scored candidate{id, score};
        if (m_pairs.size() >= m_capacity && !ahead(candidate, m_pairs.back()))
            return;
        m_pairs.insert(std::upper_bound(m_pairs.begin(), m_pairs.end(), candidate, ahead), candidate);
        if (m_pairs.size() > m_capacity)
            m_pairs.pop_back();
    }

    // Drops everything more than `margin` below the best.
    void keepWithin(float margin)
    {
        if (m_pairs.empty())
            return;
        const float floor = m_pairs.front().score - margin;
        std::erase_if(m_pairs, [floor](const Scored& pair) { return pair.score < floor; });
    }

    const std::vector<Scored>& pairs() const { return m_pairs; }
    std::vector<Scored> takePairs() { return std::move(m_pairs); }

private:
    static bool ahead(const Scored& a, const Scored& b) { return a.score > b.score || (a.score == b.score && a.id < b.id); }

    std::size_t m_capacity;
    std::vector<Scored> m_pairs;
};

} // namespace tavrik
