#pragma once

#include <QObject>
#include <QTimer>

namespace quillmet {

class SessionStore;

// Hands the heap's free pages back to the system a moment after the store's
// last held request has left. A burst of requests builds cards, texts and
// replies; the allocator keeps what they freed, so without this the burst's
// peak would stay resident for as long as the application runs.
class HeapTrim : public QObject {
    Q_OBJECT
public:
    // `delayMs`: how long the held list must stay empty first; the views drop
    // what they built for the requests within their removal transitions.
    explicit HeapTrim(SessionStore& store, int delayMs = 2000, QObject* parent = nullptr);

    // Returns free heap pages to the system now.
    static void trimNow();

signals:
    void trimmed();

private:
    void follow();

    SessionStore& store_;
    QTimer timer_;
    bool held_ = false;
};

} // namespace quillmet
