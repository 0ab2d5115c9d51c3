// The fact block handed to a model with a question about the user's time:
// which lines appear, their limits and order, and the durations in them.
#include "insights/ActivityFacts.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace ActivityFacts;

Input period()
{
    Input input;
    input.from = QDateTime(QDate(2025, 3, 10), QTime(0, 0), Qt::UTC);
    input.to = QDateTime(QDate(2025, 3, 16), QTime(23, 0), Qt::UTC);
    return input;
}

const QString kHeader = QStringLiteral(
    "Facts for Mar 10, 2025 – Mar 16, 2025, computed from the stored moments (use these numbers; do not invent other durations or counts):");
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

TEST(ActivityFactsTest, EveryLineInItsOrderWithItsLimits)
{
    Input input = period();
    input.apps = {{"Code", 3900}, {"Firefox", 60}, {"Terminal", 59}};
    input.blocks = {
        {"Atlas redesign", {"Code", "Firefox", "Figma"}, "Header layout", 1800},
        {"Atlas", {"Code"}, "", 600},
        {"Atlas redesign", {}, "Colour tokens", 1800}, // adds to the sum and titles, not to the shares
        {"", {"Mail"}, "Inbox", 1800},
    };
    for (int i = 1; i <= 7; ++i)
        input.meetings.append({QStringLiteral("M%1").arg(i), i == 7 ? 0 : 30});
    input.decisions = {"Ship on Friday"};
    input.promises = {{"send the deck", std::nullopt, false}, {"review", QStringLiteral("Ada"), true}};

    const std::optional<QString> facts = render(QStringLiteral("How long did I spend on the ATLAS REDESIGN?"), input, kEnglish);
    ASSERT_TRUE(facts);
    EXPECT_EQ(*facts,
              kHeader
                  + QStringLiteral("\n"
                                   "- Time on screen: 1 h 06 min in all. By app: Code 1 h 05 min, Firefox 1 min.\n"
                                   "- Projects (from half-hour write-ups): Atlas redesign 1 h 00 min, Atlas 10 min.\n"
                                   "- Atlas redesign: 1 h 00 min in all; apps: Code about 10 min, Firefox about 10 min, "
                                   "Figma about 10 min.\n"
                                   "- Atlas redesign blocks: Header layout; Colour tokens.\n"
                                   "- Meetings: 7 — M1 (30 min), M2 (30 min), M3 (30 min), M4 (30 min), M5 (30 min), "
                                   "M6 (30 min), ….\n"
                                   "- Decided in meetings: Ship on Friday.\n"
                                   "- Promised in meetings: send the deck (open); Ada: review (done)."));
}

TEST(ActivityFactsTest, NothingWhenNoFactLineResults)
{
    Input input = period();
    input.apps = {{"Terminal", 59.9}}; // under a minute: no screen-time line
    EXPECT_EQ(render(QStringLiteral("what did I do?"), input, kEnglish), std::nullopt);

    input.meetings = {{QStringLiteral("Stand-up"), 15}, {QStringLiteral("Running"), 0}};
    EXPECT_EQ(render(QStringLiteral("what did I do?"), input, kEnglish),
              kHeader + QStringLiteral("\n- Meetings: 2 — Stand-up (15 min), Running (0 min)."));
    EXPECT_EQ(timePhrases().size(), 18);
}

} // namespace
} // namespace tavrik
