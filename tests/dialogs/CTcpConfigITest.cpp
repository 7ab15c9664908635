/*
 * Drives CTcpConfig, the dialog that picks a unit's TCP address, against simulated units that
 * answer a discovery enquiry, and checks what the page CLumatrelDlg takes from it. The TcpDialog
 * fixture gives each SimUnit its own SimDiscovery responder and loopback adapter, so opening the
 * dialog finds every added unit in FoundBox. Scripts stand in for the person: they edit
 * AddressFields, HostNameEdit or FoundBox, call the dialog's handlers and return the runner's
 * answer. ConfigureTcp then copies Chosen into the page's five settings and logs the outcome; when
 * Chosen stays empty, the settings keep their old values.
 */
#include "SimDiscovery.h"
#include "SimUnit.h"
#include "dialogs/CTcpConfig.h"
#include "support/DialogOutcome.h"
#include "support/Fakes.h"
#include "support/ScriptedPeer.h"
#include "support/ScriptedWaits.h"
#include "unit/CLumatrelDlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Prints TcpSettings in failure messages with all five fields named.
static void PrintTo(const TcpSettings& settings, std::ostream* os) {
    *os << "{IpAdr \"" << settings.IpAdr << "\", SerNr \"" << settings.SerNr << "\", HostName \""
        << settings.HostName << "\", ManualIp " << settings.ManualIp << ", IpPort "
        << settings.IpPort << "}";
}

namespace {

// The page's TCP settings, as a dialog opens on them.
TcpSettings HeldBy(const CLumatrelDlg& page) {
    // Aggregate order is IpAdr, SerNr, HostName, ManualIp, IpPort, the same order kStart and the
    // row expectations use.
    return {page.IpAdr, page.SerNr, page.HostName, page.ManualIp, page.IpPort};
}

class TcpDialog : public ::testing::Test {
protected:
    // Units answering the enquiry behind one loopback adapter of their own.
    void AddUnit(const std::string& serial, const std::string& address) {
        // The serial number and address set here are what the unit's discovery reply reports.
        SimIdentity id;
        id.SerialNumber = serial;
        id.IpAddress = address;
        sims.push_back(std::make_unique<SimUnit>(id));
        // With N units added, the N-th responder listens on fs.discoveryPort for broadcasts to
        // 127.N.255.255, so each unit answers on its own adapter.
        responders.push_back(std::make_unique<SimDiscovery>(
            *sims.back(), fs.discoveryPort, "127." + std::to_string(sims.size()) + ".255.255"));
        adapterList.push_back(
            {"lo", 0x7F000001u | (static_cast<std::uint32_t>(sims.size()) << 16), 0xFFFF0000});
        // Replaces the adapter list with every adapter added so far, so a dialog opened afterwards
        // enquires on all of them.
        fs.adapters = FixedNetworkAdapters(adapterList);
    }
    // Builds the dialog as the page does: from the page's current settings, waits and wait owner,
    // with the fixture's adapters, prompter and discovery port.
    CTcpConfig Dialog() {
        return CTcpConfig(HeldBy(page), page.Waits(), page.WaitWho(), fs.adapters, fs.prompter,
                          fs.discoveryPort);
    }

    FakeServices fs;
    CLumatrelDlg page{fs.Services()};
    std::vector<NetworkAdapter> adapterList;
    // Each responder holds a reference to its unit; unique_ptr keeps a unit's address fixed while
    // the vector grows, and declaring responders after sims destroys them first.
    std::vector<std::unique_ptr<SimUnit>> sims;
    std::vector<std::unique_ptr<SimDiscovery>> responders;
};

} // namespace

// Octets are shown as bytes, so 300 becomes 44 (300 − 256). Each list line gives the serial
// number, the address with the carriage return the unit sends, and the connection state.
TEST_F(TcpDialog, OpeningShowsTheAddressAndListsTheUnitsFound) {
    AddUnit("1001", "127.0.0.1");
    AddUnit("1002", "127.0.0.2");
    page.IpAdr = "10.1.2.300";
    CTcpConfig dialog = Dialog();
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.AddressFields, (std::array<int, 4>{10, 1, 2, 44}));
    EXPECT_EQ(dialog.FoundBox.Entries,
              (std::vector<std::string>{"1001  -  127.0.0.1\r  -  not connected",
                                        "1002  -  127.0.0.2\r  -  not connected"}));
    // Neither unit has the dialog's address: none is highlighted, as OK would take neither.
    EXPECT_EQ(dialog.FoundBox.Selection, -1);
    EXPECT_TRUE(fs.prompter.Messages.empty());
}

