#include "database/FtsQuery.h"
#include "database/Database.h"
#include "database/FtsQuery.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

struct ExpressionCase {
    const char16_t* text;
    std::optional<QString> expected;
};

std::optional<QString> none()
{
    return std::nullopt;
}
std::optional<QString> expr(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace

TEST(FtsQueryTest, TokenizeSplitsOutsideQuotesAndKeepsQuoteCharacters)
{
    const struct {
        const char16_t* text;
        QStringList expected;
    } cases[] = {
        {u"", {}},
        {u"   \t\n ", {}},
        {u"a  b", {u"a"_s, u"b"_s}},
        {u"  a\tb\nc\r\n", {u"a"_s, u"b"_s, u"c"_s}},
        {u"\"a b\" c", {u"\"a b\""_s, u"c"_s}},
        {u"a\"b c\"d", {u"a\"b c\"d"_s}},
        {u"x \"open quote  ", {u"x"_s, u"\"open quote  "_s}},
        {u"\"", {u"\""_s}},
        {u"x \"\" y", {u"x"_s, u"\"\""_s, u"y"_s}},
        {u"a\u00a0b\u3000c", {u"a"_s, u"b"_s, u"c"_s}}, // no-break and ideographic spaces
        // Characters, not code units: a space with a combining mark still
        // separates (mark and all), a quote with one is no quote.
        {u"a \u0301b", {u"a"_s, u"b"_s}},
        {u"\"\u0308a b", {u"\"\u0308a"_s, u"b"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(FtsQuery::tokenize(QString::fromUtf16(c.text)), c.expected);
    }
}

TEST(FtsQueryTest, AllTermsExpression)
{
    const ExpressionCase cases[] = {
        {u"hello world", expr(u"\"hello\" \"world\"*")},
        {u"hello wo", expr(u"\"hello\" \"wo\"")},
        {u"abc", expr(u"\"abc\"*")},
        {u"ab", expr(u"\"ab\"")},
        {u"\"quarterly report\" plan", expr(u"\"quarterly report\" \"plan\"*")},
        {u"plan \"quarterly report\"", expr(u"\"plan\" \"quarterly report\"")},
        {u"budget \"next quarter", expr(u"\"budget\" \"next quarter\"")},
        {u"\"unterminated", expr(u"\"unterminated\"")},
        {u"a\"b c\"d", expr(u"\"ab cd\"*")},
        {u"\"  budget  \"", expr(u"\"budget\"")},
        {u"\"\tbudget\t\" x", expr(u"\"budget\" \"x\"")},
        {u"-- foo", expr(u"\"foo\"*")},
        {u"foo ??", expr(u"\"foo\"*")}, // the asterisk goes to the last kept term
        {u"-- ??", none()},
        {u"\"", none()},
        {u"", none()},
        {u"   ", none()},
        {u"x\u00b2 \u00bd", expr(u"\"x\u00b2\" \"\u00bd\"")}, // superscript two and one half count as digits
        {u"\U0001F642\U0001F642\U0001F642", none()}, // emoji are no letters
        {u"\U0001D49Cbc", expr(u"\"\U0001D49Cbc\"*")}, // a letter outside the BMP
        {u"e\u0301e\u0301", expr(u"\"e\u0301e\u0301\"")}, // two characters, four code units
        {u"\u65e5\u672c\u8a9e", expr(u"\"\u65e5\u672c\u8a9e\"*")},
        {u"C++ \"AND\" NEAR", expr(u"\"C++\" \"AND\" \"NEAR\"*")}, // operators stay phrases
        // A question looks for its meaningful words only.
        {u"what is the budget review about", expr(u"\"budget\" \"review\"")},
        {u"What was the budget rev", expr(u"\"budget\" \"rev\"*")},
        {u"budget review for the board?", expr(u"\"budget\" \"review\" \"board?\"*")},
        {u"ne zaman bu toplant\u0131?", expr(u"\"zaman\" \"toplant\u0131?\"*")},
        {u"how \"to the\" end", expr(u"\"to the\" \"end\"*")}, // a quoted phrase stays
        {u"who is", expr(u"\"who\" \"is\"")}, // nothing else: as typed
        {u"rock and roll", expr(u"\"rock\" \"and\" \"roll\"*")}, // not a question
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(ftsQuery(QString::fromUtf16(c.text), 3, Misreadings::excluded), c.expected);
    }
}

TEST(FtsQueryTest, MinimumPrefixLengthIsInclusive)
{
    EXPECT_EQ(ftsQuery(u"abcd"_s, 4), expr(u"\"abcd\"*"));
    EXPECT_EQ(ftsQuery(u"abc"_s, 4), expr(u"\"abc\""));
    EXPECT_EQ(ftsQuery(u"a"_s, 0), expr(u"\"a\"*"));
    EXPECT_EQ(ftsQuery(u"lo"_s, 3), expr(u"\"lo\""));
    EXPECT_EQ(ftsQuery(u"log"_s, 3), expr(u"(\"log\"* OR \"1og\" OR \"iog\" OR \"l0g\" OR \"10g\" OR \"i0g\")"));
}

TEST(FtsQueryTest, AnyTermExpression)
{
    const ExpressionCase cases[] = {
        {u"What did we decide about the Q3 budget?", expr(u"\"budget\" OR \"decide\"")},
        {u"what is the plan for this", expr(u"\"plan\"")},
        {u"What did we do?", none()},
        {u"", none()},
        {u"?! ...", none()},
        {u"budget decide BUDGET", expr(u"\"budget\" OR \"decide\"")},
        {u"nasıl NASIL", expr(u"\"nasil\"")}, // the default lower case of NASIL is not the stop word
        {u"şirket için toplantı", expr(u"\"toplantı\" OR \"şirket\"")},
        {u"\uff41bc \U0001D49Cbc", expr(u"\"\uff41bc\" OR \"\U0001D49Cbc\"")}, // code point order, not UTF-16
        {u"com.apple.Safari", expr(u"\"apple\" OR \"com\" OR \"safari\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(ftsAnyTermQuery(QString::fromUtf16(c.text), Misreadings::excluded), c.expected);
    }
    EXPECT_EQ(ftsAnyTermQuery(u"plan decide budget"_s), ftsAnyTermQuery(u"budget plan decide"_s));
    EXPECT_TRUE(ftsAnyTermQuery(u"İÇİN"_s).has_value());
}

TEST(FtsQueryTest, MisreadFormsChangeFewestCharactersFirstUpToTheLimit)
{
    const struct {
        const char16_t* term;
        qsizetype limit;
        QStringList expected;
    } cases[] = {
        {u"JIRA", 16, {u"JIRA"_s, u"JlRA"_s, u"J1RA"_s}},
        {u"0x7f3a9c", 16, {u"0x7f3a9c"_s, u"ox7f3a9c"_s}},
        {u"a3f9c2e1", 16, {u"a3f9c2e1"_s, u"a3f9c2el"_s, u"a3f9c2ei"_s}},
        {u"modern", 16, {u"modern"_s, u"rnodern"_s, u"m0dern"_s, u"modem"_s, u"rn0dern"_s, u"rnodem"_s, u"m0dem"_s, u"rn0dem"_s}},
        {u"rnodem", 16, {u"rnodem"_s, u"modem"_s, u"rn0dem"_s, u"rnodern"_s, u"m0dem"_s, u"modern"_s, u"rn0dern"_s, u"m0dern"_s}},
        // Punctuation stays; the limit counts the term itself and keeps the first forms.
        {u"feature/login-fix", 4, {u"feature/login-fix"_s, u"feature/1ogin-fix"_s, u"feature/iogin-fix"_s, u"feature/l0gin-fix"_s}},
        {u"illumination", 3, {u"illumination"_s, u"lllumination"_s, u"1llumination"_s}},
        {u"JIRA", 1, {u"JIRA"_s}},
        {u"budget", 16, {u"budget"_s}},
        // Two characters would match nearly anything once misread.
        {u"IO", 16, {u"IO"_s}},
        {u"a-b-1", 16, {u"a-b-1"_s, u"a-b-l"_s, u"a-b-i"_s}},
        // Turkish letters are letters of their own; a letter with a combining mark too.
        {u"ıİşö", 16, {u"ıİşö"_s}},
        {u"İkö", 16, {u"İkö"_s}},
        {u"ılık", 16, {u"ılık"_s, u"ı1ık"_s, u"ıiık"_s}},
        {u"r̃n rñ", 16, {u"r̃n rñ"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.term).toStdString());
        EXPECT_EQ(misreadForms(QString::fromUtf16(c.term), c.limit), c.expected);
    }
    // A long run of confusable characters stops at the limit.
    EXPECT_EQ(misreadForms(QString(200, u'l'), 16).size(), 16);
}

TEST(FtsQueryTest, MisreadFormsJoinTheExpressionsAsAlternatives)
{
    const ExpressionCase allTerms[] = {
        // Only the term as typed is a prefix while it is typed.
        {u"JIRA-5521",
         expr(u"(\"JIRA-5521\"* OR \"JlRA-5521\" OR \"J1RA-5521\" OR \"JIRA-552l\" OR \"JIRA-552i\" OR \"JlRA-552l\" OR "
              u"\"JlRA-552i\" OR \"J1RA-552l\" OR \"J1RA-552i\")")},
        // Terms without misread forms keep the plain form; with one, every term is ANDed.
        {u"budget draft", expr(u"\"budget\" \"draft\"*")},
        {u"budget plan", expr(u"\"budget\" AND (\"plan\"* OR \"p1an\" OR \"pian\")")},
        // A quoted term is meant as typed.
        {u"\"0x7f\" budget", expr(u"\"0x7f\" \"budget\"*")},
        {u"budget \"0x7f\"", expr(u"\"budget\" \"0x7f\"")},
        {u"\"a3f9 c2e1\" x", expr(u"\"a3f9 c2e1\" \"x\"")},
        {u"C++ \"AND\" NEAR", expr(u"\"C++\" \"AND\" \"NEAR\"*")},
        // Misread forms are whole words: no "com*" for "corn".
        {u"corn", expr(u"(\"corn\"* OR \"c0rn\" OR \"com\" OR \"c0m\")")},
        {u"corn budget", expr(u"(\"corn\" OR \"c0rn\" OR \"com\" OR \"c0m\") AND \"budget\"*")},
    };
    for (const auto& c : allTerms) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(ftsQuery(QString::fromUtf16(c.text), 3), c.expected);
    }

    const ExpressionCase anyTerm[] = {
        {u"What did we decide about the Q3 budget?", expr(u"\"budget\" OR \"decide\" OR \"declde\" OR \"dec1de\"")},
        // The words first; a form that is another word of the question is not repeated.
        {u"modern or modem", expr(u"\"modem\" OR \"modern\" OR \"rnodem\" OR \"m0dem\" OR \"rn0dem\" OR \"rnodern\" OR "
                                  u"\"m0dern\" OR \"rn0dern\"")},
        {u"\u0131s\u0131k", expr(u"\"\u0131s\u0131k\"")},
    };
    for (const auto& c : anyTerm) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(ftsAnyTermQuery(QString::fromUtf16(c.text)), c.expected);
    }

    // Where forms are likely to help: terms that look like what a screen misreads.
    EXPECT_EQ(ftsQuery(u"mail 0x7f"_s, 3, Misreadings::likely), expr(u"\"mail\" AND (\"0x7f\"* OR \"ox7f\")"));
    EXPECT_EQ(ftsQuery(u"corn"_s, 3, Misreadings::likely), expr(u"\"corn\"*"));
    EXPECT_EQ(ftsAnyTermQuery(u"where was mail for PR 101?"_s, Misreadings::likely),
              expr(u"\"101\" OR \"mail\" OR \"l01\" OR \"i01\" OR \"1o1\" OR \"10l\" OR \"10i\" OR \"lo1\" OR \"l0l\" OR "
                   u"\"l0i\" OR \"io1\" OR \"i0l\" OR \"i0i\" OR \"1ol\" OR \"1oi\" OR \"lol\" OR \"loi\""));
    const struct {
        const char16_t* term;
        bool misreadable;
    } looks[] = {
        {u"mail", false}, {u"Corn", false}, {u"don't", false}, {u"caf\u00e9", false}, {u"v2", true},     {u"0x7f", true},
        {u"l10n", true},  {u"a.b", true},   {u"feature/login", true}, {u"anna@example", true}, {u"-mail", false}, {u"mail.", false},
    };
    for (const auto& c : looks)
        EXPECT_EQ(looksMisreadable(QStringView(c.term)), c.misreadable) << QString::fromUtf16(c.term).toStdString();

    // Many words share the phrases: fewer forms each, and beyond that none.
    QStringList words;
    for (int i = 0; i < 7; ++i)
        words.append(u"login%1"_s.arg(QChar(u'a' + i)));
    EXPECT_EQ(ftsQuery(words.join(u' '), 3)->count(u'"') / 2, 7 * (96 / 7));
    for (int i = 7; i < 100; ++i)
        words.append(u"login%1"_s.arg(i));
    EXPECT_FALSE(ftsQuery(words.join(u' '), 3)->contains(u" OR "_s));
    EXPECT_FALSE(ftsAnyTermQuery(words.join(u' '))->contains(u"1ogin"_s));
}

TEST(FtsQueryTest, StopWordsAreTheFixedSet)
{
    const QSet<QString>& words = stopWords();
    EXPECT_EQ(words.size(), 47);
    for (const QString& w : {u"which"_s, u"showed"_s, u"nasıl"_s, u"için"_s, u"şu"_s, u"mü"_s})
        EXPECT_TRUE(words.contains(w)) << w.toStdString();
    EXPECT_FALSE(words.contains(u"nasil"_s));
    EXPECT_EQ(&words, &stopWords());
}

TEST(FtsQueryTest, WordTokensAreRunsOfLettersAndDigits)
{
    const struct {
        const char16_t* text;
        QStringList expected;
    } cases[] = {
        {u"", {}},
        {u" -- \U0001F642 ", {}},
        {u"com.apple.Safari", {u"com"_s, u"apple"_s, u"Safari"_s}},
        {u"don't", {u"don"_s, u"t"_s}},
        {u"Q3 2024", {u"Q3"_s, u"2024"_s}},
        {u"x\u00b2+\u00bd", {u"x\u00b2"_s, u"\u00bd"_s}},
        {u"hello\U0001F642world", {u"hello"_s, u"world"_s}},
        {u"\U0001D49Cbc def", {u"\U0001D49Cbc"_s, u"def"_s}},
        {u"caf\u00e9 cafe\u0301", {u"caf\u00e9"_s, u"cafe\u0301"_s}},
        {u"\u0301abc", {u"abc"_s}}, // a mark with nothing before it starts no word
        {u"\u0939\u093f\u0928\u094d\u0926\u0940", {u"\u0939\u093f\u0928\u094d\u0926\u0940"_s}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        QStringList pieces;
        for (const QStringView piece : wordTokens(text)) {
            EXPECT_GE(piece.data(), text.constData());
            EXPECT_LE(piece.data() + piece.size(), text.constData() + text.size());
            pieces.append(piece.toString());
        }
        EXPECT_EQ(pieces, c.expected);
    }
}
