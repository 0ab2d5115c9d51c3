// Feeds arbitrary bytes to what reads the phone's network bytes: the first
// byte picks the frame reader, one of the record readers or the pairing link,
// the rest is the input. A record that reads must read back the same after
// writing it again, so both ends keep agreeing on it.
#include "phone/SyncWire.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace tavrik::sync;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

template <class Record, class Decode>
void roundTrip(QByteArrayView input, Decode decode)
{
    const std::optional<Record> record = decode(input);
    if (!record)
        return;
    const std::optional<Record> again = decode(encode(*record));
    check(again.has_value() && *again == *record);
}

void frames(QByteArrayView input, std::uint32_t limit)
{
    QByteArray buffer = input.toByteArray();
    const std::optional<QList<QByteArray>> payloads = takeFrames(buffer, limit);
    if (!payloads)
        return;
    // What was cut and what stays together are the input, unchanged.
    QByteArray joined;
    for (const QByteArray& payload : *payloads) {
        check(std::uint32_t(payload.size()) <= limit);
        joined += frame(payload);
    }
    check(joined + buffer == input);
    check(buffer.size() < 4 || std::uint32_t(buffer.size()) < 4 + (std::uint32_t(std::uint8_t(buffer[0])) << 24 |
                                                                   std::uint32_t(std::uint8_t(buffer[1])) << 16 |
                                                                   std::uint32_t(std::uint8_t(buffer[2])) << 8 |
                                                                   std::uint8_t(buffer[3])));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 10) {
    case 0:
        frames(input, kMaxFrameLength);
        break;
    case 1:
        // A small limit, so over-long headers are reached too.
        frames(input, 64);
        break;
    case 2:
        roundTrip<PairingInvite>(input, decodeInvite);
        break;
    case 3:
        roundTrip<Opening>(input, decodeOpening);
        break;
    case 4:
        roundTrip<Challenge>(input, decodeChallenge);
        break;
    case 5:
        roundTrip<Request>(input, decodeRequest);
        break;
    case 6:
        roundTrip<Response>(input, decodeResponse);
        break;
    case 7:
        roundTrip<Envelope<Request>>(input, decodeRequestEnvelope);
        break;
    case 8:
        roundTrip<Envelope<Response>>(input, decodeResponseEnvelope);
        break;
    case 9:
        if (const std::optional<PairingInvite> invite = inviteFromUrl(QUrl(QString::fromUtf8(input)))) {
            const std::optional<PairingInvite> again = inviteFromUrl(invite->url());
            check(again.has_value() && *again == *invite);
        }
        break;
    }
    return 0;
}
