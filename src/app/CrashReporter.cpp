#include "app/CrashReporter.h"

#include "app/AppSettings.h"
#include "common/Clock.h"
#include "common/Json.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "common/Text.h"
#include "platform/net/HttpPostCurl.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHostAddress>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrik {

namespace {

using nlohmann::json;

QString textAt(const json& object, const char* key)
{
    if (!object.is_object())
        return QString();
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<QString>() : QString();
}

const json& member(const json& object, const char* key)
{
    static const json null;
    if (!object.is_object())
        return null;
    const auto found = object.find(key);
    return found != object.end() ? *found : null;
}

bool containsHome(const QString& text, const QString& homePath)
{
    // A home of "/" would match every path; such a home withholds nothing.
    return homePath.size() > 1 && (text.contains(homePath + u'/') || text.endsWith(homePath));
}

QString withoutHome(QString text, const QString& homePath)
{
    if (homePath.size() > 1)
        text.replace(homePath, QStringLiteral("~"));
    return text;
}

nlohmann::ordered_json toObject(const CrashReporter::Summary& summary)
{
    nlohmann::ordered_json frames = nlohmann::ordered_json::array();
    for (const QString& frame : summary.frames)
        frames.push_back(frame);
    return {
        {"version", summary.version},     {"build", summary.build},         {"os", summary.os},
        {"exception", summary.exception}, {"signal", summary.signal},       {"reason", summary.reason},
        {"frames", std::move(frames)},    {"crashedAt", summary.crashedAt},
    };
}

// The dialog: the question, the summary in a read-only monospaced box, and
// the two answers, "Send report" the default.
bool askWithDialog(const CrashReporter::Offer& offer)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Tavrik"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* message = new QLabel(QString::fromUtf8(CrashReporter::kMessageText), &dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    auto* informative = new QLabel(QString::fromUtf8(CrashReporter::kInformativeText), &dialog);
    informative->setWordWrap(true);
    layout->addWidget(informative);
    auto* details = new QPlainTextEdit(offer.details, &dialog);
    details->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(10);
    details->setFont(mono);
    details->setFixedSize(420, 160);
    details->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(details);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* send = buttons->addButton(QString::fromUtf8(CrashReporter::kSendButton), QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromUtf8(CrashReporter::kDontSendButton), QDialogButtonBox::RejectRole);
    send->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    return dialog.exec() == QDialog::Accepted;
}

void uploadInBackground(const CrashReporter::Summary& summary, const QUrl& endpoint)
{
    QThreadPool::globalInstance()->start(
        [summary, endpoint] {
            HttpPostCurl http;
            const bool sent = CrashReporter::send(summary, endpoint, http);
            qCInfo(lcApp, "Crash report sent: %d", int(sent));
        },
        // Below the pool's default: a background chore.
        -1);
}

} // namespace

QByteArray CrashReporter::Summary::toJson() const
{
    return QByteArray::fromStdString(Json::tryWrite(toObject(*this), {.escapeSlashes = true}).value_or(std::string()));
}

QByteArray CrashReporter::Summary::toDisplayJson() const
{
    return QByteArray::fromStdString(Json::tryWrite(toObject(*this), {.pretty = true, .sortedKeys = true}).value_or(std::string()));
}

std::optional<CrashReporter::Summary> CrashReporter::Summary::fromJson(const QByteArray& text)
{
    const std::optional<json> object = Json::parse(std::string_view(text.constData(), std::size_t(text.size())));
    if (!object || !object->is_object())
        return std::nullopt;
    static constexpr const char* kTextKeys[] = {"version", "build", "os", "exception", "signal", "reason", "crashedAt"};
    for (const char* key : kTextKeys) {
        if (!member(*object, key).is_string())
            return std::nullopt;
    }
    const json& frames = member(*object, "frames");
    if (!frames.is_array())
        return std::nullopt;
    Summary summary{textAt(*object, "version"),
                    textAt(*object, "build"),
                    textAt(*object, "os"),
                    textAt(*object, "exception"),
                    textAt(*object, "signal"),
                    textAt(*object, "reason"),
                    {},
                    textAt(*object, "crashedAt")};
    for (const json& frame : frames) {
        if (!frame.is_string())
            return std::nullopt;
        summary.frames << frame.get<QString>();
    }
    return summary;
}

CrashReporter::CrashReporter(AppSettings& settings, Clock& clock, QString folder, QString homePath, Ask ask, Upload upload)
    : m_settings(settings)
    , m_clock(clock)
    , m_folder(std::move(folder))
    , m_homePath(QDir::cleanPath(homePath))
    , m_ask(ask ? std::move(ask) : Ask(askWithDialog))
    , m_upload(upload ? std::move(upload) : Upload(uploadInBackground))
{
}

void CrashReporter::checkForCrash()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::vector<Report> reports = newReports(QStringLiteral(TAVRIK_BUNDLE_ID), m_clock.now());
    if (reports.empty())
        return;
    const Report& newest = reports.front();
    // Before the answer: whatever it is, this report is not offered again.
    m_settings.setCrashReportsCheckedAt(newest.modified);
    const std::optional<QUrl> target = endpoint(m_settings.crashReportEndpoint());
    if (!target) {
        qCInfo(lcApp, "A crash report was found; no crash report endpoint is set, so none is offered");
        return;
    }
    const Offer offer{newest.summary, QString::fromUtf8(newest.summary.toDisplayJson())};
    if (m_ask(offer))
        m_upload(offer.summary, *target);
}

