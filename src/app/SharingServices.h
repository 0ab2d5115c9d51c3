#pragma once

#include "app/AppPart.h"

#include <QObject>

#include <memory>

namespace tavrik {

struct AppEnvironment;
class ShareService;

// The sharing service as the application runs it: one ShareService (and its
// account) for the process, pointed at the site and upload host of the
// settings and trusting the environment's CA file. With no site set it sends
// nothing, and the panel and the Library card say so. Main thread.
class SharingServices final : public QObject, public AppPart {
    Q_OBJECT
public:
    SharingServices(AppEnvironment& environment, AppSettings& settings, QObject* parent = nullptr);
    ~SharingServices() override;

    ShareService& service() const { return *m_service; }

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

private:
    AppEnvironment& m_environment;
    std::unique_ptr<ShareService> m_service;
};

} // namespace tavrik
