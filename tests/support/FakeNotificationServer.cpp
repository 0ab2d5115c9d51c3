#include "support/FakeNotificationServer.h"
