#include "common/Text.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <string>

using namespace tavrik;

namespace {

struct CollapseCase {
    const char* name;
    std::u16string input;
    std::u16string expected;
};

// Not QString::fromUtf16, which would eat a leading U+FEFF.
QString qs(const std::u16string& s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

std::string utf8(const std::u16string& s)
{
    return qs(s).toStdString();
}

} // namespace

TEST(CollapseWhitespace, NormalisesRunsAndEndsInBothEncodings)
{
    const CollapseCase cases[] = {
        {"two lines", u"a  b\n c", u"a b c"},
        {"only spaces and breaks", u"  \n \r\n\t ", u""},
        {"empty", u"", u""},
        {"leading and trailing", u"\t hello \n", u"hello"},
        {"CRLF is one run", u"a\r\nb", u"a b"},
        {"mixed run", u"a \u00A0\u3000\u2028\u0085b", u"a b"},
        {"surrogate pair kept", u"\U0001F600  \U0001F600", u"\U0001F600 \U0001F600"},
        // Not White_Space: format characters and the information separators.
        {"U+180E kept", u"a\u180Eb", u"a\u180Eb"},
        {"U+200B kept", u"a\u200Bb", u"a\u200Bb"},
        {"U+FEFF kept", u"\uFEFFa", u"\uFEFFa"},
        {"U+001C..1F kept", u"a\u001C\u001D\u001E\u001Fb", u"a\u001C\u001D\u001E\u001Fb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collapseWhitespace(QStringView(c.input)), qs(c.expected));
        EXPECT_EQ(collapseWhitespace(std::string_view(utf8(c.input))), utf8(c.expected));
    }
}

TEST(CollapseWhitespace, EveryWhiteSpaceScalarSeparates)
{
    const char32_t whiteSpace[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
                                   0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (const char32_t ws : whiteSpace) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << unsigned(ws));
        const QString input = QStringLiteral("x") + QString::fromUcs4(&ws, 1).repeated(2) + QStringLiteral("y");
        EXPECT_EQ(collapseWhitespace(input), QStringLiteral("x y"));
        EXPECT_EQ(collapseWhitespace(std::string_view(input.toStdString())), "x y");
    }
    // The property is exactly those 25 scalars.
    int count = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        count += isWhiteSpace(c) ? 1 : 0;
    EXPECT_EQ(count, 25);
}

TEST(CollapseWhitespace, KeepsMalformedInputAsItStands)
{
    // A lone surrogate in UTF-16 and a stray byte in UTF-8 are not white space.
    const QString lone = QStringLiteral("a ") + QChar(0xD800) + QStringLiteral(" b");
    EXPECT_EQ(collapseWhitespace(lone), lone);
    EXPECT_EQ(collapseWhitespace(std::string_view("a \xFF  \xC2 b")), "a \xFF \xC2 b");
}

TEST(Fnv1a64, MatchesPublishedVectorsAndAgreesAcrossEncodings)
{
    // Offset basis, and vectors from the FNV reference test suite.
    EXPECT_EQ(fnv1a64(std::string_view("")), -3750763034362895579LL);
    EXPECT_EQ(fnv1a64(QStringView()), -3750763034362895579LL);
    EXPECT_EQ(fnv1a64(std::string_view("a")), static_cast<std::int64_t>(0xaf63dc4c8601ec8cULL));
    EXPECT_EQ(fnv1a64(std::string_view("foobar")), static_cast<std::int64_t>(0x85944171f73967e8ULL));

    // Non-ASCII text hashes its UTF-8 bytes, whichever overload is used.
    const QString text = QString::fromUtf8("I\xC5\x9F\xC4\xB1k \xF0\x9F\x98\x80");
    EXPECT_EQ(fnv1a64(text), -179398111862378251LL);
    EXPECT_EQ(fnv1a64(std::string_view(text.toStdString())), -179398111862378251LL);

    // An unpaired surrogate counts as U+FFFD.
    EXPECT_EQ(fnv1a64(QString(QChar(0xDC00))), fnv1a64(std::string_view("\xEF\xBF\xBD")));
}

namespace {

// The boundary finder walked to the end, for comparing every cut with.
QList<qsizetype> graphemeEnds(const QString& text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary())
        ends.append(end);
    return ends;
}

} // namespace

