#include "meetings/MeetingTemplate.h"

namespace tavrik {

QString rawValue(MeetingTemplate meetingTemplate)
{
    switch (meetingTemplate) {
    case MeetingTemplate::general:
        return QStringLiteral("general");
    case MeetingTemplate::oneOnOne:
        return QStringLiteral("oneOnOne");
    case MeetingTemplate::sales:
        return QStringLiteral("sales");
    case MeetingTemplate::standup:
        return QStringLiteral("standup");
    case MeetingTemplate::interview:
        return QStringLiteral("interview");
    case MeetingTemplate::lecture:
        return QStringLiteral("lecture");
    }
    return QStringLiteral("general");
}

std::optional<MeetingTemplate> parseMeetingTemplate(QStringView raw)
{
    for (const MeetingTemplate candidate : kAllMeetingTemplates) {
        if (raw == rawValue(candidate))
            return candidate;
    }
    return std::nullopt;
}

MeetingTemplate meetingTemplateFromRaw(const std::optional<QString>& raw)
{
    if (!raw)
        return MeetingTemplate::general;
    return parseMeetingTemplate(*raw).value_or(MeetingTemplate::general);
}

QString meetingTemplateTitle(MeetingTemplate meetingTemplate)
{
    switch (meetingTemplate) {
    case MeetingTemplate::general:
        return QStringLiteral("General");
    case MeetingTemplate::oneOnOne:
        return QStringLiteral("One-on-one");
    case MeetingTemplate::sales:
        return QStringLiteral("Sales call");
    case MeetingTemplate::standup:
        return QStringLiteral("Standup");
    case MeetingTemplate::interview:
        return QStringLiteral("Interview");
    case MeetingTemplate::lecture:
        return QStringLiteral("Lecture or talk");
    }
    return QStringLiteral("General");
}

QString meetingTemplateDescription(MeetingTemplate meetingTemplate)
{
    switch (meetingTemplate) {
    case MeetingTemplate::general:
        return QStringLiteral("What was discussed, decided and who does what.");
    case MeetingTemplate::oneOnOne:
        return QStringLiteral("Feedback, concerns, growth and follow-ups.");
    case MeetingTemplate::sales:
        return QStringLiteral("Budget, authority, need, timeline, objections, next steps.");
    case MeetingTemplate::standup:
        return QStringLiteral("Per person: done, next, blocked.");
    case MeetingTemplate::interview:
        return QStringLiteral("The candidate's experience, strengths and concerns.");
    case MeetingTemplate::lecture:
        return QStringLiteral("Key ideas, definitions and examples, in order.");
    }
    return {};
}

} // namespace tavrik