TEST_F(TcpDialog, PickingAUnitTakesItsAddressAndSerialNumberOnOk) {
    AddUnit("1001", "127.0.0.1");
    AddUnit("1002", "127.0.0.2");
    page.IpPort = 2323;
    fs.dialogs.OnTcp = [](CTcpConfig& dialog) {
        dialog.FoundBox.Selection = 1;
        dialog.OnSelectUnit();
        EXPECT_EQ(dialog.AddressFields, (std::array<int, 4>{127, 0, 0, 2}));
        return 1;
    };
    page.ConfigureTcp();
    EXPECT_EQ(page.IpAdr, "127.0.0.2");
    EXPECT_EQ(page.SerNr, "1002");
    EXPECT_EQ(page.IpPort, 23);
    EXPECT_FALSE(page.ManualIp);
    EXPECT_EQ(page.Controls.LogEntries.back(),
              ">> Using IP-Address \"127.0.0.2\" for RKM5 Device, port number used: 23");
}

// The line selected in the list is always the unit whose address and serial number OK takes.
TEST_F(TcpDialog, TheSelectedLineIsTheUnitOkTakes) {
    // ipAdr and serNr are the page's settings on opening, selection is the FoundBox line expected,
    // and okAddress is the address OK chooses.
    struct Row {
        const char* name;
        const char* ipAdr;
        const char* serNr;
        std::function<void(CTcpConfig&)> then; // what the person does after opening
        int selection;
        const char* okAddress;
    };
    const std::vector<Row> rows = {
        {"OpensOnTheUnitWithTheAddressAndSerialNumber", "127.0.0.2", "1002", nullptr, 1,
         "127.0.0.2"},
        {"OpensOnNoneForAnAddressNoUnitHas", "10.0.0.9", "1002", nullptr, -1, "10.0.0.9"},
        {"OpensOnNoneForTheAddressWithAnotherSerialNumber", "127.0.0.2", "1001", nullptr, -1,
         "127.0.0.2"},
        {"PickingALineTakesItsUnit", "10.0.0.9", "",
         [](CTcpConfig& d) {
             d.FoundBox.Selection = 0;
             d.OnSelectUnit();
         },
         0, "127.0.0.1"},
        {"TypingAnAddressAfterPickingSelectsNone", "10.0.0.9", "",
         [](CTcpConfig& d) {
             d.FoundBox.Selection = 0;
             d.OnSelectUnit();
             d.AddressFields = {10, 1, 2, 3};
             d.OnAddressChanged();
         },
         -1, "10.1.2.3"},
        {"TypingAHostNameSelectsNone", "127.0.0.2", "1002",
         [](CTcpConfig& d) {
             d.HostNameEdit = "rkm5-hall";
             d.OnHostNameChanged();
         },
         -1, ""},
    };
    // Both units are added once; each row opens a fresh dialog on the page's changed settings.
    AddUnit("1001", "127.0.0.1");
    AddUnit("1002", "127.0.0.2");
    for (const Row& row : rows) {
        // Tags any failure with the row's name.
        SCOPED_TRACE(row.name);
        page.IpAdr = row.ipAdr;
        page.SerNr = row.serNr;
        CTcpConfig dialog = Dialog();
        dialog.OnInitDialog();
        if (row.then) {
            row.then(dialog);
        }
        EXPECT_EQ(dialog.FoundBox.Selection, row.selection);
        // Calling OnOK directly sets Chosen without a runner; after a typed host name, OK chooses
        // an empty address.
        dialog.OnOK();
        ASSERT_TRUE(dialog.Chosen.has_value());
        EXPECT_EQ(dialog.Chosen->IpAdr, row.okAddress);
    }
}

TEST_F(TcpDialog, TwoUnitsWithOneAddressAreReportedOncePerOpening) {
    AddUnit("111", "192.168.1.20");
    AddUnit("222", "192.168.1.20");
    CTcpConfig dialog = Dialog();
    dialog.OnInitDialog();
    ASSERT_EQ(fs.prompter.Messages.size(), 1u);
    EXPECT_EQ(fs.prompter.Messages[0],
              // The list keeps the carriage return the units send after their address.
              "Error Ip-Adresse exists multiple times:\nIp-Adr:192.168.1.20\r\n"
              "    --> SerNr1 : 222\n    --> SerNr2 : 111");
    EXPECT_EQ(fs.prompter.Icons[0], MessageIcon::Error);
    EXPECT_EQ(dialog.FoundBox.Entries.size(), 2u);
}

