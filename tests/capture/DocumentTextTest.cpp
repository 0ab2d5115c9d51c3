#include "capture/DocumentText.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

namespace tavrik {
namespace {

using DocumentReaders::stripMarkup;

TEST(DocumentTextTest, ScriptsStylesAndTagsBecomeSpaces)
{
    const struct {
        const char* name;
        const char* input;
        const char* expected;
    } table[] = {
        {"script and style", "a<style>p{}</style>b<script type=\"x\">var s = '<b>';</script>c", "a b c"},
        {"mixed case, closed in another case", "a<ScRiPt>x</SCRIPT>b<STYLE media=all>y</style>c", "a b c"},
        {"an unclosed script keeps its text", "a<script>hidden b", "a hidden b"},
        {"an unclosed script does not hide a later style", "a<script>x <style>y</style> z", "a x   z"},
        {"the nearest close ends it", "a<script>x</script>b</script>c", "a b c"},
        {"nested-looking scripts end at the first close", "a<script><script>x</script>y</script>z", "a y z"},
        {"a close of the other name does not end it", "a<script>x</style>y</script>z", "a z"},
        {"an opening tag without '>'", "a<script b", "a<script b"},
        {"a close with a space is no close", "a<script>x</script >y", "a x y"},
        {"longer names open too, as the tag pattern had it", "a<scripts>x</script>b", "a b"},
        {"an empty tag is no tag", "a<>b", "a<>b"},
        {"a tag runs to the first '>'", "a<b<c>d", "a d"},
        {"entities after tags", "&lt;b&gt; &amp;amp;", "<b> &amp;"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(stripMarkup(QString::fromUtf8(row.input)), QString::fromUtf8(row.expected));
    }
}

// The plain searches against the patterns they replaced, on short texts built
// from pieces that make near-misses likely.
TEST(DocumentTextTest, StripsWhatTheMarkupPatternsStripped)
{
    static const QRegularExpression scripts(QStringLiteral("<(script|style)[^>]*>[\\s\\S]*?</\\1>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    const char* const pieces[] = {"<",  ">",  "</", "script",   "SCRIPT",    "Style",    "style",
                                  "x",  " ",  "\n", "<script>", "</script>", "</STYLE>", "\xC5\xBF" /* long s, folds to s */,
                                  "cr", "ipt"};
    std::mt19937 random(3);
    for (int n = 0; n < 20'000; ++n) {
        QString text;
        for (int i = int(random() % 16); i > 0; --i)
            text += QString::fromUtf8(pieces[random() % std::size(pieces)]);
        QString expected = text;
        expected.replace(scripts, QStringLiteral(" ")).replace(tags, QStringLiteral(" "));
        ASSERT_EQ(stripMarkup(text), expected) << text.toStdString();
    }
}

TEST(DocumentTextTest, OfficeParagraphsAndTabsSurviveTheMarkup)
{
    EXPECT_EQ(DocumentReaders::officeXMLText(QStringLiteral("<w:p><w:t>One</w:t><w:tab/><w:t>two</w:t></w:p><w:p><w:t>Three</w:t></w:p>")),
              QStringLiteral("  One \t two \n  Three \n"));
}

// Nesting as deep as documents go keeps its text; deeper than that is skipped
// whole, and what follows it is read again, so a file of braces costs nothing.
TEST(DocumentTextTest, RtfGroupsNestedPastAnyDocumentAreSkippedWhole)
{
    const auto nested = [](int depth, const char* inside) {
        return QByteArray("{\\rtf1 before ") + QByteArray(depth, '{') + inside + QByteArray(depth, '}') + " after}";
    };
    EXPECT_EQ(DocumentReaders::rtfToText(nested(50, "kept")), QStringLiteral("before kept after"));
    EXPECT_EQ(DocumentReaders::rtfToText(nested(200'000, "too deep")), QStringLiteral("before  after"));
    EXPECT_EQ(DocumentReaders::rtfToText(QByteArray("{\\rtf1 a") + QByteArray(5'000'000, '{')), QStringLiteral("a"));
}

} // namespace
} // namespace tavrik
