#include "app/SharingServices.h"

#include "app/AppEnvironment.h"
#include "app/AppVersion.h"
#include "platform/session/ComputerName.h"
#include "sharing/ShareService.h"

namespace tavrik {

namespace {

ShareClient::Config configFor(const AppSettings& settings, const AppEnvironment& environment)
{
    ShareClient::Config config;
    config.siteBase = ShareClient::siteOrigin(settings.shareSiteBase()).value_or(QUrl());
    config.uploadHost = settings.shareUploadHost().trimmed().toLower();
    config.appVersion = appVersion();
    config.caFile = environment.caFile;
    return config;
}

} // namespace

SharingServices::SharingServices(AppEnvironment& environment, AppSettings& settings, QObject* parent)
    : QObject(parent)
    , m_environment(environment)
{
    ShareService::Services services;
    services.secrets = environment.secrets;
    services.store = &settings.store();
    services.clock = environment.clock;
    services.urlOpener = environment.urlOpener;
    services.deviceName = [] { return computerName(); };
    m_service = std::make_unique<ShareService>(configFor(settings, environment), std::move(services));
}

SharingServices::~SharingServices() = default;

bool SharingServices::observes(AppSettings::Key key) const
{
    return key == AppSettings::Key::shareSiteBase || key == AppSettings::Key::shareUploadHost;
}

void SharingServices::applySettings(const AppSettings& settings)
{
    m_service->configure(configFor(settings, m_environment));
}

} // namespace tavrik
