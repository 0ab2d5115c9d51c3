#include "common/Log.h"

// Info and above by default: the program runs all day, and its output goes to
// the user's journal. Debug lines (per-frame detail among them) are for
// QT_LOGGING_RULES="com.tavrik.Tavrik.*.debug=true".
Q_LOGGING_CATEGORY(lcApp, "com.tavrik.Tavrik.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPermissions, "com.tavrik.Tavrik.permissions", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWindows, "com.tavrik.Tavrik.windows", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCapture, "com.tavrik.Tavrik.capture", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStorage, "com.tavrik.Tavrik.storage", QtInfoMsg)
Q_LOGGING_CATEGORY(lcExtraction, "com.tavrik.Tavrik.extraction", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHotkey, "com.tavrik.Tavrik.hotkey", QtInfoMsg)
Q_LOGGING_CATEGORY(lcModels, "com.tavrik.Tavrik.models", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRecorder, "com.tavrik.Tavrik.recorder", QtInfoMsg)
