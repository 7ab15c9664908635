#pragma once

#include "gui/CoreOperation.h"

#include <QApplication>
#include <QCursor>

// Shows the wait cursor while an operation of the core runs, so a slow second never looks
// like a hang, and marks the operation as the one in progress.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }

private:
    CoreOperation m_operation;
};

// Runs what the operator asked for as an operation of the core, unless one is in progress
// already: the core does one thing at a time, and what reaches the window meanwhile (the
// busy indicator's modality keeps most of it away) is dropped. False when it was dropped.
template <typename Call> bool RunCoreCall(Call&& call) {
    if (CoreOperation::InProgress()) {
        return false;
    }
    WaitCursor wait;
    call();
    return true;
}
