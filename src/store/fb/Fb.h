#pragma once
// Thin RAII layer over the Firebird client's object interface: every failure becomes
// fb::EngineError (a zor::Error carrying the engine's text); every interface obtained is released
// by its owner. It holds no process policy: the program prepares the engine's environment
// (store/EngineEnvironment.h) before any call.
#include "Attachment.h"
#include "EngineError.h"
#include "Statement.h"
#include "Transaction.h"
