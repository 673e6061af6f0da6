#include "HeapTrim.h"

#include "SessionStore.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillmet {

HeapTrim::HeapTrim(SessionStore& store, int delayMs, QObject* parent) : QObject(parent), store_(store) {
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!store_.pending().empty()) return;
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

bool HeapTrim::trimNow() {
#if defined(__GLIBC__)
    return ::malloc_trim(0) != 0;
#else
    return false;
#endif
}

} // namespace quillmet
