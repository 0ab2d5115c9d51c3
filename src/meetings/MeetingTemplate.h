#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace tavrik {

// The kind of a meeting, which only chooses how its summary is written. The
// raw value is what is stored: the meeting row's `template`, the
// "meetingTemplate" setting, a phone recording's package.
enum class MeetingTemplate { general, oneOnOne, sales, standup, interview, lecture };

// Every kind, in the order each picker lists them.
inline constexpr std::array<MeetingTemplate, 6> kAllMeetingTemplates{
    MeetingTemplate::general, MeetingTemplate::oneOnOne,  MeetingTemplate::sales,
    MeetingTemplate::standup, MeetingTemplate::interview, MeetingTemplate::lecture,
};

// The case name: "general", "oneOnOne", "sales", "standup", "interview", "lecture".
QString rawValue(MeetingTemplate meetingTemplate);
// Exact match, letter case included; nothing for any other text.
std::optional<MeetingTemplate> parseMeetingTemplate(QStringView raw);
// How every reader takes a stored value: `general` when absent or unknown.
MeetingTemplate meetingTemplateFromRaw(const std::optional<QString>& raw);
// The name the user sees ("One-on-one", "Sales call", ...).
QString meetingTemplateTitle(MeetingTemplate meetingTemplate);
// One line on what its summary covers ("Per person: done, next, blocked.").
QString meetingTemplateDescription(MeetingTemplate meetingTemplate);

} // namespace tavrik
