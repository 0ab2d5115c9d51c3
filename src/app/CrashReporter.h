#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace tavrik {

class AppSettings;
class Clock;
class HttpPost;

// Offers the report of the last crash, once, at the next launch.
//
// The process's crash writer (platform/crash) leaves a report in the crash
// folder when it dies. About four seconds after the next launch the delegate
// calls checkForCrash(): it looks for reports of this application modified
// after "crashReportsCheckedAt", takes the newest, moves the marker to it at
// once (so neither it nor any older one is offered again, whatever the answer)
// and asks the user, showing the Summary: versions, the signal, its reason and
// the names of the running functions, with every path under the home folder
// withheld. Only on "Send report" does the summary, and nothing else, go to
// the crashReportEndpoint setting; with no endpoint set nothing is offered.
//
// The very first check only sets the marker, so an older report is never
// offered. Main thread only; the upload runs on the global thread pool and
// touches nothing but its summary and the log.
class CrashReporter {
public:
    struct Summary {
        QString version;
        QString build;
        QString os;
        QString exception;
        QString signal;
        QString reason;
        QStringList frames;
        QString crashedAt;

        bool operator==(const Summary&) const = default;

        // The upload's body: the keys in the order above, compact, "/" as "\/".
        QByteArray toJson() const;
        // What the user reads: pretty, sorted keys, slashes as they are.
        QByteArray toDisplayJson() const;
        static std::optional<Summary> fromJson(const QByteArray& json);
    };

    struct Report {
        QString path;
        Summary summary;
        QDateTime modified;
    };

    // What the user is asked; `details` is the summary as toDisplayJson() shows it.
    struct Offer {
        Summary summary;
        QString details;
    };

    static constexpr const char* kMessageText = "Tavrik quit unexpectedly last time";
    static constexpr const char* kInformativeText =
        "Sending the crash report helps fix it. It holds the app and Linux versions and the names of the functions "
        "that were running, nothing you saw, heard or typed. You can read it below.";
    static constexpr const char* kSendButton = "Send report";
    static constexpr const char* kDontSendButton = "Don't send";
    static constexpr int kMaxFrames = 40;

    // True when the user chose "Send report".
    using Ask = std::function<bool(const Offer& offer)>;
    // Starts the upload of an agreed summary to the endpoint.
    using Upload = std::function<void(const Summary& summary, const QUrl& endpoint)>;

    // `folder` is the crash writer's folder; `homePath` is withheld from
    // summaries. `ask` defaults to a modal dialog, `upload` to send() on the
    // global thread pool with HttpPostCurl.
    CrashReporter(AppSettings& settings, Clock& clock, QString folder, QString homePath, Ask ask = {}, Upload upload = {});

    void checkForCrash();
    // Reports of `bundleID` newer than the marker, newest first. The first
    // call ever stores `now` as the marker and finds nothing.
    std::vector<Report> newReports(const QString& bundleID, const QDateTime& now);

    // A report is a header object on its first line and a body object after it.
    static std::optional<Summary> parse(const QByteArray& text, const QString& bundleID, const QString& homePath);
    static QString frameLine(const nlohmann::json& frame, const nlohmann::json& usedImages, const QString& homePath);
    // The endpoint when it is one a report may go to: https, or http to a
    // loopback address (a local collector).
    static std::optional<QUrl> endpoint(const QString& setting);
    // True only when the endpoint answered 200; a redirect is not followed.
    static bool send(const Summary& summary, const QUrl& endpoint, HttpPost& http);

private:
    AppSettings& m_settings;
    Clock& m_clock;
    QString m_folder;
    QString m_homePath;
    Ask m_ask;
    Upload m_upload;
};

} // namespace tavrik
