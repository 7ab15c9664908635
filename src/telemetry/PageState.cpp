/*
 * Builds one unit's state message from its page and the publisher's link state. The page's
 * setpoints, currents, module serials and error text are used only while the page holds a Link.
 */
#include "telemetry/PageState.h"

#include "readings/ReadingHistory.h"
#include "unit/CLumatrelDlg.h"

UnitState PageUnitState(const CLumatrelDlg& page, const UnitLinkState& link) {
    const bool connected = page.Link != nullptr;
    UnitState state;
    state.Unit = link.Name;
    // The identified serial wins over the configured one.
    state.Serial = !page.IdentifiedSerNr.empty() ? page.IdentifiedSerNr : page.SerNr;
    state.Connection = link.Connection;
    const bool tcp = page.SelectedIf == "TCP";
    state.Interface = tcp ? "TCP" : "RS232";
    state.Address = tcp ? (page.HostName.empty() ? page.IpAdr : page.HostName) + ":" +
                              std::to_string(page.IpPort)
                        : page.PortRs232 + "@" + std::to_string(page.Baudrate);
    state.Attempt = link.Attempt;
    state.RetryInSeconds = link.RetryInSeconds;
    state.Mode = page.OperatingMode;
    state.ModeText = page.OperatingModeText;
    static constexpr Quantity kActual[4] = {Quantity::ActualCurrentA, Quantity::ActualCurrentB,
                                            Quantity::ActualCurrentC, Quantity::ActualCurrentD};
    for (std::size_t c = 0; c < 4; ++c) {
        ChannelState& channel = state.Channels[c];
        if (connected) {
            channel.SetMilliamps = page.CurrentSetpoint[c];
            if (page.History != nullptr) {
                if (const auto actual = page.History->Latest(kActual[c])) {
                    // The current sent is the Max of the latest actual-current entry.
                    channel.ActualMilliamps = actual->Max;
                }
            }
            channel.TesselSerial = page.TesselSerNrText[c];
        }
        // The switch state comes from the link even when the page has no Link.
        channel.On = link.Switched[c];
    }
    state.ErrorCode = link.ErrorCode;
    state.ErrorText = connected ? page.Controls.LastError : std::string();
    return state;
}

std::string PageUnitName(const CLumatrelDlg& page, int n) {
    return page.SerNr.empty() ? "unit-" + std::to_string(n) : page.SerNr;
}
