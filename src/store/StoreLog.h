#pragma once
#include "fb/EngineLog.h"

// The store logs to the category of the engine layer under it (zor.store).
namespace store {

using LogTimer = fb::LogTimer;

} // namespace store
