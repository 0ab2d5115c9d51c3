#include "meetings/MeetingTemplate.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace tavrik {
namespace {

TEST(MeetingTemplateTest, OnlyTheExactRawValuesAreTemplates)
{
    const std::vector<std::pair<const char*, std::optional<MeetingTemplate>>> cases = {
        {"general", MeetingTemplate::general},
        {"oneOnOne", MeetingTemplate::oneOnOne},
        {"sales", MeetingTemplate::sales},
        {"standup", MeetingTemplate::standup},
        {"interview", MeetingTemplate::interview},
        {"lecture", MeetingTemplate::lecture},
        {"General", std::nullopt},
        {"one-on-one", std::nullopt},
        {"oneonone", std::nullopt},
        {"One-on-one", std::nullopt}, // a title is not a raw value
        {" sales", std::nullopt},
        {"lecture\n", std::nullopt},
        {"retro", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [raw, expected] : cases) {
        SCOPED_TRACE(raw);
        const QString text = QString::fromUtf8(raw);
        EXPECT_EQ(parseMeetingTemplate(text), expected);
        EXPECT_EQ(meetingTemplateFromRaw(text), expected.value_or(MeetingTemplate::general));
    }
    EXPECT_EQ(meetingTemplateFromRaw(std::nullopt), MeetingTemplate::general);
}

TEST(MeetingTemplateTest, PickersListEveryKindInOrderAndEachReadsBack)
{
    QStringList titles;
    for (const MeetingTemplate kind : kAllMeetingTemplates) {
        titles << meetingTemplateTitle(kind);
        EXPECT_EQ(parseMeetingTemplate(rawValue(kind)), kind);
    }
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("General"), QStringLiteral("One-on-one"), QStringLiteral("Sales call"), QStringLiteral("Standup"),
                           QStringLiteral("Interview"), QStringLiteral("Lecture or talk")}));
    EXPECT_EQ(meetingTemplateTitle(meetingTemplateFromRaw(std::nullopt)), QStringLiteral("General"));
}

} // namespace
} // namespace tavrik
