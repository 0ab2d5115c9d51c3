#include "common/Text.h"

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
    const char32_t whiteSpace[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001,
                                   0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                   0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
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
