#include "capture/Redactor.h"

#include <gtest/gtest.h>

#include <random>

namespace tavrik {
namespace {

struct RedactionCase {
    const char* name;
    QString input;
    QString expected;
    std::int64_t count;
};

// Keys and tokens below are made up; they only have the published shapes.
const QString kPemBody = QStringLiteral("MIIEvQIBADANBgkqhkiG9w0BAQEFAASC\nBKcwggSjAgEAAoIBAQC7\n");

std::vector<RedactionCase> cases()
{
    return {
        {"empty text", QString(), QString(), 0},
        {"private key block with text after it",
         QStringLiteral("before\n-----BEGIN RSA PRIVATE KEY-----\n") + kPemBody + QStringLiteral("-----END RSA PRIVATE KEY-----\nafter"),
         QStringLiteral("before\n[REDACTED]\nafter"), 1},
        {"openssh private key block",
         QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n-----END OPENSSH PRIVATE KEY-----"),
         QStringLiteral("[REDACTED]"), 1},
        {"unterminated key block at the end of the text", QStringLiteral("key: -----BEGIN PRIVATE KEY-----\n") + kPemBody,
         QStringLiteral("key: [REDACTED]"), 1},
        {"unterminated key block with more than 4000 characters after it",
         QStringLiteral("-----BEGIN PRIVATE KEY-----\n") + QString(4001, u'A'),
         QStringLiteral("-----BEGIN PRIVATE KEY-----\n") + QString(4001, u'A'), 0},
        {"a BEGIN line without END after a closed block, too far from the end for rule 2",
         QStringLiteral("-----BEGIN EC PRIVATE KEY-----\n") + kPemBody
             + QStringLiteral("-----END EC PRIVATE KEY----- mid -----BEGIN PRIVATE KEY-----\n") + QString(4001, u'x'),
         QStringLiteral("[REDACTED] mid -----BEGIN PRIVATE KEY-----\n") + QString(4001, u'x'), 1},
        {"nested-looking blocks end at the first END line",
         QStringLiteral(
             "-----BEGIN PRIVATE KEY-----\n-----BEGIN PRIVATE KEY-----\nA\n-----END PRIVATE KEY-----\nB\n-----END PRIVATE KEY-----"),
         QStringLiteral("[REDACTED]\nB\n-----END PRIVATE KEY-----"), 1},
        {"an END line of another private kind closes the block",
         QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nA\n-----END PGP PRIVATE KEY BLOCK----- z"), QStringLiteral("[REDACTED] z"), 1},
        {"marker lines that are no private-key kind",
         QStringLiteral("-----BEGIN rsa PRIVATE KEY-----\n-----BEGIN RSA  PRIVATE KEY-----\n-----BEGIN PUBLIC KEY-----\n"
                        "-----BEGIN  PRIVATE KEY-----\n-----BEGIN PRIVATE KEY -----\n-----BEGIN PRIVATE KEYS-----"),
         QStringLiteral("-----BEGIN rsa PRIVATE KEY-----\n-----BEGIN RSA  PRIVATE KEY-----\n-----BEGIN PUBLIC KEY-----\n"
                        "-----BEGIN  PRIVATE KEY-----\n-----BEGIN PRIVATE KEY -----\n-----BEGIN PRIVATE KEYS-----"),
         0},
        {"an unterminated block counts characters, not UTF-16 units",
         QStringLiteral("-----BEGIN PRIVATE KEY-----") + QString::fromUtf8("\xF0\x9F\x94\x91").repeated(4000), QStringLiteral("[REDACTED]"),
         1},
        {"openai key", QStringLiteral("OPENAI=sk-proj-abcdefghijklmnopqrstuvwx done"), QStringLiteral("OPENAI=[REDACTED] done"), 1},
        {"anthropic key", QStringLiteral("sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123"), QStringLiteral("[REDACTED]"), 1},
        {"sk- prefix with too few characters", QStringLiteral("sk-short12345"), QStringLiteral("sk-short12345"), 0},
        {"stripe live key", QStringLiteral("sk_live_4eC39HqLyjWDarjtT1zdp7dc"), QStringLiteral("[REDACTED]"), 1},
        {"stripe restricted live key", QStringLiteral("rk_live_51H8abcdefGHIJKLmn"), QStringLiteral("[REDACTED]"), 1},
        {"stripe test key is left alone", QStringLiteral("sk_test_4eC39HqLyjWDarjtT1zdp7dc"),
         QStringLiteral("sk_test_4eC39HqLyjWDarjtT1zdp7dc"), 0},
        {"github personal access token", QStringLiteral("ghp_") + QString(36, u'a'), QStringLiteral("[REDACTED]"), 1},
        {"github refresh token", QStringLiteral("ghr_") + QString(30, u'Z'), QStringLiteral("[REDACTED]"), 1},
        {"github fine-grained token", QStringLiteral("github_pat_11ABCDEFG0_abcdefghijklmnopqrstuv"), QStringLiteral("[REDACTED]"), 1},
        {"aws access key id", QStringLiteral("id AKIAIOSFODNN7EXAMPLE end"), QStringLiteral("id [REDACTED] end"), 1},
        {"aws temporary key id with one character too many", QStringLiteral("ASIAIOSFODNN7EXAMPLEX"),
         QStringLiteral("ASIAIOSFODNN7EXAMPLEX"), 0},
        {"aws secret key keeps the key word and the quote",
         QStringLiteral("aws_secret_access_key = \"wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\""),
         QStringLiteral("aws_secret_access_key = \"[REDACTED]\""), 1},
        {"slack bot token", QStringLiteral("xoxb-1234567890-abcdef"), QStringLiteral("[REDACTED]"), 1},
        {"jwt", QStringLiteral("Bearer-less eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.SflKxwRJSMeKKF2QT4fwpM"),
         QStringLiteral("Bearer-less [REDACTED]"), 1},
        {"card number in groups that passes Luhn", QStringLiteral("card 4111 1111 1111 1111 ok"), QStringLiteral("card [REDACTED] ok"), 1},
        {"card number with hyphens", QStringLiteral("5500-0000-0000-0004"), QStringLiteral("[REDACTED]"), 1},
        {"card number that fails Luhn", QStringLiteral("card 4111 1111 1111 1112 ok"), QStringLiteral("card 4111 1111 1111 1112 ok"), 0},
        {"twelve digits are never a card", QStringLiteral("424242424242"), QStringLiteral("424242424242"), 0},
        {"two card numbers", QStringLiteral("4111111111111111 and 378282246310005"), QStringLiteral("[REDACTED] and [REDACTED]"), 2},
        {"password assignment", QStringLiteral("password: hunter22"), QStringLiteral("password: [REDACTED]"), 1},
        {"password with a three-character value", QStringLiteral("password: abc"), QStringLiteral("password: abc"), 0},
        {"quoted token assignment keeps the quote", QStringLiteral("api_key='abcd1234';"), QStringLiteral("api_key='[REDACTED]';"), 1},
        {"earlier rule wins where two match", QStringLiteral("token=ghp_") + QString(36, u'b'), QStringLiteral("token=[REDACTED]"),
         2}, // the assignment rule then meets the marker
        {"ordinary prose is left alone", QStringLiteral("The quarterly report is due on Friday."),
         QStringLiteral("The quarterly report is due on Friday."), 0},
    };
}

TEST(RedactorTest, RulesReplaceWhatTheyShouldAndNothingElse)
{
    for (const RedactionCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const Redactor::Result result = Redactor::standard().redact(c.input);
        EXPECT_EQ(result.text, c.expected);
        EXPECT_EQ(result.count, c.count);
    }
}

TEST(RedactorTest, HasTheTwelveRulesInOrder)
{
    QStringList names;
    for (const auto& rule : Redactor::standard().rules()) {
        EXPECT_TRUE(rule.regex.isValid()) << rule.name.toStdString() << ": " << rule.regex.errorString().toStdString();
        names << rule.name;
    }
    EXPECT_EQ(names,
              (QStringList{"private key block", "private key block (unterminated)", "openai / anthropic key", "stripe live key",
                           "github token", "github fine-grained token", "aws access key id", "aws secret key", "slack token", "jwt",
                           "credit card number", "password / secret / token assignment"}));
}

// Rules that search without their pattern find what the pattern finds, on
// short texts built from pieces of marker lines.
TEST(RedactorTest, KeyBlockSearchesFindWhatTheirPatternsFind)
{
    const char* const pieces[] = {"-----BEGIN ", "-----END ", "PRIVATE KEY", " BLOCK", "RSA ",    "-----", "-",
                                  " ",           "\n",        "A",           "x",      "PRIVATE", "KEY",   "\xF0\x9F\x94\x91"};
    std::mt19937 random(5);
    for (const Redactor::Rule& rule : Redactor::standard().rules()) {
        if (!rule.scan)
            continue;
        SCOPED_TRACE(rule.name.toStdString());
        for (int n = 0; n < 20'000; ++n) {
            QString text;
            for (int i = int(random() % 16); i > 0; --i)
                text += QString::fromUtf8(pieces[random() % std::size(pieces)]);
            if (random() % 8 == 0)
                text += QString(3980 + int(random() % 40), u'z'); // about the unterminated block's 4,000
            QList<Redactor::Span> expected;
            for (auto it = rule.regex.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                expected.append({m.capturedStart(), m.capturedLength()});
            }
            QList<Redactor::Span> found;
            qsizetype from = 0;
            while (const auto span = rule.scan(text, from)) {
                found.append(*span);
                from = span->start + span->length;
            }
            ASSERT_EQ(found, expected) << text.left(200).toStdString();
        }
    }
}

TEST(RedactorTest, LuhnCheck)
{
    const struct {
        const char* digits;
        bool passes;
    } table[] = {
        {"4111111111111111", true},
        {"4111111111111112", false},
        {"378282246310005", true},
        {"6011111111111117", true},
        {"0", true},
        {"18", true},
        {"4111a11111111111", false}, // a character without a numeric value
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.digits);
        EXPECT_EQ(Redactor::passesLuhn(QString::fromLatin1(row.digits)), row.passes);
    }
    // Digits of other scripts have numeric values too (Arabic-Indic 4111…1111).
    QString arabic;
    for (QChar c : QStringLiteral("4111111111111111"))
        arabic.append(QChar(0x0660 + c.digitValue()));
    EXPECT_TRUE(Redactor::isCardNumber(arabic));
    EXPECT_FALSE(Redactor::isCardNumber(QStringLiteral("4111 1111 1111")));
}

} // namespace
} // namespace tavrik
