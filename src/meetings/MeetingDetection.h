#pragma once

#include "platform/audio/MicrophoneProbe.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tavrik {

// The rules that tell a call is going on and when to ask the user whether to
// record it. Pure and usable from any thread; MeetingDetector applies them on
// the main thread about once a second.
//
// A call is named from the processes that capture audio when the sound server
// can list them (a meeting app first, else a browser, named after the page in
// front when it is a known meeting site); otherwise from the front app while
// any input runs: a meeting app, a meeting site, or a browser whose window
// title reads like a call.
namespace MeetingDetection {

// A call must be seen on every step this long before the user is asked.
inline constexpr std::chrono::seconds kCallRunBeforePrompt{15};
// At most one question per this long, counted from the last question or answer.
inline constexpr std::chrono::seconds kPromptInterval{900};
// A suggestion stands this long after the call was last seen.
inline constexpr std::chrono::seconds kSuggestionOutlivesCall{60};

// One snapshot of what the application sees.
struct Signals {
    std::optional<QString> bundleID; // front app's id
    std::optional<QString> appName; // front app's display name
    std::optional<QString> url; // front window's address: browser in front and input running only
    QString title; // front window's title, same condition
    bool microphoneInUse = false;
    bool recording = false; // a meeting recording runs or starts (ambient audio does not count)
    // Known ids (knownBundleID) of the processes capturing audio, process
    // order, no repeats; absent when the system cannot tell and while recording.
    std::optional<QStringList> micUsers;
    QHash<QString, QString> micUserNames; // display names of micUsers entries that have one

    bool operator==(const Signals&) const = default;
};

struct Suggestion {
    QString appName;
    QDateTime since;

    bool operator==(const Suggestion&) const = default;
};

struct State {
    std::optional<QDateTime> candidateSince; // start of the unbroken run of steps that saw a call
    std::optional<QDateTime> lastPromptAt; // last question or answer
    std::optional<QDateTime> lastSeenAt; // a call was last seen
    std::optional<Suggestion> suggestion;

    bool operator==(const State&) const = default;
};

struct StepResult {
    State state;
    bool prompt = false;
};

// The tables: apps as Linux ids (AppIdentity), hosts of meeting sites in
// order, lower-case call words of window titles.
const QSet<QString>& meetingApps();
const QStringList& meetingHosts();
const QStringList& meetingTitleWords();
bool isBrowser(const QString& bundleID);

StepResult step(const State& state, const Signals& snapshot, const QDateTime& now);

// The name of the call in progress, or nullopt when there is none.
std::optional<QString> meetingAppName(const Signals& snapshot);
bool isMeetingAppOrSite(const std::optional<QString>& bundleID, const std::optional<QString>& url);
bool isMeetingTitle(const QString& title);
// The meeting app or browser whose id is `id` or that `id` extends after a
// dot (a helper process), the longest such; nullopt for any other.
std::optional<QString> knownBundleID(const QString& id);

// The probes, mapped to known ids: this application's own capture left out,
// repeats dropped. Off the main thread.
std::optional<QStringList> microphoneProcesses(const MicrophoneProbe::Reading& reading);
// The default input runs, or failing that any input.
bool microphoneInUse(const MicrophoneProbe::Reading& reading);

} // namespace MeetingDetection

} // namespace tavrik
