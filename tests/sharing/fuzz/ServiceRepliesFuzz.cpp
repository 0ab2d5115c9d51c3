// Feeds arbitrary bytes, as the body of a service's HTTP answer, to what
// reads them: the first byte picks one of the sharing service's record
// readers, its failure text, or the connectors' reply reading (then the next
// byte picks the app and the one after the status). Nothing but the readers'
// own errors may come out, and what reads must be what the body said.
#include "common/Json.h"
#include "connectors/ConnectorError.h"
#include "connectors/ConnectorReply.h"
#include "sharing/ShareError.h"
#include "sharing/ShareRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace tavrik;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// The record as the answer wrote it, number for number.
void checkItem(const nlohmann::json& answer, const share::Item& item)
{
    const nlohmann::json& views = answer.at("views");
    if (views.is_number_unsigned())
        check(item.views >= 0 && std::uint64_t(item.views) == views.get<std::uint64_t>());
    else
        check(item.views == views.get<std::int64_t>());
    check(item.invites.size() == qsizetype(answer.at("invites").size()));
    check(share::visibilityFromRaw(share::rawValue(item.visibility)) == item.visibility);
}

void shareAnswer(int reader, QByteArrayView body)
{
    try {
        const nlohmann::json answer = share::readAnswer(body);
        switch (reader) {
        case 0:
            checkItem(answer, share::readItem(answer));
            break;
        case 1:
            share::readAccount(answer);
            break;
        case 2:
            check(share::readInvites(answer).size() == qsizetype(answer.at("invites").size()));
            break;
        case 3: {
            const share::Created created = share::readCreated(answer);
            check(created.uploadUrl.has_value() == (answer.contains("uploadUrl") && !answer.at("uploadUrl").is_null()));
            break;
        }
        case 4:
            share::readLinkStart(answer);
            break;
        case 5:
            if (const std::optional<share::LinkApproved> approved = share::readLinkResult(answer))
                check(approved->token == QString::fromStdString(answer.at("token").get<std::string>()));
            break;
        case 6:
            share::readChangeAnswer(answer);
            check(answer.is_object());
            break;
        case 7:
            share::readChangeAnswer(answer, true);
            break;
        }
    } catch (const ShareAnswerError&) {
    }
}

void connectorAnswer(std::uint8_t kindByte, std::uint8_t statusByte, QByteArrayView body)
{
    static constexpr std::array kStatuses = {200, 201, 204, 299, 300, 400, 401, 403, 404, 422, 429, 500, 502, 199, 0, 999};
    const auto kinds = allConnectorKinds();
    const ConnectorKind kind = kinds[kindByte % kinds.size()];
    const int status = kStatuses[statusByte % kStatuses.size()];
    ConnectorReply reply;
    try {
        reply = connectors::replyOf(kind, status, body);
    } catch (const ConnectorError& error) {
        check(error.message().startsWith(displayName(kind)));
        return;
    }
    check(status >= 200 && status <= 299);
    if (const QString* text = std::get_if<QString>(&reply))
        check(*text == QString::fromUtf8(body));
    // What sending reads from a reply that went through.
    connectors::textAt(reply, {"url"});
    connectors::textAt(reply, {"data", "issueCreate", "issue", "identifier"});
    connectors::firstNodeText(reply, {"data", "teams", "nodes"}, "id");
    connectors::firstNodeText(reply, {"data", "teams", "nodes"}, "name");
    if (const std::optional<qint64> number = connectors::integerAt(reply, {"number"})) {
        const nlohmann::json& written = *connectors::memberAt(reply, {"number"});
        check(written.is_number_unsigned() ? *number >= 0 && std::uint64_t(*number) == written.get<std::uint64_t>()
                                           : *number == written.get<std::int64_t>());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const QByteArrayView body(reinterpret_cast<const char*>(data) + 3, qsizetype(size - 3));
    // Counted from '0', so the seeds begin with a digit.
    const int reader = std::uint8_t(data[0] - '0') % 10;
    if (reader < 8) {
        shareAnswer(reader, body);
    } else if (reader == 8) {
        if (const std::optional<QString> text = share::errorText(body))
            check(Json::parse(std::string_view(body.data(), std::size_t(body.size())))->at("error").is_string());
    } else {
        connectorAnswer(data[1], data[2], body);
    }
    return 0;
}
