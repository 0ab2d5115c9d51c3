#include "capture/TextDiff.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using Kind = TextDiff::Kind;

// (kind, text) pairs; ids are checked to be the positions.
struct Expected {
    Kind kind;
    const char* text;
};

struct DiffCase {
    const char* name;
    QString before;
    QString after;
    std::vector<Expected> diff;
    std::vector<Expected> context;
};

QString lines(int count, int changed = -1)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << (i == changed ? QStringLiteral("changed %1").arg(i) : QStringLiteral("line %1").arg(i));
    return out.join(u'\n');
}

void expectLines(const QList<TextDiff::Line>& actual, const std::vector<Expected>& expected, bool idsArePositions)
{
    ASSERT_EQ(actual.size(), qsizetype(expected.size()));
    for (qsizetype i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].kind, expected[std::size_t(i)].kind);
        EXPECT_EQ(actual[i].text, QString::fromUtf8(expected[std::size_t(i)].text));
        if (idsArePositions) {
            EXPECT_EQ(actual[i].id, i);
        }
    }
}

TEST(TextDiffTest, DiffsAndContextFollowTheTableAndItsTieRule)
{
    const std::vector<DiffCase> cases = {
        {"equal texts", "a\nb", "a\nb", {{Kind::same, "a"}, {Kind::same, "b"}}, {}},
        {"empty first text", "", "a\nb", {{Kind::added, "a"}, {Kind::added, "b"}}, {{Kind::added, "a"}, {Kind::added, "b"}}},
        {"empty second text", "a\nb", "", {{Kind::removed, "a"}, {Kind::removed, "b"}}, {{Kind::removed, "a"}, {Kind::removed, "b"}}},
        {"spaces, tabs and blank lines do not count", "  a\t\n\n\t\nb", "a\n   \nb  ", {{Kind::same, "a"}, {Kind::same, "b"}}, {}},
        {"swap: removal first on a tie",
         "x\ny",
         "y\nx",
         {{Kind::removed, "x"}, {Kind::same, "y"}, {Kind::added, "x"}},
         {{Kind::removed, "x"}, {Kind::same, "y"}, {Kind::added, "x"}}},
        {"a CR LF pair does not split", "a\r\nb", "a\r\nb", {{Kind::same, "a\r\nb"}}, {}},
        {"a lone carriage return stays in the line",
         "a\r",
         "a",
         {{Kind::removed, "a\r"}, {Kind::added, "a"}},
         {{Kind::removed, "a\r"}, {Kind::added, "a"}}},
        {"canonically equivalent lines are the same",
         QStringLiteral("caf\u00e9"),
         QStringLiteral("cafe\u0301"),
         {{Kind::same, "café"}},
         {}},
        {"fifth of ten lines replaced",
         lines(10),
         lines(10, 5),
         {{Kind::same, "line 1"},
          {Kind::same, "line 2"},
          {Kind::same, "line 3"},
          {Kind::same, "line 4"},
          {Kind::removed, "line 5"},
          {Kind::added, "changed 5"},
          {Kind::same, "line 6"},
          {Kind::same, "line 7"},
          {Kind::same, "line 8"},
          {Kind::same, "line 9"},
          {Kind::same, "line 10"}},
         {{Kind::same, "line 4"}, {Kind::removed, "line 5"}, {Kind::added, "changed 5"}, {Kind::same, "line 6"}}},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TextDiff::Line> diff = TextDiff::diff(c.before, c.after);
        expectLines(diff, c.diff, true);
        expectLines(TextDiff::withContext(diff), c.context, false);
    }
}

TEST(TextDiffTest, OnlyTheFirst400LinesAreCompared)
{
    const QList<TextDiff::Line> diff = TextDiff::diff(lines(500), lines(500, 450));
    ASSERT_EQ(diff.size(), 400);
    EXPECT_TRUE(TextDiff::withContext(diff).isEmpty());
    EXPECT_EQ(diff.last().text, QStringLiteral("line 400"));
}

TEST(TextDiffTest, ContextKeepsTheOriginalIdsAndMergesNeighbours)
{
    // Changes two lines apart share their context line once.
    const QList<TextDiff::Line> diff = TextDiff::diff(lines(7), QStringLiteral("line 1\nline 2\nX\nline 4\nY\nline 6\nline 7"));
    const QList<TextDiff::Line> context = TextDiff::withContext(diff);
    QList<std::int64_t> ids;
    for (const TextDiff::Line& line : context)
        ids << line.id;
    // 0 line1, 1 line2, 2 -line3, 3 +X, 4 line4, 5 -line5, 6 +Y, 7 line6, 8 line7
    EXPECT_EQ(ids, (QList<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
}

} // namespace
} // namespace tavrik
