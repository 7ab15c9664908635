/*
 * Shows each of the four configuration dialogs modally over the active window, on the object the
 * caller passes in, and reports the outcome as 1 or 2 through Answer.
 */
#include "gui/QtDialogRunner.h"

#include "gui/ChannelMapDialog.h"
#include "gui/CoreOperation.h"
#include "gui/GlobalCurrentDialog.h"
#include "gui/Rs232ConfigDialog.h"
#include "gui/TcpConfigDialog.h"

#include <QApplication>

namespace {

// The person's answer: 1 for OK, 2 for Cancel.
int Answer(QDialog& dialog) {
    // Anything but acceptance, such as Cancel, Escape or the title bar's close button, yields 2.
    const ArrowCursor cursor;
    return dialog.exec() == QDialog::Accepted ? 1 : 2;
}

} // namespace

int QtDialogRunner::RunModal(Crs232Config& config) {
    Rs232ConfigDialog dialog(config, QApplication::activeWindow());
    return Answer(dialog);
}

int QtDialogRunner::RunModal(CTcpConfig& config) {
    TcpConfigDialog dialog(config, QApplication::activeWindow());
    return Answer(dialog);
}

int QtDialogRunner::RunModal(CChannelMap& map) {
    ChannelMapDialog dialog(map, QApplication::activeWindow());
    return Answer(dialog);
}

int QtDialogRunner::RunModal(CDlgGlobalCurrent& current) {
    GlobalCurrentDialog dialog(current, QApplication::activeWindow());
    return Answer(dialog);
}
