#include "common/ByteCountText.h"

#include <gtest/gtest.h>

using namespace tavrik;

namespace {

TEST(ByteCountTextTest, SizesReadAsFileManagersWriteThem)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {-1, "Zero KB"},
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1500, "2 KB"},
        {999'600, "1 MB"}, // not "1000 KB"
        {333'590'944, "333.6 MB"},
        {574'041'195, "574 MB"}, // the speech model: one form on the welcome and in Settings
        {999'960'000, "1 GB"},
        {1'107'409'472, "1.11 GB"},
        {2'000'000'000, "2 GB"},
        {1'500'000'000'000, "1.5 TB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(byteCountText(c.bytes, english), QString::fromLatin1(c.text));
    }
}

TEST(ByteCountTextTest, DecimalSeparatorFollowsTheLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(byteCountText(333'590'944, german), QStringLiteral("333,6 MB"));
    EXPECT_EQ(byteCountText(2'000'000'000, german), QStringLiteral("2 GB"));
}

} // namespace
