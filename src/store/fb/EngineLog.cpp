/*
 * Defines the store's category; only warnings and above show unless enabled.
 */
#include "EngineLog.h"

Q_LOGGING_CATEGORY(lcStore, "zor.store", QtWarningMsg)