TEST(TcpSettingsEntry, AnUnreadableAddressShowsLoopbackAndStillReachesTheOwner) {
    FakeServices fs;
    CLumatrelDlg page(fs.Services());
    page.IpAdr = "rkm5-bench";
    fs.dialogs.OnTcp = [](CTcpConfig& dialog) {
        EXPECT_EQ(dialog.AddressFields, (std::array<int, 4>{127, 0, 0, 1}));
        EXPECT_TRUE(dialog.FoundBox.Entries.empty());
        dialog.OnSelectUnit(); // nothing to pick
        return 1;
    };
    page.ConfigureTcp();
    EXPECT_EQ(page.IpAdr, "rkm5-bench");
    EXPECT_EQ(page.Controls.LogEntries.back(),
              ">> Using IP-Address \"rkm5-bench\" for RKM5 Device, port number used: 23");
}

// Typing a host name empties both the address fields and the address text, so OK stores only the
// host name with ManualIp false; typing an address then empties the host name and sets ManualIp.
TEST(TcpSettingsEntry, TypingAnAddressClearsTheHostNameAndTheOtherWayRound) {
    FakeServices fs;
    CLumatrelDlg page(fs.Services());
    page.IpAdr = "127.0.0.1";
    page.HostName = "old";
    fs.dialogs.OnTcp = [](CTcpConfig& dialog) {
        dialog.HostNameEdit = "rkm5-bench";
        dialog.OnHostNameChanged();
        EXPECT_EQ(dialog.AddressFields, (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_EQ(dialog.AddressText, "");
        return 1;
    };
    page.ConfigureTcp();
    EXPECT_EQ(page.IpAdr, "");
    EXPECT_EQ(page.HostName, "rkm5-bench");
    EXPECT_FALSE(page.ManualIp);
    EXPECT_EQ(page.Controls.LogEntries.back(),
              ">> Using Hostname \"rkm5-bench\" for RKM5 Device, port number used: 23");

    fs.dialogs.OnTcp = [](CTcpConfig& dialog) {
        dialog.AddressFields = {10, 0, 0, 7};
        dialog.OnAddressChanged();
        EXPECT_EQ(dialog.HostNameEdit, "");
        return 1;
    };
    page.ConfigureTcp();
    EXPECT_EQ(page.IpAdr, "10.0.0.7");
    EXPECT_EQ(page.HostName, "");
    EXPECT_TRUE(page.ManualIp);
}

// Answer is the runner's reply, ClearBoth empties the address text and host name first, and Line
// is the log entry expected last.
struct OutcomeCase {
    const char* Name;
    int Answer;
    bool ClearBoth;
    const char* Line;
};

class TcpSettingsOutcome : public ::testing::TestWithParam<OutcomeCase> {};

// Runs on a fresh page with no units; for any answer but 1 the page keeps its address and serial
// number.
TEST_P(TcpSettingsOutcome, IsLogged) {
    FakeServices fs;
    CLumatrelDlg page(fs.Services());
    page.IpAdr = "127.0.0.9";
    page.SerNr = "55";
    const OutcomeCase c = GetParam();
    fs.dialogs.OnTcp = [c](CTcpConfig& dialog) {
        if (c.ClearBoth) {
            dialog.AddressText = "";
            dialog.HostNameEdit = "";
        }
        return c.Answer;
    };
    page.ConfigureTcp();
    EXPECT_EQ(page.Controls.LogEntries.back(), c.Line);
    if (c.Answer != 1) {
        EXPECT_EQ(page.IpAdr, "127.0.0.9");
        EXPECT_EQ(page.SerNr, "55");
    }
}

// Answer 1 with both fields empty is logged as a warning instead of a choice; 2, 3 and -1 each get
// their own line, and 7 stands for an answer the page does not expect.
INSTANTIATE_TEST_SUITE_P(
    Results, TcpSettingsOutcome,
    ::testing::Values(
        OutcomeCase{"NeitherAddressNorHostName", 1, true,
                    "++ Either IP-Address or Hostname should be defined"},
        OutcomeCase{"Cancelled", 2, false, ">> TCP config dialog canceled"},
        OutcomeCase{"Aborted", 3, false, ">> TCP config dialog aborted"},
        OutcomeCase{"NoWindow", -1, false, "++ TCP configure dialog could not be created"},
        OutcomeCase{"Unexpected", 7, false, "++ Unexpected return value IpConfigDlg: 7"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The enquiry reports progress through the page's waits: every report carries the page's WaitWho,
// and the first one mentions the serial number 1001 the page holds.
TEST_F(TcpDialog, TheEnquiryIsAWaitOnThePageItSetsUp) {
    AddUnit("1001", "127.0.0.1");
    ScriptedWaits waits;
    CLumatrelDlg waited(WithWaits(fs.Services(), waits));
    waited.SerNr = "1001";
    waited.ConfigureTcp();
    ASSERT_FALSE(waits.Reports.empty());
    for (const WaitProgress& report : waits.Reports) {
        EXPECT_EQ(report.Who, waited.WaitWho());
    }
    EXPECT_NE(waits.Reports.front().Who.find("1001"), std::string::npos);
}

namespace {

using TcpScript = std::function<int(CTcpConfig&)>;

// The person leaves the dialog as it opened, or types an address or a host name, presses
// an OK the dialog itself takes when ok says so, and the runner answers.
enum class Typed { Nothing, Address, HostName };

TcpScript Enter(Typed typed, bool ok, int answer) {
    return [typed, ok, answer](CTcpConfig& dialog) {
        if (typed == Typed::Address) {
            dialog.AddressFields = {10, 0, 0, 7};
            dialog.OnAddressChanged();
        } else if (typed == Typed::HostName) {
            dialog.HostNameEdit = "rkm5-hall";
            dialog.OnHostNameChanged();
        }
        if (ok) {
            dialog.OnOK();
        }
        return answer;
    };
}

using TcpOutcomeCase = DialogOutcome<CTcpConfig, TcpSettings>;

// Every field differs from what an untouched OK chooses.
const TcpSettings kStart{"127.0.0.9", "55", "old-host", true, 2323};

// Uses a page of its own rather than TcpDialog, so no units are added.
class TcpDialogOutcome : public ::testing::TestWithParam<TcpOutcomeCase> {};

} // namespace

TEST_P(TcpDialogOutcome, OnlyWhatOkChoseReachesTheCaller) {
    const TcpOutcomeCase& row = GetParam();
    FakeServices fs;
    fs.dialogs.OnTcp = row.script;
    // The dialog gets no waits (nullptr) and an empty wait owner, with the adapters and port
    // FakeServices provides.
    CTcpConfig dialog(kStart, nullptr, "", fs.adapters, fs.prompter, fs.discoveryPort);
    EXPECT_EQ(dialog.DoModal(fs.dialogs), row.result);
    EXPECT_EQ(dialog.Chosen, row.chosen);

    // The page takes exactly those settings, all five of them.
    CLumatrelDlg page(fs.Services());
    page.IpAdr = kStart.IpAdr;
    page.SerNr = kStart.SerNr;
    page.HostName = kStart.HostName;
    page.ManualIp = kStart.ManualIp;
    page.IpPort = kStart.IpPort;
    page.ConfigureTcp();
    // HeldBy compares all five settings at once; with no Chosen the page must still hold kStart.
    EXPECT_EQ(HeldBy(page), row.chosen.value_or(kStart));
}

// An untouched OK keeps the address and serial number but empties the host name, clears ManualIp
// and sets port 23; answers 2, 3, -1 and 7 pass through unchanged as results with no Chosen.
INSTANTIATE_TEST_SUITE_P(
    Rows, TcpDialogOutcome,
    ::testing::Values(
        TcpOutcomeCase{"OkAsOpened", Enter(Typed::Nothing, false, 1), 1,
                       TcpSettings{"127.0.0.9", "55", "", false, 23}},
        TcpOutcomeCase{"OkAfterTypingAnAddress", Enter(Typed::Address, false, 1), 1,
                       TcpSettings{"10.0.0.7", "55", "", true, 23}},
        TcpOutcomeCase{"OkAfterTypingAHostName", Enter(Typed::HostName, false, 1), 1,
                       TcpSettings{"", "55", "rkm5-hall", false, 23}},
        TcpOutcomeCase{"OkTakenTwice", Enter(Typed::HostName, true, 1), 1,
                       TcpSettings{"", "55", "rkm5-hall", false, 23}},
        TcpOutcomeCase{"Cancel", Enter(Typed::Address, false, 2), 2, std::nullopt},
        TcpOutcomeCase{"Aborted", Enter(Typed::Address, false, 3), 3, std::nullopt},
        TcpOutcomeCase{"NotShown", Enter(Typed::Nothing, false, -1), -1, std::nullopt},
        TcpOutcomeCase{"Unexpected", Enter(Typed::Address, false, 7), 7, std::nullopt},
        // An OK the dialog took stands even when the runner then answers Cancel.
        TcpOutcomeCase{"OkTakenThenCancelAnswered", Enter(Typed::Address, true, 2), 2,
                       TcpSettings{"10.0.0.7", "55", "", true, 23}}),
    [](const auto& info) { return std::string(info.param.name); });
