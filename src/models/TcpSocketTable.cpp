#include "models/TcpSocketTable.h"

#include <QFile>

#include <cstring>

namespace tavrik {

namespace {

using Address = std::array<std::uint8_t, 16>;

constexpr Address kIpv4Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
constexpr Address kIpv4Any{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0};
constexpr Address kIpv6Any{};

std::optional<std::uint32_t> hexWord(QByteArrayView hex)
{
    if (hex.size() != 8)
        return std::nullopt;
    bool ok = false;
    const std::uint32_t value = hex.toUInt(&ok, 16);
    return ok ? std::optional(value) : std::nullopt;
}

// "0100007F:2CAB": the address words as the kernel holds them (network bytes read as host
// integers, printed in hex), then the port as a plain hex number.
bool parseEndpoint(QByteArrayView field, Address& address, std::uint16_t& port)
{
    const qsizetype colon = field.indexOf(':');
    if (colon < 0)
        return false;
    const QByteArrayView hex = field.first(colon);
    bool ok = false;
    const uint portValue = field.sliced(colon + 1).toUInt(&ok, 16);
    if (!ok || portValue > 0xffff)
        return false;
    port = std::uint16_t(portValue);
    if (hex.size() == 8) {
        const auto word = hexWord(hex);
        if (!word)
            return false;
        address = kIpv4Any;
        std::memcpy(address.data() + 12, &*word, 4);
        return true;
    }
    if (hex.size() != 32)
        return false;
    for (int i = 0; i < 4; ++i) {
        const auto word = hexWord(hex.sliced(i * 8, 8));
        if (!word)
            return false;
        std::memcpy(address.data() + i * 4, &*word, 4);
    }
    return true;
}

} // namespace

std::vector<TcpSocketTable::Entry> TcpSocketTable::parse(QByteArrayView text)
{
    std::vector<Entry> entries;
    for (const QByteArray& line : QByteArray(text.data(), text.size()).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl, local, remote, state, queues, timer, retransmits, uid, ...
        if (fields.size() < 8 || !fields[0].endsWith(':'))
            continue;
        Entry entry;
        bool stateOk = false;
        bool uidOk = false;
        entry.state = int(fields[3].toUInt(&stateOk, 16));
        entry.uid = fields[7].toUInt(&uidOk, 10);
        if (stateOk && uidOk && parseEndpoint(fields[1], entry.localAddress, entry.localPort)
            && parseEndpoint(fields[2], entry.remoteAddress, entry.remotePort))
            entries.push_back(entry);
    }
    return entries;
}

std::vector<TcpSocketTable::Entry> TcpSocketTable::read(const QString& procNetDir)
{
    std::vector<Entry> entries;
    for (const char* name : {"tcp", "tcp6"}) {
        QFile file(procNetDir + QLatin1Char('/') + QLatin1String(name));
        // Without IPv6 there is no tcp6 table; a missing table has no entries.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const std::vector<Entry> part = parse(file.readAll());
        entries.insert(entries.end(), part.begin(), part.end());
    }
    return entries;
}

QList<std::uint32_t> TcpSocketTable::serverOwners(const std::vector<Entry>& entries, std::uint16_t serverPort,
                                                  std::optional<std::uint16_t> clientPort)
{
    QList<std::uint32_t> owners;
    const auto add = [&owners](std::uint32_t uid) {
        if (!owners.contains(uid))
            owners.append(uid);
    };
    if (clientPort) {
        for (const Entry& entry : entries) {
            if (entry.localPort == serverPort && entry.remotePort == *clientPort && entry.localAddress == kIpv4Loopback
                && entry.remoteAddress == kIpv4Loopback && entry.state != kListen)
                add(entry.uid);
        }
        if (!owners.isEmpty())
            return owners;
    }
    for (const Entry& entry : entries) {
        if (entry.state == kListen && entry.localPort == serverPort
            && (entry.localAddress == kIpv4Loopback || entry.localAddress == kIpv4Any || entry.localAddress == kIpv6Any))
            add(entry.uid);
    }
    return owners;
}

bool TcpSocketTable::isTrustedOwner(std::uint32_t owner, std::uint32_t ours, std::uint32_t firstLoginUid)
{
    return owner == ours || owner < firstLoginUid;
}

std::uint32_t TcpSocketTable::firstLoginUid(const QString& loginDefs)
{
    constexpr std::uint32_t kDefault = 1000;
    QFile file(loginDefs);
    if (!file.open(QIODevice::ReadOnly))
        return kDefault;
    while (!file.atEnd()) {
        const QList<QByteArray> words = file.readLine().simplified().split(' ');
        if (words.size() >= 2 && words[0] == "UID_MIN") {
            bool ok = false;
            const uint value = words[1].toUInt(&ok);
            return ok && value > 0 ? value : kDefault;
        }
    }
    return kDefault;
}

} // namespace tavrik
