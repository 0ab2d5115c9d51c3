#pragma once

#include <QString>

namespace tavrik {

// The rules of frame intake: a frame whose changed area is under 0.2 % of the
// picture is not worth remembering, nor one whose fingerprint barely moved,
// unless the area the screen reported as changed holds a run of changed
// blocks (new text the fingerprint's sample points missed; a blinking cursor
// touches at most four).
struct FrameChangeDetector {
    static constexpr double kMinimumDirtyFraction = 0.002;
    static constexpr double kMinimumChangedFraction = 0.005; // of fingerprint cells
    static constexpr int kCellTolerance = 12; // luminance steps a cell may drift unnoticed
    static constexpr int kMinimumChangedBlocks = 5; // of the 16 × 16 blocks in the changed area

    double minimumDirtyFraction = kMinimumDirtyFraction;

    // What becomes of one sample.
    class Decision {
    public:
        enum class Kind { keep, dropTinyChange, dropSimilar, dropIdle, dropIncomplete };

        static Decision keep(double dirtyFraction) { return {Kind::keep, dirtyFraction}; }
        static Decision dropTinyChange(double dirtyFraction) { return {Kind::dropTinyChange, dirtyFraction}; }
        static Decision dropSimilar(double changedFraction) { return {Kind::dropSimilar, changedFraction}; }
        static Decision dropIdle() { return {Kind::dropIdle, 0}; }
        static Decision dropIncomplete() { return {Kind::dropIncomplete, 0}; }

        Kind kind() const { return m_kind; }
        // dirtyFraction for keep and dropTinyChange, changedFraction for dropSimilar.
        double value() const { return m_value; }

        // For the log: "keep(dirtyFraction: 1.0)", "dropIdle".
        QString text() const;

        bool operator==(const Decision& other) const { return m_kind == other.m_kind && (!hasValue() || m_value == other.m_value); }

    private:
        Decision(Kind kind, double value)
            : m_kind(kind)
            , m_value(value)
        {
        }
        bool hasValue() const { return m_kind == Kind::keep || m_kind == Kind::dropTinyChange || m_kind == Kind::dropSimilar; }

        Kind m_kind;
        double m_value;
    };
};

} // namespace tavrik
