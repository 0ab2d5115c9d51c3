#include "ui/pages/LifeModel.h"

// Placeholder: the Life model is being built.

namespace tavrik {

LifeModel::LifeModel(Services services, QObject* parent) : QObject(parent), m_services(std::move(services)) {}
LifeModel::~LifeModel() = default;
QString LifeModel::tabName(Tab) { return {}; }
std::optional<LifeModel::Tab> LifeModel::tabNamed(const QString&) { return std::nullopt; }
QString LifeModel::tabTitle(Tab) { return {}; }
QDateTime LifeModel::windowStart() const { return {}; }
void LifeModel::setTab(Tab) {}
void LifeModel::setTabName(const QString&) {}
QVariantList LifeModel::tabList() const { return {}; }
QVariantList LifeModel::captureDayList() const { return {}; }
double LifeModel::averageCaptureSeconds() const { return 0; }
QVariantList LifeModel::digestList() const { return {}; }
QVariantList LifeModel::meetingList() const { return {}; }
QVariantList LifeModel::latestAppList() const { return {}; }
QVariantList LifeModel::peopleList() const { return {}; }
QVariantList LifeModel::projectList() const { return {}; }
QVariantList LifeModel::organizationList() const { return {}; }
void LifeModel::setRulesDraft(const QString&) {}
bool LifeModel::rulesEdited() const { return false; }
void LifeModel::load() {}
void LifeModel::writeDigest(const QDateTime&) {}
void LifeModel::loadPeople() {}
void LifeModel::saveRules() {}

} // namespace tavrik
