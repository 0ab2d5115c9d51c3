#pragma once

#include "database/RecordIO.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrik {

// One distinct error the error memory has seen (table seenError). `signature`
// is the error service's normalised line and the row's unique key.
struct SeenErrorRecord {
    static constexpr const char* kTable = "seenError";

    std::optional<std::int64_t> id;
    QString signature;
    QString message;
    QString bundleID;
    QString appName;
    QDateTime firstSeenAt;
    QDateTime lastSeenAt;
    int count = 1;
    std::int64_t lastCaptureID = 0;
    bool isOpen = true;
    std::optional<QDateTime> fixedAt;
    std::optional<std::int64_t> fixCaptureID;
    // The last sighting before the fix: where the fix steps begin.
    std::optional<QDateTime> fixFromAt;

    bool operator==(const SeenErrorRecord&) const = default;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("signature", self.signature);
        visit("message", self.message);
        visit("bundleID", self.bundleID);
        visit("appName", self.appName);
        visit("firstSeenAt", self.firstSeenAt);
        visit("lastSeenAt", self.lastSeenAt);
        visit("count", self.count);
        visit("lastCaptureID", self.lastCaptureID);
        visit("isOpen", self.isOpen);
        visit("fixedAt", self.fixedAt);
        visit("fixCaptureID", self.fixCaptureID);
        visit("fixFromAt", self.fixFromAt);
    }
};

// One screen moment on the way to a fix.
struct FixStep {
    QDateTime at;
    QString appName;
    QString title; // the window title
    std::optional<QString> url;
    std::int64_t captureID = 0;

    bool operator==(const FixStep&) const = default;
};

// What recording a sighting did (ErrorStore::recordError).
struct ErrorOutcome {
    enum class Case { new_, seenAgain, cameBack };

    Case outcome = Case::new_;
    // Only for cameBack: the fix the error came back after.
    std::optional<QDateTime> fixedAt;

    static ErrorOutcome created() { return {Case::new_, std::nullopt}; }
    static ErrorOutcome seenAgain() { return {Case::seenAgain, std::nullopt}; }
    static ErrorOutcome cameBack(const QDateTime& fixedAt) { return {Case::cameBack, fixedAt}; }

    bool operator==(const ErrorOutcome&) const = default;
};

} // namespace tavrik