TEST(Graphemes, CountAndPrefixNeverCutACharacter)
{
    struct Case {
        const char* name;
        std::u16string text;
        qsizetype count;
        std::u16string prefix; // the first two characters
    };
    const Case cases[] = {
        {"empty", u"", 0, u""},
        {"ASCII", u"abc", 3, u"ab"},
        {"CR LF is one", u"\r\nab\r\n", 4, u"\r\na"},
        {"lone CR and LF", u"\n\r\r", 3, u"\n\r"},
        {"combining mark", u"e\u0301e\u0301x", 3, u"e\u0301e\u0301"},
        {"mark right after an ASCII cut", u"ab\u0301c", 3, u"ab\u0301"},
        {"mark deep after ASCII", u"abcde\u0301", 5, u"ab"},
        {"emoji ZWJ sequence", u"\U0001F469\u200D\U0001F469\u200D\U0001F467a\U0001F600", 3, u"\U0001F469\u200D\U0001F469\u200D\U0001F467a"},
        {"flag pair", u"\U0001F1F9\U0001F1F7\U0001F1F9\U0001F1F7!", 3, u"\U0001F1F9\U0001F1F7\U0001F1F9\U0001F1F7"},
        {"keycap", u"1\uFE0F\u20E32", 2, u"1\uFE0F\u20E32"},
        {"Hangul jamo", u"\u1100\u1161\u11A8x", 2, u"\u1100\u1161\u11A8x"},
        {"lone surrogate",
         u"a\xD800"
         u"b",
         3, u"a\xD800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = qs(c.text);
        const QList<qsizetype> ends = graphemeEnds(text);
        EXPECT_EQ(graphemeCount(text), c.count);
        EXPECT_EQ(graphemeCount(text), ends.size());
        EXPECT_EQ(graphemePrefix(text, 2), qs(c.prefix));
        // Every count, on both sides of the ASCII shortcut, agrees with the finder.
        for (qsizetype count = -2; count <= text.size() + 1; ++count) {
            SCOPED_TRACE(count);
            const qsizetype end = count <= 0 ? 0 : ends.value(std::min(count, ends.size()) - 1, 0);
            EXPECT_EQ(graphemePrefix(text, count), text.first(end));
        }
    }
}

TEST(Trimming, SpacesAndTabsKeepLineBreaksWhiteSpaceDoesNot)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string spacesAndTabs;
        std::u16string whiteSpace;
    };
    const Case cases[] = {
        {"plain", u" \t a b \t ", u"a b", u"a b"},
        {"space separators", u"\u00A0\u3000\u2009a\u202F\u205F\u1680", u"a", u"a"},
        {"line breaks stay", u"\n a \r\n", u"\n a \r\n", u"a"},
        {"other breaks", u"\u2028\u0085a\u000B\u000C\u2029", u"\u2028\u0085a\u000B\u000C\u2029", u"a"},
        {"not white space", u"\u200Ba\uFEFF", u"\u200Ba\uFEFF", u"\u200Ba\uFEFF"},
        {"only blanks", u" \t\u00A0", u"", u""},
        {"empty", u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = qs(c.text);
        EXPECT_EQ(trimmedSpacesAndTabs(text), qs(c.spacesAndTabs));
        EXPECT_EQ(trimmedWhiteSpace(text), qs(c.whiteSpace));
    }
}

TEST(FoldedForComparison, IgnoresCaseAndDiacritics)
{
    EXPECT_EQ(foldedForComparison(u"Ça\u0308 ÉTÉ"), foldedForComparison(u"ca ete"));
    EXPECT_EQ(foldedForComparison(u"A\u030ANGSTR\u00D6M"), QStringLiteral("angstrom"));
    EXPECT_NE(foldedForComparison(u"ete"), foldedForComparison(u"eta"));
}

TEST(IdentifierWords, KeepsLettersAndNumbersOfEveryScriptAndJoinsTheRest)
{
    struct Case {
        std::u16string name;
        char16_t separator;
        qsizetype most;
        std::u16string expected;
    };
    const QList<Case> cases{
        {u"Find what I saw about", u'_', 40, u"find_what_i_saw_about"},
        {u"Café déjà vu, 2nd try", u'_', 40, u"cafe_deja_vu_2nd_try"},
        {u"  --Deploy  the  app!!  ", u'-', 48, u"deploy-the-app"},
        {u"?!… 🎉", u'_', 40, u""},
        {u"Отчёт по проекту", u'-', 48, u"отчет-по-проекту"},
        {u"日本語のメモ", u'-', 48, u"日本語のメモ"},
        {u"under_score", u'-', 48, u"under-score"},
        {u"Ünïcödé ÉTÉ", u'_', 40, u"unicode_ete"},
        // A cut right behind a separator keeps it.
        {u"abcd efgh", u'_', 5, u"abcd_"},
        {u"abcd efgh", u'_', 4, u"abcd"},
        // A flag is one character and no letter: a separator.
        {u"a🇫🇷b", u'-', 48, u"a-b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(identifierWords(qs(c.name), QChar(c.separator), c.most), qs(c.expected)) << utf8(c.name);
}

TEST(CutAtWord, EndsAtAWholeWordWithAnEllipsisOnlyWhenTextWasLeftOut)
{
    struct Case {
        const char* name;
        std::u16string text;
        qsizetype room; // code points
        std::u16string expected;
    };
    const Case cases[] = {
        {"fits", u"pelican ledger entry", 20, u"pelican ledger entry"},
        {"fits exactly with astral", u"a\U0001F642b", 3, u"a\U0001F642b"},
        {"empty", u"", 5, u""},
        {"no room", u"pelican", 0, u""},
        {"cut inside a word", u"pelican ledger entry", 16, u"pelican ledger\u2026"},
        {"cut at the space", u"pelican ledger entry", 15, u"pelican ledger\u2026"},
        {"cut right after a word", u"pelican ledger entry", 14, u"pelican ledger\u2026"},
        {"line break at the cut", u"first line\nsecond", 12, u"first line\u2026"},
        {"punctuation kept", u"one, two, three", 10, u"one, two,\u2026"},
        {"an opening bracket goes with what it opens", u"Total Test time (real) = 1.2 sec", 19, u"Total Test time\u2026"},
        {"an opening quote too", u"he said \u201Cship it\u201D", 11, u"he said\u2026"},
        {"hex token after words", u"at 0x7f3a9c2e version", 15, u"at 0x7f3a9c2e\u2026"},
        {"one long token", u"0x7f3a9c2e7f3a9c2e7f3a", 10, u"0x7f3a9c2e\u2026"},
        {"ideographs break between characters", u"\u4ECA\u65E5\u306F\u4F1A\u8B70\u304C\u3042\u308A\u307E\u3059", 4,
         u"\u4ECA\u65E5\u306F\u4F1A\u2026"},
        {"a long word keeps its combining mark", u"cafe\u0301 au lait", 4, u"caf\u2026"},
        {"astral letters counted as one", u"\U0001D49C\U0001D49C \U0001D49C\U0001D49C\U0001D49C", 4, u"\U0001D49C\U0001D49C\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cutAtWord(qs(c.text), c.room), qs(c.expected));
    }
}
