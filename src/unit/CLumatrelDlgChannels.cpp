/*
 * Drives the four output channels of a unit page: setting a channel's current, switching it on or
 * off, copying a slider into the setpoint, and switching all channels at once. ApplyCurrent and
 * SwitchChannel first check the channel index and the page's link, then read the entry boxes and
 * send one command through SendLogged. In the tessel view (view mode 1), they then pass the change
 * to the system window, keyed by the channel's tessel serial number. SwitchAllChannels sets every
 * switch control before sending, so each command carries the control's state.
 */
#include "unit/CLumatrelDlg.h"

#include "platform/Format.h"
#include "platform/Prompter.h"
#include "protocol/Commands.h"
#include "unit/PageHost.h"

#include <cstddef>

namespace {

constexpr const char* kNotConnected = "++ Error: No host connection to RKM5 device active.";

bool InTesselView(const PageHost* system) {
    return system != nullptr && system->CurrentViewMode() == 1;
}

// Whether channel is one of the four and the page has a link to send on; the missing link is
// logged.
bool ChannelReady(CLumatrelDlg& page, int channel) {
    if (channel < 0 || channel > 3) {
        return false;
    }
    if (page.Link == nullptr) {
        page.AppendLog(kNotConnected, 0);
        return false;
    }
    return true;
}

} // namespace

char CLumatrelDlg::SwitchLetter(int channel) const {
    // Channel 2 gives 'C' when ChannelAssignment is 1 and 'G' otherwise.
    return static_cast<char>((ChannelAssignment == 1 ? 'A' : 'E') + channel);
}

void CLumatrelDlg::ApplyCurrent(int channel) {
    if (!ChannelReady(*this, channel)) {
        return;
    }
    const std::size_t c = static_cast<std::size_t>(channel);
    if (!ReadEntries()) {
        return;
    }
    // The scale is 1 mA per step; a zero would only come from a corrupted page.
    const std::int32_t scale = SliderScale > 0 ? SliderScale : 1;
    // The slider shows the setpoint in steps, and integer division drops the remainder: with a
    // scale of 10, a setpoint of 1234 puts the slider at 123.
    Controls.Channels[c].SetSliderPos(CurrentSetpoint[c] / scale);
    ShowEntries();

    SendLogged(CurrentCommand(channel, CurrentSetpoint[c], IsM35), AfterSend::Nothing);
    if (InTesselView(SystemWindow)) {
        SystemWindow->PropagateChannelCurrent(TesselSerNr[c], channel + 1);
    }
    ShowEntries();
}

void CLumatrelDlg::SwitchChannel(int channel) {
    if (!ChannelReady(*this, channel)) {
        return;
    }
    const std::size_t c = static_cast<std::size_t>(channel);
    // A refused current box has shown its message; the switch goes out all the same.
    ReadEntries();
    const int state = Controls.Channels[c].OnOff ? 1 : 0;
    const char letter = SwitchLetter(channel);
    SendLogged(SwitchCommand(letter, state), AfterSend::LogReply,
               SwitchNotice(channel, letter, state));
    if (InTesselView(SystemWindow) && ChannelAssignment == 0) {
        SystemWindow->PropagateChannelSwitch(TesselSerNr[c], channel + 1);
    }
}

void CLumatrelDlg::OnCurrentSliderReleased(int channel) {
    if (channel < 0 || channel > 3) {
        return;
    }
    const std::size_t c = static_cast<std::size_t>(channel);
    // This is the reverse of the slider update in ApplyCurrent: with a scale of 10, position 123
    // gives a setpoint of 1230, so any remainder below one step is lost.
    CurrentSetpoint[c] = Controls.Channels[c].SliderPos * SliderScale;
    ShowEntries();
}

void CLumatrelDlg::AllChannelsOn() {
    if (InTesselView(SystemWindow) && !HoldsMasterTessel) {
        m_services.prompter.ShowMessage("Switch on Channels only possible with MasterTessel");
        return;
    }
    SwitchAllChannels(1);
}

void CLumatrelDlg::AllChannelsOff() {
    if (InTesselView(SystemWindow) && !HoldsMasterTessel) {
        m_services.prompter.ShowMessage("Switch off Channels only possible with MasterTessel");
        return;
    }
    SwitchAllChannels(0);
}

void CLumatrelDlg::SwitchAllChannels(int state) {
    // Any other state leaves the controls untouched and only resends each channel's present switch
    // state.
    if (state == 0 || state == 1) {
        for (ChannelControls& ch : Controls.Channels) {
            ch.SetOnOff(state == 1);
        }
    }
    for (int channel = 0; channel < 4; ++channel) {
        SwitchChannel(channel);
    }
}
