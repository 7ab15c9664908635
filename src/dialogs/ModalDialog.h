#pragma once

#include "dialogs/SetupDialogRunner.h"

// What a setup dialog makes of an answer from the runner other than OK (1), Cancel (2) and
// "could not be shown" (-1).
enum class OtherAnswers {
    Cancel,   // it closes the dialog as Cancel would
    Returned, // it is the dialog's result as it stands
};

// Runs a setup dialog modally and turns the runner's answer into the dialog's result.
//
// open fills the dialog; when it returns false the dialog refuses to open, is never shown,
// and its Result (set by open) is returned. acceptOk says, for an OK answer, whether the
// dialog's choice stands (it may call the dialog's OK handler, which sets Result 1); when it
// does not, the dialog is cancelled. -1 is returned as it stands; Cancel and, by other, any
// other answer end in the dialog's OnCancel.
template <class Dialog, class Open, class AcceptOk>
int RunSetupDialog(Dialog& dialog, SetupDialogRunner& runner, Open open, AcceptOk acceptOk,
                   OtherAnswers other = OtherAnswers::Cancel) {
    if (!open()) {
        return dialog.Result;
    }
    const int answer = runner.RunModal(dialog);
    if (answer == 1 && acceptOk()) {
        return dialog.Result;
    }
    const bool returned = other == OtherAnswers::Returned && answer != 1 && answer != 2;
    if (answer == -1 || returned) {
        dialog.Result = answer;
        return answer;
    }
    dialog.OnCancel();
    return dialog.Result;
}
