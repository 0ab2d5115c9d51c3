#pragma once

#include "database/RecordIO.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrik {

// A how-to written from a stretch of the user's activity (table skill). The
// database sets nothing but `id` on insert.
struct SkillRecord {
    static constexpr const char* kTable = "skill";

    std::optional<std::int64_t> id;
    QString name;
    QString description;
    QString body;
    QString apps;
    QDateTime sourceStart;
    QDateTime sourceEnd;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const SkillRecord&) const = default;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("name", self.name);
        visit("description", self.description);
        visit("body", self.body);
        visit("apps", self.apps);
        visit("sourceStart", self.sourceStart);
        visit("sourceEnd", self.sourceEnd);
        visit("createdAt", self.createdAt);
        visit("updatedAt", self.updatedAt);
    }
};

// A prompt of the user's own that AI clients can call (table customTool).
struct CustomToolRecord {
    static constexpr const char* kTable = "customTool";

    std::optional<std::int64_t> id;
    QString name;
    QString description;
    QString prompt;
    int lookbackHours = 24;
    QDateTime createdAt;

    bool operator==(const CustomToolRecord&) const = default;

    template <class Self, class Visit>
    static void columns(Self& self, Visit&& visit)
    {
        visit("id", self.id);
        visit("name", self.name);
        visit("description", self.description);
        visit("prompt", self.prompt);
        visit("lookbackHours", self.lookbackHours);
        visit("createdAt", self.createdAt);
    }
};

// HistoryStore::learnedCounts: rows of what the application learned about its user.
struct LearnedCounts {
    int profileNotes = 0;
    int digests = 0;
    int skills = 0;
    int workflowRuns = 0;
    int questions = 0;

    bool operator==(const LearnedCounts&) const = default;
};

} // namespace tavrik
