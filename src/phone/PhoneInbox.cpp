#include "phone/PhoneInbox.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "meetings/import/MeetingImporter.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <charconv>
#include <utility>

namespace tavrik {

PhoneInbox::PhoneInbox(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (!m_services.watchFolder)
        m_services.watchFolder = makeInotifyFolderWatch;
    if (!m_services.readPackage)
        m_services.readPackage = [](const QString& path) { return MeetingImporter::readPackage(path); };
}

PhoneInbox::~PhoneInbox() = default;

QString PhoneInbox::folder() const
{
    return m_services.folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : m_services.folder;
}

void PhoneInbox::start(std::shared_ptr<Database> database)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_database = std::move(database);
    if (m_watch)
        return;
    m_watch = m_services.watchFolder(folder(), [this] { scheduleScan(kChangeDelay); });
    if (!m_watch) {
        if (!std::exchange(m_watchFailureLogged, true))
            qCWarning(lcApp, "iPhone inbox: %s", QFileInfo(folder()).isDir() ? "Downloads could not be watched" : "there is no Downloads folder to watch");
        return;
    }
    m_watchFailureLogged = false;
    scheduleScan(kStartDelay);
}

void PhoneInbox::stop()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_watch.reset();
    ++m_generation;
    m_scanTimer.cancel();
    m_stepTimer.cancel();
    m_candidates.clear();
    // Switched off: nothing offered is imported any more, and those files
    // count as not yet looked at.
    for (const Pending& pending : std::as_const(m_offers))
        m_seen.remove(pending.key);
    for (const Pending& pending : std::as_const(m_accepted))
        m_seen.remove(pending.key);
    m_offers.clear();
    m_accepted.clear();
    m_pollTimer.cancel();
    m_polling = false;
}

void PhoneInbox::accept(const QString& identifier)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const auto offer = m_offers.constFind(identifier);
    if (offer == m_offers.cend())
        return;
    m_accepted.append(*offer);
    m_offers.erase(offer);
    handOver();
}

void PhoneInbox::decline(const QString& identifier)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_offers.remove(identifier);
}

std::optional<PhoneInbox::Candidate> PhoneInbox::candidate(const QFileInfo& entry, const QDateTime& cutoff)
{
    const QString extension = entry.suffix().toLower();
    if (extension != QLatin1String("tavrik") && extension != QLatin1String("m4a"))
        return std::nullopt;
    const QDateTime modified = entry.lastModified().toUTC();
    if (!modified.isValid() || modified <= cutoff)
        return std::nullopt;
    const std::int64_t size = entry.size();
    if (size < 1)
        return std::nullopt;
    const QString path = entry.absoluteFilePath();
    return Candidate{path, modified, size, key(path, size, modified)};
}

QString PhoneInbox::key(const QString& path, std::int64_t size, const QDateTime& modified)
{
    const double seconds = double(modified.toMSecsSinceEpoch()) / 1000.0;
    char digits[64];
    // Fixed notation: the shortest form alone would write 1.7e+09.
    const std::to_chars_result written = std::to_chars(std::begin(digits), std::end(digits), seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(digits, written.ptr - digits);
    if (!text.contains(QLatin1Char('.')))
        text += QLatin1String(".0");
    return path + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + text;
}

void PhoneInbox::scheduleScan(Clock::Duration delay)
{
    const int generation = ++m_generation;
    m_stepTimer.cancel();
    m_scanTimer = clock().schedule(delay, [this, generation] { scan(generation); });
}

void PhoneInbox::scan(int generation)
{
    if (generation != m_generation || !m_database)
        return;
    const QFileInfoList entries =
        QDir(folder()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Readable, QDir::NoSort);
    const QDateTime cutoff = clock().now().addSecs(-kAgeLimitSeconds);
    m_candidates.clear();
    for (const QFileInfo& entry : entries) {
        std::optional<Candidate> found = candidate(entry, cutoff);
        if (found && !m_seen.contains(found->key))
            m_candidates.append(std::move(*found));
    }
    std::stable_sort(m_candidates.begin(), m_candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified < b.modified; });
    nextCandidate(generation);
}

void PhoneInbox::nextCandidate(int generation)
{
    if (generation != m_generation || m_candidates.isEmpty())
        return;
    m_stepTimer = clock().schedule(kSettleWait, [this, generation] { settled(generation); });
}

void PhoneInbox::settled(int generation)
{
    if (generation != m_generation || m_candidates.isEmpty())
        return;
    const Candidate candidate = m_candidates.takeFirst();
    const QFileInfo now(candidate.path);
    if (!now.exists() || now.size() != candidate.size) {
        // Still being written (or gone): the next scan lists the folder afresh.
        m_candidates.clear();
        scheduleScan(kUnsettledDelay);
        return;
    }
    m_seen.insert(candidate.key);
    QPointer<PhoneInbox> self(this);
    runInBackground(m_services.runner, [self, read = m_services.readPackage, generation, candidate] {
        std::optional<MeetingPackage> package = read(candidate.path);
        runOnMain(self, [self, generation, candidate, package = std::move(package)] { self->packageRead(generation, candidate, package); });
    });
}

void PhoneInbox::packageRead(int generation, const Candidate& candidate, const std::optional<MeetingPackage>& package)
{
    if (!m_watch) {
        m_seen.remove(candidate.key);
        return;
    }
    if (package && !alreadyStored(package->startedAt) && m_services.offer) {
        Offer offer;
        offer.identifier = QLatin1String(kCategory) + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        offer.title = QString::fromUtf8(kOfferTitle);
        const QString fileName = QFileInfo(candidate.path).fileName();
        const QString title = package->title.value_or(QString()).trimmed();
        offer.body = title.isEmpty() ? fileName : title + QLatin1Char('\n') + fileName;
        m_offers.insert(offer.identifier, Pending{candidate.path, package->startedAt, candidate.key});
        m_services.offer(offer);
    }
    nextCandidate(generation);
}

void PhoneInbox::handOver()
{
    if (m_polling)
        return;
    while (!m_accepted.isEmpty()) {
        if (m_services.importerBusy && m_services.importerBusy()) {
            m_polling = true;
            m_pollTimer = clock().schedule(kImporterPoll, [this] {
                m_polling = false;
                handOver();
            });
            return;
        }
        const Pending next = m_accepted.takeFirst();
        // Looked up again: the same recording may have been imported since
        // it was offered.
        if (alreadyStored(next.startedAt))
            continue;
        qCInfo(lcApp, "iPhone inbox: importing a recording");
        if (m_services.importRecording)
            m_services.importRecording(next.path);
    }
}

bool PhoneInbox::alreadyStored(const QDateTime& startedAt) const
{
    if (!m_database)
        return false;
    // A failed lookup hands the recording on: the importer makes the same
    // test itself.
    try {
        return m_database->meetings().meetingID(startedAt).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

Clock& PhoneInbox::clock() const
{
    return m_services.clock ? *m_services.clock : Clock::system();
}

} // namespace tavrik
