#include "ui/pages/LifeGatherings.h"

// Placeholder: the gatherings are being built.

namespace tavrik {

int lifeDayIndex(const QDateTime&, const QDateTime&, const Calendar&) { return -1; }
QList<LifePerson> gatherPeople(const QList<MeetingRecord>&, const QDateTime&, Database&, const Calendar&) { return {}; }
QList<LifeTopic> gatherProjects(const QList<ActivityBlockRecord>&, const QDateTime&, const Calendar&) { return {}; }
QList<LifeTopic> gatherOrganizations(const QList<ActivityBlockRecord>&, const QDateTime&, const Calendar&) { return {}; }

} // namespace tavrik
