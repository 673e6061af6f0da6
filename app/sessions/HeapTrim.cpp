#include "HeapTrim.h"

#include "SessionStore.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillmet {

HeapTrim::HeapTrim(SessionStore& store, int delayMs, QObject* parent) : QObject(parent), store_(store) {
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    // Any request arriving stops the timer, so it only ever fires on an empty list.
    connect(&timer_, &QTimer::timeout, this, [this] {
        trimNow();
        emit trimmed();
    });
    connect(&store_, &SessionStore::pendingChanged, this, &HeapTrim::follow);
    follow();
}

void HeapTrim::follow() {
    const bool held = !store_.pending().empty();
    if (held) {
        timer_.stop();
    } else if (held_) {
        timer_.start();
    }
    held_ = held;
}

void HeapTrim::trimNow() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace quillmet
