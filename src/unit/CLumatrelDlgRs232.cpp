/*
 * Lets the person pick the RS232 port and baud rate in a dialog seeded with the page's present
 * values, then takes and logs the choice.
 */
#include "unit/CLumatrelDlg.h"

#include "dialogs/Crs232Config.h"
#include "platform/Format.h"

void CLumatrelDlg::ConfigureRs232() {
    Crs232Config dialog({PortRs232, Baudrate}, m_services.prompter, SerialDeviceRoot);
    const int result = dialog.DoModal(m_services.dialogs);
    // What an OK took stands, whatever the runner answered after it.
    if (dialog.Chosen) {
        PortRs232 = dialog.Chosen->PortRs232;
        Baudrate = dialog.Chosen->Baudrate;
    }
    // Only a result of 1 writes the log line.
    if (result == 1) {
        AppendLog(
            Format("RS232 Com device selected. Port: %s, baudrate %d", PortRs232.c_str(), Baudrate),
            0);
    }
}
