#include "app/PhoneServices.h"

#include "app/AppEnvironment.h"
#include "app/AppVersion.h"
#include "app/Notifier.h"
#include "meetings/import/MeetingImporter.h"
#include "phone/PhoneInbox.h"
#include "phone/PhoneSync.h"
#include "platform/mdns/ServiceAdvertiser.h"

#include <QFileInfo>

namespace tavrik {

PhoneServices::PhoneServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    AppSettings* settings = &m_parts.settings;

    PhoneSync::Services sync;
    sync.store = &settings->store();
    sync.syncEnabled = [settings] { return settings->phoneSync(); };
    sync.setSyncEnabled = [settings](bool on) { settings->setPhoneSync(on); };
    sync.secrets = m_parts.environment.secrets;
    sync.clock = m_parts.environment.clock;
    sync.makeAdvertiser = m_parts.environment.makeServiceAdvertiser;
    sync.appVersion = appVersion();
    m_sync = std::make_unique<PhoneSync>(std::move(sync));

    PhoneInbox::Services inbox;
    inbox.clock = m_parts.environment.clock;
    inbox.folder = m_parts.environment.phoneInboxFolder;
    // A run outlives the status it shows (a refused second file replaces
    // it), so both say whether the importer is free.
    inbox.importerBusy = [] {
        const MeetingImporter& importer = MeetingImporter::shared();
        return importer.isRunning() || importer.status().isImporting();
    };
    inbox.importRecording = [](const QString& path) { MeetingImporter::shared().importRecording(path); };
    inbox.offer = [](const PhoneInbox::Offer& offer) {
        Notifier::postShared(offer.title, offer.body, offer.identifier, QString(Notifier::kPhoneInboxCategory));
    };
    m_inbox = std::make_unique<PhoneInbox>(std::move(inbox));
}

PhoneServices::~PhoneServices() = default;

void PhoneServices::start(std::shared_ptr<Database> database, std::optional<SegmentCipher> cipher, const QString& meetingsFolder)
{
    if (m_stopped)
        return;
    applyInbox(m_parts.settings);
    // A store opened afresh gets a server of its own.
    m_sync->stopServer();
    m_sync->setDatabase(std::move(database));
    m_sync->setCipher(std::move(cipher));
    m_sync->setMeetingsFolder(meetingsFolder);
    m_sync->start();
}

void PhoneServices::stop()
{
    m_stopped = true;
    m_inbox->stop();
    m_sync->stopServer();
}

void PhoneServices::answer(const NotificationResponse& response)
{
    // Only the "Import" button imports; "Not now" and a click on the notice
    // let the recording be.
    if (response.action == Notifier::kPhoneInboxImportAction)
        m_inbox->accept(response.identifier);
    else
        m_inbox->decline(response.identifier);
}

bool PhoneServices::observes(AppSettings::Key key) const
{
    return key == AppSettings::Key::phoneSync || key == AppSettings::Key::importFromPhone;
}

void PhoneServices::applySettings(const AppSettings& settings)
{
    if (m_stopped)
        return;
    applyInbox(settings);
    m_sync->start();
}

QString PhoneServices::inboxProblem()
{
    const QString folder = m_inbox->folder();
    // A missing folder is the usual reason; it is watched once it is made.
    const QString missing = QStringLiteral("There is no Downloads folder (%1), so there is nothing to watch. Make the folder and "
                                           "Tavrik starts watching it.")
                                .arg(folder);
    if (!m_stopped && m_parts.settings.importFromPhone() && m_parts.database && m_parts.database()) {
        applyInbox(m_parts.settings);
        if (m_inbox->isWatching())
            return {};
        if (!QFileInfo(folder).isDir())
            return missing;
        return QStringLiteral("Tavrik cannot watch your Downloads folder (%1): it could not be opened for watching. Check that it is "
                              "yours and readable, then open this page again.")
            .arg(folder);
    }
    if (!QFileInfo(folder).isDir())
        return missing;
    return {};
}

void PhoneServices::applyInbox(const AppSettings& settings)
{
    std::shared_ptr<Database> database = m_parts.database ? m_parts.database() : nullptr;
    if (settings.importFromPhone() && database)
        m_inbox->start(std::move(database));
    else
        m_inbox->stop();
}

} // namespace tavrik