std::vector<CrashReporter::Report> CrashReporter::newReports(const QString& bundleID, const QDateTime& now)
{
    const std::optional<QDateTime> checkedAt = m_settings.crashReportsCheckedAt();
    if (!checkedAt) {
        m_settings.setCrashReportsCheckedAt(now);
        return {};
    }
    const QDir folder(m_folder);
    if (!folder.exists())
        return {};
    std::vector<Report> reports;
    const QFileInfoList entries = folder.entryInfoList({QStringLiteral("Tavrik*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != u"crash" || !entry.fileName().startsWith(u"Tavrik"))
            continue;
        const QDateTime modified = entry.lastModified().toUTC();
        if (!modified.isValid() || modified <= *checkedAt)
            continue;
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (std::optional<Summary> summary = parse(file.readAll(), bundleID, m_homePath))
            reports.push_back({entry.filePath(), std::move(*summary), modified});
    }
    std::stable_sort(reports.begin(), reports.end(), [](const Report& a, const Report& b) { return a.modified > b.modified; });
    return reports;
}

std::optional<CrashReporter::Summary> CrashReporter::parse(const QByteArray& text, const QString& bundleID, const QString& homePath)
{
    const qsizetype lineBreak = text.indexOf('\n');
    if (lineBreak < 0)
        return std::nullopt;
    const std::optional<json> header = Json::parse(std::string_view(text.constData(), std::size_t(lineBreak)));
    const std::optional<json> body =
        Json::parse(std::string_view(text.constData() + lineBreak + 1, std::size_t(text.size() - lineBreak - 1)));
    if (!header || !body || !header->is_object() || !body->is_object())
        return std::nullopt;

    const json& headerBundleID = member(*header, "bundleID");
    const bool ours = headerBundleID.is_string() ? headerBundleID.get<QString>() == bundleID
                                                 : !header->contains("bundleID") && textAt(*body, "procName") == u"Tavrik";
    if (!ours)
        return std::nullopt;

    const json& exception = member(*body, "exception");
    const json& termination = member(*body, "termination");
    const json& usedImagesValue = member(*body, "usedImages");
    const json usedImages = usedImagesValue.is_array() ? usedImagesValue : json::array();
    const json& threads = member(*body, "threads");
    const json& faulting = member(*body, "faultingThread");
    const std::int64_t faultingIndex = faulting.is_number_integer() ? faulting.get<std::int64_t>() : 0;

    Summary summary;
    summary.version = withoutHome(textAt(*header, "app_version"), homePath);
    summary.build = withoutHome(textAt(*header, "build_version"), homePath);
    summary.os = withoutHome(textAt(*header, "os_version"), homePath);
    summary.exception = withoutHome(textAt(exception, "type"), homePath);
    summary.signal = withoutHome(textAt(exception, "signal"), homePath);
    summary.reason = withoutHome(graphemePrefix(textAt(termination, "indicator"), 200), homePath);
    summary.crashedAt = textAt(*header, "timestamp");
    if (threads.is_array() && !threads.empty()) {
        const bool inRange = faultingIndex >= 0 && faultingIndex < std::int64_t(threads.size());
        const json& frames = member(threads[inRange ? std::size_t(faultingIndex) : 0], "frames");
        if (frames.is_array()) {
            for (std::size_t i = 0; i < frames.size() && i < std::size_t(kMaxFrames); ++i)
                summary.frames << frameLine(frames[i], usedImages, homePath);
        }
    }
    return summary;
}

QString CrashReporter::frameLine(const json& frame, const json& usedImages, const QString& homePath)
{
    QString image = QStringLiteral("?");
    const json& imageIndex = member(frame, "imageIndex");
    if (imageIndex.is_number_integer() && usedImages.is_array()) {
        const std::int64_t index = imageIndex.get<std::int64_t>();
        if (index >= 0 && index < std::int64_t(usedImages.size()) && member(usedImages[std::size_t(index)], "name").is_string())
            image = withoutHome(textAt(usedImages[std::size_t(index)], "name"), homePath);
    }
    QString symbolPart;
    const json& symbol = member(frame, "symbol");
    if (symbol.is_string()) {
        QString text = symbol.get<QString>();
        text.replace(u'\n', u' ');
        text.replace(u'\r', u' ');
        symbolPart = containsHome(text, homePath) ? QStringLiteral("(symbol withheld)") : graphemePrefix(text, 300);
    } else {
        const json& offset = member(frame, "imageOffset");
        symbolPart = u'+' + QString::number(offset.is_number_integer() ? offset.get<std::int64_t>() : 0);
    }
    return image + QStringLiteral("  ") + symbolPart;
}

std::optional<QUrl> CrashReporter::endpoint(const QString& setting)
{
    const QUrl url(setting.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    if (url.scheme() == u"https")
        return url;
    if (url.scheme() == u"http" && QHostAddress(url.host()).isLoopback())
        return url;
    return std::nullopt;
}

bool CrashReporter::send(const Summary& summary, const QUrl& endpoint, HttpPost& http)
{
    const std::optional<int> status =
        http.post({endpoint, QByteArrayLiteral("application/json"), summary.toJson(), std::chrono::seconds(20)});
    return status == 200;
}

} // namespace tavrik
