#include "phone/SyncWire.h"

namespace tavrik::sync {

QUrl PairingInvite::url() const
{
    return {};
}

} // namespace tavrik::sync
