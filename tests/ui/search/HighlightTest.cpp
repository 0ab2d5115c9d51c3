// Snippet highlighting: the marker rules and escaping of captured text.
#include "ui/search/Highlight.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

const QColor kYellow(0xFF, 0xE7, 0xA3);

TEST(HighlightTest, MarkedRunsAreSpansAndEverythingElseIsEscapedText)
{
    const QString on = QStringLiteral("<span style=\"background-color:#ffe7a3\">");
    const QString off = QStringLiteral("</span>");
    const struct {
        const char* name;
        QString snippet;
        QString html;
    } cases[] = {
        {"plain text", u"abc"_qs, u"abc"_qs},
        {"one run", u"a\uE000b\uE001c"_qs, u"a"_qs + on + u"b"_qs + off + u"c"_qs},
        {"two runs", u"\uE000x\uE001 and \uE000y\uE001"_qs, on + u"x"_qs + off + u" and "_qs + on + u"y"_qs + off},
        {"unclosed run", u"\uE000x"_qs, u"x"_qs},
        {"unclosed after a run", u"\uE000a\uE001 b \uE000c d"_qs, on + u"a"_qs + off + u" b c d"_qs},
        {"end before any start", u"x\uE001y"_qs, u"x\uE001y"_qs},
        {"empty run", u"a\uE000\uE001b"_qs, u"ab"_qs},
        {"markup", u"<script>alert(1)</script> & \"x\""_qs, u"&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;x&quot;"_qs},
        {"markup inside a run", u"\uE000<b>&</b>\uE001"_qs, on + u"&lt;b&gt;&amp;&lt;/b&gt;"_qs + off},
        {"line break", u"a\nb"_qs, u"a<br>b"_qs},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(highlightTerms(c.snippet, kYellow), c.html);
    }
}

} // namespace
} // namespace tavrik
