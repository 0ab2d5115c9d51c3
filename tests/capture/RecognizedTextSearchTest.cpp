// What recognition reads from a window is only as good as what a search
// finds in it afterwards: each identifier picture is read as capture reads a
// front window, stored as a capture the way capture stores it, and every
// identifier shown is then searched for exactly as a person would type it.

#include "capture/OCRTextReader.h"
#include "capture/Redactor.h"
#include "common/Text.h"
#include "database/DatabaseFixture.h"

#include "platform/ocr/TextRecognizerTesseract.h"
#include "support/WindowPictures.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace tavrik {
namespace {

// Share of the identifier pictures' identifiers found by the typed search. 132
// of 136 were found where 125 were read exactly: a comma read for a full stop,
// a capital for a small letter, "OO" for "00" or "l" for "i" still match. The
// four misses are misreadings no search form covers (a zero read as "Ü" or
// "9", "c" as "e", "q" as "g").
constexpr double kIdentifiersFoundPercent = 96;

// The recognised line that shares the most tokens with the line shown: where
// the identifier should have been read.
QString readNear(const QString& shownLine, const QString& text)
{
    const QStringList shown = shownLine.split(u' ', Qt::SkipEmptyParts);
    QString best;
    qsizetype bestShared = -1;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList tokens = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        const auto shared = std::count_if(tokens.begin(), tokens.end(), [&](const QString& token) { return shown.contains(token); });
        if (shared > bestShared) {
            bestShared = shared;
            best = line;
        }
    }
    return best;
}

class RecognizedTextSearchTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_engine = TextRecognizerTesseract::shared();
        if (!m_engine)
            GTEST_SKIP() << "Tesseract language data is missing (Debian packages tesseract-ocr-eng, tesseract-ocr-tur)";
    }

    std::shared_ptr<TextRecognizerTesseract> m_engine;
};

// Every identifier read exactly must be found: a miss there is the search's
// fault. The others are found when the search's misread forms, or the
// index's own cutting at punctuation, meet what recognition read.
TEST_F(RecognizedTextSearchTest, IdentifiersOnWindowsAreFoundAsTyped)
{
    const std::vector<test::SearchPicture> pictures = test::searchPictures();
    ASSERT_FALSE(pictures.empty()) << "the pictures of identifiers could not be read";
    OCRTextReader reader(m_engine);

    struct Stored {
        std::int64_t id;
        QString text; // as read, before capture's clean-up
    };
    std::vector<Stored> stored;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        QImage storage;
        const QString text = reader.recognizeText(OCRTextReader::view(pictures[i].image, storage), std::nullopt, false).text;
        // As capture stores a front window's text: white space collapsed, secrets scrubbed.
        const Redactor::Result cleaned = Redactor::standard().redact(collapseWhitespace(text));
        EXPECT_EQ(cleaned.count, 0) << pictures[i].name.toStdString() << " lost text to redaction";
        stored.push_back({insert(captureAt(at(int(i)), cleaned.text)), text});
    }

    int total = 0;
    int found = 0;
    int exactlyRead = 0;
    QStringList exactButNotFound;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const test::SearchPicture& picture = pictures[i];
        const QStringList missed = test::readExactly(picture, stored[i].text).missed;
        int identifiers = 0;
        int pictureFound = 0;
        int pictureExact = 0;
        QStringList notFound;
        for (const QString& line : picture.lines) {
            for (const QString& token : line.split(u' ', Qt::SkipEmptyParts)) {
                if (!picture.identifiers.contains(token))
                    continue;
                const QList<SearchHit> hits = db().captures().searchCaptures(token, {}, qint64(pictures.size()));
                const bool hit = std::any_of(hits.begin(), hits.end(), [&](const SearchHit& h) { return h.id == stored[i].id; });
                const bool exact = !missed.contains(token);
                ++identifiers;
                pictureFound += hit ? 1 : 0;
                pictureExact += exact ? 1 : 0;
                if (!hit) {
                    notFound << QStringLiteral("  %1 (read: %2)").arg(token, readNear(line, stored[i].text));
                    if (exact)
                        exactButNotFound << token;
                }
            }
        }
        total += identifiers;
        found += pictureFound;
        exactlyRead += pictureExact;
        std::cout << picture.name.toStdString() << ": found " << pictureFound << "/" << identifiers << ", read exactly " << pictureExact
                  << "/" << identifiers << "\n";
        for (const QString& miss : notFound)
            std::cout << miss.toStdString() << "\n";
    }
    ASSERT_GT(total, 0);
    const double foundPercent = 100.0 * found / total;
    std::cout << "identifiers found as typed: " << found << "/" << total << " (" << foundPercent << " %), read exactly: " << exactlyRead
              << "/" << total << " (" << 100.0 * exactlyRead / total << " %)\n";
    EXPECT_TRUE(exactButNotFound.isEmpty()) << "read exactly, yet not found: " << exactButNotFound.join(u' ').toStdString();
    EXPECT_GE(foundPercent, kIdentifiersFoundPercent);
}

} // namespace
} // namespace tavrik
