// The result window's and the page's small texts: the length, the proposed
// file name of a copy and the delete confirmation.
#include "ui/recorder/RecordingText.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

TEST(RecordingTextTest, DurationsRoundHalvesAwayFromZeroWithoutAnHourField)
{
    struct Case {
        double seconds;
        const char* text;
    } const cases[] = {
        {0, "0:00"},     {0.49, "0:00"},         {0.5, "0:01"},
        {59.5, "1:00"},  {75.4, "1:15"},         {3600, "60:00"},
        {3725, "62:05"}, {std::nan(""), "0:00"}, {std::numeric_limits<double>::infinity(), "0:00"},
        {1e300, "0:00"}, {-5, "0:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(recordingDurationText(c.seconds), QLatin1String(c.text));
    }
}

TEST(RecordingTextTest, ACopyIsProposedUnderItsTitleWithoutSlashes)
{
    EXPECT_EQ(recordingCopyName(u"a/b"_s), u"a-b.mp4"_s);
    EXPECT_EQ(recordingCopyName(u""_s), u"Tavrik recording.mp4"_s);
    EXPECT_EQ(recordingCopyName(u" Demo "_s), u" Demo .mp4"_s) << "the title as typed";
}

TEST(RecordingTextTest, TheDeleteMessageNamesTheLibraryOnlyForAnUpload)
{
    EXPECT_EQ(recordingDeleteMessage(false, u"library.example.com"_s), u"The video is removed from this computer."_s);
    EXPECT_EQ(recordingDeleteMessage(true, u"library.example.com"_s),
              u"The video is removed from this computer and from your library.example.com library."_s);
    // No sharing site set: no empty name in the sentence.
    EXPECT_EQ(recordingDeleteMessage(true, QString()), u"The video is removed from this computer and from your library."_s);
}

TEST(RecordingTextTest, FileSizesAreSIAndAMissingFileIsEmpty)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTemporaryDir folder;
    QFile file(folder.filePath(u"movie.mp4"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2'345'000, 'm'));
    file.close();
    EXPECT_EQ(fileSizeText(file.fileName()), u"2.3 MB"_s);
    EXPECT_EQ(fileSizeText(folder.filePath(u"gone.mp4"_s)), u"Zero KB"_s);
}

} // namespace
} // namespace tavrik
