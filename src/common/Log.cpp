#include "common/Log.h"

Q_LOGGING_CATEGORY(lcApp, "com.tavrik.Tavrik.app")
Q_LOGGING_CATEGORY(lcPermissions, "com.tavrik.Tavrik.permissions")
Q_LOGGING_CATEGORY(lcWindows, "com.tavrik.Tavrik.windows")
Q_LOGGING_CATEGORY(lcCapture, "com.tavrik.Tavrik.capture")
Q_LOGGING_CATEGORY(lcStorage, "com.tavrik.Tavrik.storage")
Q_LOGGING_CATEGORY(lcExtraction, "com.tavrik.Tavrik.extraction")
Q_LOGGING_CATEGORY(lcHotkey, "com.tavrik.Tavrik.hotkey")
