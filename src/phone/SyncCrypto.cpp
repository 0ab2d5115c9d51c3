#include "phone/SyncCrypto.h"

namespace tavrik::sync {
} // namespace tavrik::sync
