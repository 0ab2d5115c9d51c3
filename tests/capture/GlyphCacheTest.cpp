#include "capture/GlyphCache.h"
#include "capture/IncrementalReader.h"

#include "common/Clock.h"
#include "platform/ocr/TextRecognizerFake.h"
#include "platform/ocr/TextRecognizerTesseract.h"
#include "support/WindowPictures.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <iostream>

namespace tavrik {
namespace {

TEST(GlyphProbe, Page)
{
    const auto engine = TextRecognizerTesseract::shared();
    const std::vector<test::WindowPicture> pictures = test::windowPictures();
    const auto page = std::find_if(pictures.begin(), pictures.end(),
                                   [](const test::WindowPicture& p) { return p.name == QStringLiteral("terminal-page.png"); });
    const QImage client = page->image.copy(page->client);
    QImage storage;
    const RecognitionImage view = OCRTextReader::view(client, storage);
    const auto lines = engine->recognize(view, client.rect(), RecognitionLevel::fast);
    int fit = 0;
    for (const auto& line : lines) {
        int ns = 0;
        for (QChar c : line.text) ns += !c.isSpace();
        fit += ns == int(line.symbols.size());
        std::cout << ns << " " << line.symbols.size() << " " << line.text.toStdString() << "\n";
        if (&line == &lines.front()) {
            for (const QRect& r : line.symbols) std::cout << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
            std::cout << "\n";
        }
    }
    std::cout << "fit " << fit << " of " << lines.size() << "\n";
    const auto grid = GlyphCache::gridOf(lines);
    ASSERT_TRUE(grid);
    std::cout << "grid " << grid->width << "x" << grid->height << " at " << grid->x << "," << grid->y << "\n";

    ManualClock clock;
    IncrementalReader reader(std::make_shared<OCRTextReader>(engine), clock);
    constexpr int kRow = 19;
    const auto window = [&](int firstRow) { return client.copy(0, firstRow * kRow, client.width(), 24 * kRow + 4); };
    OCRTextReader ocr(engine);
    for (int first : {0, 7, 3, 1, 6, 0}) {
        const QImage picture = window(first);
        QImage st;
        const RecognitionImage v = OCRTextReader::view(picture, st);
        IncrementalReader::Plan plan = reader.plan({1, picture.rect()}, v);
        plan.whole = true; plan.bands = {{0, picture.height()}}; plan.span = {0, picture.width()}; plan.kept.clear();
        const auto reading = reader.read(plan, v);
        const auto plainText = ocr.recognizeText(v, std::nullopt, false).text;
        std::cout << "first " << first << " glyphRows " << reading.glyphRows << " recognised " << reading.recognisedLines << " pixels " << reading.recognisedPixels << " same " << (reading.text.text.simplified() == plainText.simplified()) << " entries " << reader.glyphStats().entries << "\n";
        if (reading.text.text.simplified() != plainText.simplified()) {
            const auto a = reading.text.text.split(u'\n');
            const auto b = plainText.split(u'\n');
            for (const auto& l : a) if (!b.contains(l)) std::cout << "  G: " << l.toStdString() << "\n";
            for (const auto& l : b) if (!a.contains(l)) std::cout << "  R: " << l.toStdString() << "\n";
        }
    }
}

} // namespace
} // namespace tavrik
