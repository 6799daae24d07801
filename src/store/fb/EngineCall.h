#pragma once
// What the classes of fb/ share to call the engine; not for use outside fb/.
#include <firebird/Interface.h>

namespace fb {

Firebird::IMaster* master();
Firebird::IUtil* util();

// A status object for one call sequence; disposed at scope end.
struct Status {
    Firebird::IStatus* raw = master()->getStatus();
    Firebird::ThrowStatusWrapper w{raw};
    ~Status() { raw->dispose(); }
    Firebird::ThrowStatusWrapper* operator&() { return &w; }
};

// Throws the engine's failure as EngineError (a zor::Error with the engine's text and codes).
[[noreturn]] void throwEngineError(const Firebird::FbException& e);

// Runs f; an engine exception leaves it as EngineError.
template <class F> auto translateEngineErrors(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Firebird::FbException& e) {
        throwEngineError(e);
    }
}

// Lets go of an engine object after a failed call. The client may throw its own exceptions from
// here when the server went away; the callers run where nothing may escape.
template <class T> void releaseQuietly(T* object) noexcept {
    try {
        object->release();
    } catch (...) {
    }
}

// A parameter block builder, disposed at scope end.
struct Xpb {
    Firebird::IXpbBuilder* b;
    explicit Xpb(unsigned kind) {
        Status st;
        b = util()->getXpbBuilder(&st, kind, nullptr, 0);
    }
    ~Xpb() { b->dispose(); }
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;
};

} // namespace fb
