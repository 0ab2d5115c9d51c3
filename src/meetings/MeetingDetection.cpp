#include "meetings/MeetingDetection.h"

#include "platform/identity/AppIdentity.h"

#include <QUrl>

namespace tavrik::MeetingDetection {

namespace {

using std::chrono::milliseconds;

milliseconds elapsed(const QDateTime& from, const QDateTime& to)
{
    return milliseconds(from.msecsTo(to));
}

// The lower-cased host of an address written with or without a scheme;
// nullopt when it does not parse or has no host.
std::optional<QString> hostOf(const QString& address)
{
    const QUrl url(address.contains(u"://") ? address : QStringLiteral("https://") + address);
    if (!url.isValid())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

QString displayName(const Signals& snapshot, const QString& id)
{
    return snapshot.micUserNames.value(id, id);
}

// A browser capturing audio counts as a call whatever it shows; the page in
// front only gives the call a better name.
QString browserCallName(const Signals& snapshot, const QString& browser)
{
    if (snapshot.bundleID == browser && snapshot.url) {
        if (const auto host = hostOf(*snapshot.url)) {
            if (host->endsWith(u"meet.google.com"))
                return QStringLiteral("Google Meet");
            if (host->endsWith(u"zoom.us"))
                return QStringLiteral("Zoom");
            if (host->contains(u"teams."))
                return QStringLiteral("Microsoft Teams");
        }
    }
    return displayName(snapshot, browser);
}

} // namespace

const QSet<QString>& meetingApps()
{
    return AppIdentity::meetingApps();
}

const QStringList& meetingHosts()
{
    static const QStringList hosts = {
        QStringLiteral("meet.google.com"), QStringLiteral("zoom.us"),     QStringLiteral("teams.microsoft.com"),
        QStringLiteral("teams.live.com"),  QStringLiteral("whereby.com"), QStringLiteral("gather.town"),
        QStringLiteral("webex.com"),       QStringLiteral("meet.jit.si"), QStringLiteral("discord.com"),
        QStringLiteral("app.slack.com"),
    };
    return hosts;
}

const QStringList& meetingTitleWords()
{
    static const QStringList words = {
        QStringLiteral("zoom meeting"),      QStringLiteral("zoom workplace"), QStringLiteral("microsoft teams"),
        QStringLiteral("| microsoft teams"), QStringLiteral("whereby"),        QStringLiteral("jitsi meet"),
        QStringLiteral("webex meeting"),
    };
    return words;
}

bool isBrowser(const QString& bundleID)
{
    return AppIdentity::browsers().contains(bundleID);
}

StepResult step(const State& state, const Signals& snapshot, const QDateTime& now)
{
    State s = state;
    if (snapshot.recording) {
        s.candidateSince.reset();
        s.suggestion.reset();
        return {s, false};
    }

    const std::optional<QString> name = meetingAppName(snapshot);
    if (name) {
        s.lastSeenAt = now;
        if (!s.candidateSince)
            s.candidateSince = now;
    } else {
        s.candidateSince.reset();
    }

    if (s.suggestion && s.lastSeenAt && elapsed(*s.lastSeenAt, now) > kSuggestionOutlivesCall)
        s.suggestion.reset();
    if (s.suggestion)
        return {s, false};
    if (!s.candidateSince || elapsed(*s.candidateSince, now) < kCallRunBeforePrompt)
        return {s, false};
    if (s.lastPromptAt && elapsed(*s.lastPromptAt, now) < kPromptInterval)
        return {s, false};

    s.suggestion = Suggestion{*name, now};
    s.lastPromptAt = now;
    return {s, true};
}

std::optional<QString> meetingAppName(const Signals& snapshot)
{
    if (snapshot.micUsers) {
        const QStringList& users = *snapshot.micUsers;
        for (const QString& id : users) {
            if (meetingApps().contains(id))
                return displayName(snapshot, id);
        }
        for (const QString& id : users) {
            if (isBrowser(id))
                return browserCallName(snapshot, id);
        }
        return std::nullopt;
    }

    if (!snapshot.microphoneInUse)
        return std::nullopt;
    const bool browserCall = snapshot.bundleID && isBrowser(*snapshot.bundleID) && isMeetingTitle(snapshot.title);
    if (browserCall || isMeetingAppOrSite(snapshot.bundleID, snapshot.url))
        return snapshot.appName.value_or(QStringLiteral("a meeting app"));
    return std::nullopt;
}

bool isMeetingAppOrSite(const std::optional<QString>& bundleID, const std::optional<QString>& url)
{
    if (!bundleID)
        return false;
    if (meetingApps().contains(*bundleID))
        return true;
    if (!url)
        return false;
    const auto host = hostOf(*url);
    if (!host)
        return false;
    for (const QString& entry : meetingHosts()) {
        if (*host == entry || host->endsWith(u'.' + entry))
            return true;
    }
    return false;
}

bool isMeetingTitle(const QString& title)
{
    const QString t = title.toLower();
    if (t.startsWith(u"meet - ") || t.startsWith(QStringLiteral("meet \u2013 ")) || t.contains(u"google meet"))
        return true;
    for (const QString& word : meetingTitleWords()) {
        if (t.contains(word))
            return true;
    }
    return false;
}

std::optional<QString> knownBundleID(const QString& id)
{
    std::optional<QString> best;
    const auto consider = [&](const QString& known) {
        if ((id == known || id.startsWith(known + u'.')) && (!best || known.size() > best->size()))
            best = known;
    };
    for (const QString& known : meetingApps())
        consider(known);
    for (auto it = AppIdentity::browsers().cbegin(); it != AppIdentity::browsers().cend(); ++it)
        consider(it.key());
    return best;
}

std::optional<QStringList> microphoneProcesses(const MicrophoneProbe::Reading& reading)
{
    const std::optional<QStringList>& processes = reading.processes;
    if (!processes)
        return std::nullopt;
    QStringList result;
    for (const QString& id : *processes) {
        if (id == AppIdentity::ownAppID())
            continue;
        const std::optional<QString> known = knownBundleID(id);
        if (known && !result.contains(*known))
            result << *known;
    }
    return result;
}

bool microphoneInUse(const MicrophoneProbe::Reading& reading)
{
    return reading.defaultInputInUse || reading.anyInputInUse;
}

} // namespace tavrik::MeetingDetection
