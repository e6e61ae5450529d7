#pragma once

#include <QObject>
#include <QTimer>

namespace qv {

// Hands the memory that freed allocations leave inside the heap back to the system once start-up
// is done and whenever one of the agent's windows (a menu, the Manage window, an alert, the
// picker) has just been hidden. The C library keeps freed memory for later allocations, so what
// building a menu or a window took would otherwise stay resident for the rest of the run.
// Nothing is released while the agent is idle: only a window's hiding starts a release.
class MemoryRelease : public QObject {
public:
    // Watches every window of the application.
    MemoryRelease();
    ~MemoryRelease() override;
    MemoryRelease(const MemoryRelease&) = delete;
    MemoryRelease& operator=(const MemoryRelease&) = delete;

    // On the next turn of the event loop; several asks before it make one release.
    void releaseSoon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer release_;
};

}  // namespace qv
