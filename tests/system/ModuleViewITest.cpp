/*
 * Runs the system window's module view end to end against simulated units reached over loopback
 * TCP. ModuleRig builds one SimUnit and one SimTcpServer per unit and points each unit page at its
 * own server. Its helpers shape each unit's channel layout, pick out what the units received, and
 * read back tab titles, master flags and control visibility. Each test sets layouts, connects,
 * calls ShowModuleView and then checks grouping, set-point equalising, current and switch
 * propagation, link sharing and loss, the error status line or the return to the unit view. Tab(k)
 * reads Units, which holds the module pages while the module view is shown, while UnitPage(u)
 * reads ViewUnits, which keeps the unit pages.
 */
#include "support/LogLines.h"
#include "support/SystemRig.h"

#include "link/CRkmio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A system window with one unit page per simulated unit, each pointed at its own unit over
// loopback TCP, as a loaded configuration would leave them.
struct ModuleRig {
    // The sims and servers are built first so each server's port is known when the pages are set
    // up; sim i reports serial 10001 + i, which is the number the tab titles show.
    explicit ModuleRig(int units) {
        for (int i = 0; i < units; ++i) {
            SimIdentity identity;
            identity.SerialNumber = std::to_string(10001 + i);
            sims.push_back(std::make_unique<SimUnit>(identity));
            servers.push_back(std::make_unique<SimTcpServer>(*sims.back()));
        }
        system.SetView(&view);
        system.OnInitDialog();
        system.OnShowWindow();
        while (system.UnitCount < units) {
            system.AddUnit();
        }
        // Each page gets the manual TCP settings aimed at its own server's port, and ConfigLoaded
        // is set as it would be after a load.
        for (int i = 0; i < units; ++i) {
            CLumatrelDlg& page = Tab(i);
            page.SelectedIf = "TCP";
            page.IpAdr = "127.0.0.1";
            page.IpPort = servers[static_cast<std::size_t>(i)]->Port();
            page.ManualIp = true;
        }
        system.ConfigLoaded = true;
    }

    // Tab indexes Units, which in the module view holds module pages, while UnitPage indexes
    // ViewUnits, which keeps the unit pages in both views.
    SimUnit& Sim(int s) { return *sims[static_cast<std::size_t>(s)]; }
    SimTcpServer& Server(int s) { return *servers[static_cast<std::size_t>(s)]; }
    CLumatrelDlg& Tab(int k) { return *system.Units[static_cast<std::size_t>(k)]; }
    CLumatrelDlg& UnitPage(int u) { return *system.ViewUnits[static_cast<std::size_t>(u)]; }
    // Only channel c of sim s carries a module, Tessel serNr, at current mA.
    void OnlyChannel(int s, int c, std::int32_t serNr, std::int32_t current = 200) {
        // All four channels are cleared first so no module from an earlier layout survives; c is a
        // channel index from 0 to 3.
        Sim(s).SetLayout({0, 0, 0, 0});
        SimChannel channel;
        channel.TesselSerNr = serNr;
        channel.ModuleCount = 1;
        channel.Current = current;
        Sim(s).SetChannel(c, channel);
    }
    // Clearing after ConnectAll leaves only the commands sent by later steps for the checks.
    void ConnectAllAndForget() {
        system.ConnectAll();
        ForgetReceived();
    }
    void ForgetReceived() {
        for (auto& sim : sims) {
            sim->ClearReceivedCommands();
        }
    }
    // The current set-points sent to sim s ("IY E 800"), not the "IY" queries.
    Lines CurrentsSent(int s) const {
        Lines sent;
        for (const std::string& command : sims[static_cast<std::size_t>(s)]->ReceivedCommands()) {
            // rfind at position 0 is a prefix test; the trailing space keeps the bare "IY" queries
            // out.
            if (command.rfind("IY ", 0) == 0) {
                sent.push_back(command);
            }
        }
        return sent;
    }
    Lines Titles() const {
        Lines titles;
        for (const CibTabCtrl::Item& item : system.TabCtrl.Items) {
            titles.push_back(item.Title);
        }
        return titles;
    }
    // Reads over system.UnitCount pages through Tab, so in the module view it lists the module
    // pages' master flags in tab order.
    std::vector<bool> Masters() {
        std::vector<bool> masters;
        for (int k = 0; k < system.UnitCount; ++k) {
            masters.push_back(Tab(k).HoldsMasterTessel);
        }
        return masters;
    }
    // dynamic_cast to a reference throws std::bad_cast if the page's timers are not FakeTimers.
    static FakeTimers& TimersOf(CLumatrelDlg& page) {
        return dynamic_cast<FakeTimers&>(page.Timers());
    }
    // True only when all four of the channel's main controls are visible.
    static bool ChannelControlsShown(const CLumatrelDlg& page, int c) {
        const ChannelControls& panel = page.Controls.Channels[static_cast<std::size_t>(c)];
        return panel.IsVisible(PanelControl::Apply) && panel.IsVisible(PanelControl::OnOff) &&
               panel.IsVisible(PanelControl::CurrentEdit) && panel.IsVisible(PanelControl::Slider);
    }
    // True as soon as any of the seven controls, labels included, is visible on any channel.
    static bool AnyChannelControlShown(const CLumatrelDlg& page) {
        for (const ChannelControls& panel : page.Controls.Channels) {
            for (PanelControl control :
                 {PanelControl::Apply, PanelControl::OnOff, PanelControl::CurrentEdit,
                  PanelControl::Slider, PanelControl::MinLabel, PanelControl::MaxLabel,
                  PanelControl::CurrentLabel}) {
                if (panel.IsVisible(control)) {
                    return true;
                }
            }
        }
        return false;
    }

    // The units outlive the window, whose end closes what is still open.
    std::vector<std::unique_ptr<SimUnit>> sims;
    std::vector<std::unique_ptr<SimTcpServer>> servers;
    FakeServices fs;
    RecordingSystemView view;
    // Built from fs.Services(), so it is declared after fs and view; being declared last, it is
    // also destroyed first.
    CTabDlg system{fs.Services()};
};

} // namespace

TEST(ModuleView, TwoUnitsOnOneTesselGiveABoldMasterTabAndOneWithoutControls) {
    ModuleRig rig(2);
    rig.OnlyChannel(0, 0, 501);
    rig.OnlyChannel(1, 0, 501);
    rig.ConnectAllAndForget();
    CLumatrelDlg* unit0 = rig.system.Units[0];
    CLumatrelDlg* unit1 = rig.system.Units[1];

    // Both units carry Tessel 501 on channel A, so they form one group of two tabs, each titled by
    // the module's serial and then its unit's.
    rig.system.ShowModuleView();
    ASSERT_EQ(rig.system.UnitCount, 2);
    EXPECT_EQ(rig.system.ViewMode, 1);
    EXPECT_EQ(rig.Titles(), (Lines{"TesselSerNr:501\nTCP:10001", "TesselSerNr:501\nTCP:10002"}));
    EXPECT_EQ(rig.system.TabCtrl.Items[0].Image, 1);
    EXPECT_EQ(rig.Masters(), (std::vector<bool>{true, false}));
    // Units now holds the module pages, but here they are the same objects as the unit pages, and
    // each holds the same Link as its unit page.
    EXPECT_EQ(rig.system.ViewUnits[0], unit0);
    EXPECT_EQ(rig.system.ViewUnits[1], unit1);
    // The module pages work on the unit pages' links.
    EXPECT_EQ(rig.Tab(0).Link, unit0->Link);
    EXPECT_EQ(rig.Tab(1).Link, unit1->Link);
    EXPECT_NE(rig.Tab(0).Link, nullptr);
    EXPECT_EQ(rig.Tab(1).TesselGroupSerNr, 501);

    // Boldness and colour follow the master flag: the master is yellow (255, 255, 0), the other
    // tab of its group is pale (255, 255, 200).
    const CTabDlg::TabItemLook master = rig.system.TabItemDrawing(0, true);
    const CTabDlg::TabItemLook other = rig.system.TabItemDrawing(1, false);
    EXPECT_TRUE(master.Bold);
    EXPECT_FALSE(other.Bold);
    EXPECT_EQ((std::array<int, 3>{master.Red, master.Green, master.Blue}),
              (std::array<int, 3>{255, 255, 0}));
    EXPECT_EQ((std::array<int, 3>{other.Red, other.Green, other.Blue}),
              (std::array<int, 3>{255, 255, 200}));

    EXPECT_TRUE(rig.ChannelControlsShown(rig.Tab(0), 0));
    EXPECT_TRUE(rig.Tab(0).Controls.CommandLineVisible);
    EXPECT_FALSE(rig.AnyChannelControlShown(rig.Tab(1)));
    EXPECT_FALSE(rig.Tab(1).Controls.CommandLineVisible);
    // Both pages disable Connect, Disconnect and manual assignment and grey their first two
    // toolbar images, whether or not they hold the master.
    for (int k = 0; k < 2; ++k) {
        const UnitMenuBar menu = rig.Tab(k).MenuBarState();
        EXPECT_FALSE(menu.IsEnabled(UnitCommand::Connect));
        EXPECT_FALSE(menu.IsEnabled(UnitCommand::Disconnect));
        EXPECT_FALSE(menu.IsEnabled(UnitCommand::ManualAssignment));
        EXPECT_TRUE(menu.IsEnabled(UnitCommand::AutomaticAssignment));
        EXPECT_EQ(rig.Tab(k).Controls.Toolbar[0].Image, UnitToolbarImage::Grey);
        EXPECT_EQ(rig.Tab(k).Controls.Toolbar[1].Image, UnitToolbarImage::Grey);
    }
    EXPECT_EQ(rig.system.Controls.Toolbar[6].Image, SystemToolbarImage::UnitViewInModuleView);
    EXPECT_EQ(rig.system.Controls.Toolbar[7].Image, SystemToolbarImage::ModuleViewInModuleView);
    const SystemMenuBar menu = rig.system.MenuBarState();
    EXPECT_TRUE(menu.IsChecked(SystemCommand::ModuleView));
    EXPECT_FALSE(menu.IsChecked(SystemCommand::UnitView));
    EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), 0) << "the last master's tab";

    // A non-master page keeps its controls hidden when its modules are shown again.
    rig.Tab(1).RefreshModuleDisplay();
    EXPECT_FALSE(rig.AnyChannelControlShown(rig.Tab(1)));

    // "Tessel View" again changes nothing.
    CLumatrelDlg* firstModulePage = rig.system.Units[0];
    rig.system.ShowModuleView();
    // A second ShowModuleView keeps the same first module page, so the view is not rebuilt.
    EXPECT_EQ(rig.system.Units[0], firstModulePage);
    EXPECT_EQ(rig.system.ViewUnits[0], unit0);
    EXPECT_EQ(rig.system.UnitCount, 2);
}

TEST(ModuleView, OneUnitWhoseTesselSpansChannelsAAndBGivesTwoTabsFromIt) {
    ModuleRig rig(1);
    // 601 on A and B, 602 on C, 603 on D.
    rig.Sim(0).SetLayout({2, 0, 1, 1}, 601);
    rig.ConnectAllAndForget();
    rig.system.ShowModuleView();

    // Four tabs come from one unit: 601 gives one tab for each channel it covers, A and B, and 602
    // and 603 give one each; the selection ends on the last master, tab 3.
    ASSERT_EQ(rig.system.UnitCount, 4);
    EXPECT_EQ(rig.Titles(), (Lines{"TesselSerNr:601\nTCP:10001", "TesselSerNr:601\nTCP:10001",
                                   "TesselSerNr:602\nTCP:10001", "TesselSerNr:603\nTCP:10001"}));
    // Groups of one hold their master too.
    EXPECT_EQ(rig.Masters(), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), 3);

    // The first shows channel A with the channel its module covers, the second channel B.
    const CLumatrelDlg& first = rig.Tab(0);
    const CLumatrelDlg& second = rig.Tab(1);
    EXPECT_EQ(first.TesselSerNrText, (std::array<std::string, 4>{"601", "601", "", ""}));
    EXPECT_EQ(first.ModulesInUse, (std::array<std::int32_t, 4>{2, 0, 0, 0}));
    EXPECT_EQ(second.TesselSerNrText, (std::array<std::string, 4>{"", "601", "", ""}));
    EXPECT_EQ(rig.Tab(2).TesselSerNrText, (std::array<std::string, 4>{"", "", "602", ""}));
    // FindTesselChannel returns the channel of the n-th occurrence of the serial in the page's
    // TesselSerNrText: first has 601 on A and B, so n = 1 gives 0; Tab(2) has no 601, so -1.
    EXPECT_EQ(CTabDlg::FindTesselChannel(first, 601, 1), 0);
    EXPECT_EQ(CTabDlg::FindTesselChannel(second, 601, 2), 1);
    EXPECT_EQ(CTabDlg::FindTesselChannel(second, 601, 1), 1) << "one match counts round";
    EXPECT_EQ(CTabDlg::FindTesselChannel(rig.Tab(2), 601, 1), -1);
    // Equalised on the channels the group's tabs stand for: A and B.
    EXPECT_EQ(rig.CurrentsSent(0), (Lines{"IY E 200", "IY F 200"}));
}

TEST(ModuleView, ThreeGroupsOfTwoHaveTheirMastersOnTabsZeroTwoAndFour) {
    ModuleRig rig(2);
    for (int s = 0; s < 2; ++s) {
        // Each unit gets 701 on A, 702 on B, 703 on C and nothing on D, so every module appears on
        // both units and forms a group of two tabs.
        rig.Sim(s).SetLayout({1, 1, 1, 0}, 701);
    }
    rig.ConnectAllAndForget();
    rig.system.ShowModuleView();

    ASSERT_EQ(rig.system.UnitCount, 6);
    // Within a group the tabs follow unit order, so the masters sit on the even tabs and the
    // selection ends on tab 4, the last master.
    EXPECT_EQ(rig.Masters(), (std::vector<bool>{true, false, true, false, true, false}));
    std::vector<std::int32_t> groups;
    for (int k = 0; k < 6; ++k) {
        groups.push_back(rig.Tab(k).TesselGroupSerNr);
    }
    EXPECT_EQ(groups, (std::vector<std::int32_t>{701, 701, 702, 702, 703, 703}));
    EXPECT_EQ(rig.Titles()[4], "TesselSerNr:703\nTCP:10001");
    EXPECT_EQ(rig.Titles()[5], "TesselSerNr:703\nTCP:10002");
    EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), 4);
    // Passing false for the selection still draws 0, 2 and 4 bold, so boldness does not depend on
    // the tab being selected.
    for (int k : {0, 2, 4}) {
        EXPECT_TRUE(rig.system.TabItemDrawing(k, false).Bold) << "tab " << k;
    }
}

TEST(ModuleView, TheUnitViewReturnsWithItsPagesTitlesAndLinks) {
    ModuleRig rig(3);
    rig.Sim(0).SetLayout({1, 1, 1, 0}, 701);
    rig.Sim(1).SetLayout({1, 1, 1, 0}, 701);
    // The third unit is configured but never connected.
    rig.Tab(2).SelectedIf = "";
    rig.ConnectAllAndForget();
    const std::array<CLumatrelDlg*, 3> units = {rig.system.Units[0], rig.system.Units[1],
                                                rig.system.Units[2]};
    // The raw pointer is kept to check that the unit page keeps the same link object through the
    // round trip.
    CRkmio* const link0 = units[0]->Link.get();
    units[0]->Controls.CommandBox.Entries = {"VR"};
    rig.system.ShowModuleView();
    ASSERT_EQ(rig.system.UnitCount, 6);
    // The six module pages are copied before the switch back, so each can be looked for in
    // view.Released afterwards.
    const std::vector<CLumatrelDlg*> modulePages(rig.system.Units.begin(),
                                                 rig.system.Units.begin() + 6);

    rig.system.ShowUnitView();
    EXPECT_EQ(rig.system.ViewMode, 0);
    ASSERT_EQ(rig.system.UnitCount, 3);
    // Unit view titles put the connection first and then the unit's Tessel serials, each followed
    // by a space; the unconnected unit is named by its position, with an empty list and image 0.
    EXPECT_EQ(rig.Titles(),
              (Lines{"TCP:10001\nTesselSerNr:701 702 703 ", "TCP:10002\nTesselSerNr:701 702 703 ",
                     "RKM5: No.3\nTesselSerNr:"}));
    EXPECT_EQ(rig.system.TabCtrl.Items[0].Image, 1);
    EXPECT_EQ(rig.system.TabCtrl.Items[2].Image, 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(rig.system.Units[static_cast<std::size_t>(k)],
                  units[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(rig.system.ViewUnits, rig.system.Units);
    EXPECT_EQ(units[0]->Link.get(), link0);
    EXPECT_EQ(units[0]->Controls.CommandBox.Entries, Lines{"VR"}) << "the page kept its state";
    for (CLumatrelDlg* page : modulePages) {
        EXPECT_NE(std::find(rig.view.Released.begin(), rig.view.Released.end(), page),
                  rig.view.Released.end());
    }
    const UnitMenuBar menu = units[0]->MenuBarState();
    EXPECT_TRUE(menu.IsEnabled(UnitCommand::Connect));
    EXPECT_TRUE(menu.IsEnabled(UnitCommand::ManualAssignment));
    EXPECT_EQ(units[0]->Controls.Toolbar[0].Image, UnitToolbarImage::Connect);
    EXPECT_EQ(units[0]->Controls.Toolbar[1].Image, UnitToolbarImage::Disconnect);
    EXPECT_EQ(rig.system.Controls.Toolbar[6].Image, SystemToolbarImage::UnitView);
    EXPECT_EQ(rig.system.Controls.Toolbar[7].Image, SystemToolbarImage::ModuleView);
    EXPECT_TRUE(rig.system.MenuBarState().IsChecked(SystemCommand::UnitView));

    // The links still work, each from its own unit page.
    rig.ForgetReceived();
    // Applying 900 on unit page 1's channel C reaches only sim 1, as "IY G 900".
    rig.system.TabCtrl.SelectPage(1);
    units[1]->Controls.Channels[2].CurrentEdit = "900";
    units[1]->ApplyCurrent(2);
    EXPECT_EQ(rig.CurrentsSent(1), Lines{"IY G 900"});
    EXPECT_TRUE(rig.CurrentsSent(0).empty());
}

TEST(ModuleView, TheStatusLineSumsUpTheErrorPollsAndStartsAfreshAfterEveryPage) {
    ModuleRig rig(3);
    rig.OnlyChannel(0, 0, 801);
    rig.OnlyChannel(1, 0, 802);
    rig.OnlyChannel(2, 0, 803);
    rig.Sim(1).SetErrorCode(5);
    rig.ConnectAllAndForget();
    rig.system.ShowModuleView();
    ASSERT_EQ(rig.system.UnitCount, 3);

    const std::string first = "no errors detecte:Tessel 801 at Rkm5 10001";
    const std::string second = first + ",Error 5 at Tessel 802 at Rkm5 10002";
    const std::string third = second + ",Tessel 803 at Rkm5 10003";
    const std::array<std::string, 3> expected = {first, second, third};
    // Each Fire(3) on page k appends that page's entry to ErrorSummary, separated by commas; the
    // second unit's entry carries its error code 5.
    for (int k = 0; k < 3; ++k) {
        ModuleRig::TimersOf(rig.Tab(k)).Fire(3);
        EXPECT_EQ(rig.system.ErrorSummary, expected[static_cast<std::size_t>(k)]) << "tab " << k;
    }
    EXPECT_EQ(rig.system.ErrorCount, 0);

    // Firing page 0 again starts the line afresh with its own entry only, which now shows error 7.
    rig.Sim(0).SetErrorCode(7);
    ModuleRig::TimersOf(rig.Tab(0)).Fire(3);
    EXPECT_EQ(rig.system.ErrorSummary, "Error 7 at Tessel 801 at Rkm5 10001");

    // In the unit view the status line stays empty.
    rig.system.ShowUnitView();
    ModuleRig::TimersOf(rig.Tab(0)).Fire(3);
    EXPECT_EQ(rig.system.ErrorSummary, "");
}

TEST(ModuleViewPropagation, ACurrentAppliedOnTheMasterReachesTheOtherTabsOfItsGroup) {
    ModuleRig rig(3);
    // Tessel 501 sits on B of unit 0, A of unit 1 and C of unit 2, so the master is on unit 0 and
    // its current goes out on each unit's own 501 channel.
    rig.OnlyChannel(0, 1, 501); // channel B on the master's unit
    rig.OnlyChannel(1, 0, 501);
    rig.OnlyChannel(2, 2, 501);
    rig.ConnectAllAndForget();
    rig.system.ShowModuleView();
    ASSERT_EQ(rig.system.UnitCount, 3);
    rig.ForgetReceived();

    rig.system.TabCtrl.SelectPage(0);
    rig.Tab(0).Controls.Channels[1].CurrentEdit = "800";
    rig.Tab(0).ApplyCurrent(1);

    // 800 on the master's channel B is sent as F to unit 0, as E (channel A) to unit 1 and as G
    // (channel C) to unit 2; each receiving tab logs the send, and the selection stays on tab 0.
    EXPECT_EQ(rig.CurrentsSent(0), Lines{"IY F 800"});
    EXPECT_EQ(rig.CurrentsSent(1), Lines{"IY E 800"});
    EXPECT_EQ(rig.CurrentsSent(2), Lines{"IY G 800"});
    EXPECT_EQ(rig.Sim(1).Channel(0).Current, 800);
    EXPECT_EQ(rig.Sim(2).Channel(2).Current, 800);
    EXPECT_TRUE(Logged(rig.Tab(1), "Sending: IY E 800"));
    EXPECT_TRUE(Logged(rig.Tab(2), "Sending: IY G 800"));
    EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), 0);
}

TEST(ModuleViewPropagation, ASwitchOnTheMasterReachesChannelCOfTheSecondTab) {
    ModuleRig rig(2);
    rig.OnlyChannel(0, 0, 901);
    rig.OnlyChannel(1, 2, 901);
    rig.ConnectAllAndForget();
    rig.system.ShowModuleView();
    ASSERT_EQ(rig.system.UnitCount, 2);
    rig.ForgetReceived();

    rig.system.TabCtrl.SelectPage(0);
    rig.Tab(0).Controls.Channels[0].OnOff = true;
    rig.Tab(0).SwitchChannel(0);

    // Switching the master's channel A on sends "LC E 1" to unit 0 and "LC G 1" to unit 1 for its
    // channel C; the second tab's box C follows, its box A stays off, and its log names LED 3.
    EXPECT_EQ(rig.Sim(0).ReceivedCommands(), Lines{"LC E 1"});
    EXPECT_EQ(rig.Sim(1).ReceivedCommands(), Lines{"LC G 1"});
    EXPECT_TRUE(rig.Sim(1).Channel(2).On);
    EXPECT_TRUE(rig.Tab(1).Controls.Channels[2].OnOff);
    EXPECT_FALSE(rig.Tab(1).Controls.Channels[0].OnOff);
    EXPECT_TRUE(Logged(rig.Tab(1), "LED 3 switched on, Send: LC G 1"));
    EXPECT_EQ(rig.system.TabCtrl.GetCurSel(), 0);

    // In manual assignment a switch stays on its own unit.
    rig.ForgetReceived();
    // With ChannelAssignment set to 1, the letters move from E to H to A to D: channel 0 is sent
    // as "LC A 0", and nothing goes to the other unit.
    rig.Tab(0).ChannelAssignment = 1;
    rig.Tab(0).Controls.Channels[0].OnOff = false;
    rig.Tab(0).SwitchChannel(0);
    EXPECT_EQ(rig.Sim(0).ReceivedCommands(), Lines{"LC A 0"});
    EXPECT_TRUE(rig.Sim(1).ReceivedCommands().empty());
}

TEST(ModuleViewPropagation, BuildingTheViewBringsAGroupToItsLowestSetPoint) {
    ModuleRig rig(2);
    rig.OnlyChannel(0, 0, 501, 900);
    rig.OnlyChannel(1, 0, 501, 600);
    rig.ConnectAllAndForget();
    rig.system.ShowModuleView();

    // Set-points of 900 and 600 are both brought to the lower 600; the unit already at 600 is
    // still sent "IY E 600", and set-point, slider and log follow on the master.
    EXPECT_EQ(rig.CurrentsSent(0), Lines{"IY E 600"});
    EXPECT_EQ(rig.CurrentsSent(1), Lines{"IY E 600"});
    EXPECT_EQ(rig.Sim(0).Channel(0).Current, 600);
    EXPECT_EQ(rig.Tab(0).CurrentSetpoint[0], 600);
    EXPECT_EQ(rig.Tab(1).CurrentSetpoint[0], 600);
    EXPECT_EQ(rig.Tab(0).Controls.Channels[0].SliderPos, 600);
    EXPECT_TRUE(Logged(rig.Tab(0), "Sending: IY E 600"));
}

TEST(ModuleViewPropagation, AGroupOfOneIsNeitherEqualisedNorPropagated) {
    ModuleRig rig(2);
    rig.OnlyChannel(0, 0, 501, 900);
    rig.OnlyChannel(1, 0, 502, 600);
    rig.ConnectAllAndForget();
    rig.system.ShowModuleView();
    ASSERT_EQ(rig.system.UnitCount, 2);
    // Different serials make two groups of one, each its own master; building the view sends no
    // set-point, and a current applied on tab 0 reaches only unit 0.
    EXPECT_EQ(rig.Masters(), (std::vector<bool>{true, true}));
    EXPECT_TRUE(rig.CurrentsSent(0).empty());
    EXPECT_TRUE(rig.CurrentsSent(1).empty());

    rig.system.TabCtrl.SelectPage(0);
    rig.Tab(0).Controls.Channels[0].CurrentEdit = "800";
    rig.Tab(0).ApplyCurrent(0);
    EXPECT_EQ(rig.CurrentsSent(0), Lines{"IY E 800"});
    EXPECT_TRUE(rig.CurrentsSent(1).empty()) << "another module's channel";
}

TEST(ModuleViewLinks, DisconnectAllClosesEachSharedLinkOnce) {
    ModuleRig rig(2);
    for (int s = 0; s < 2; ++s) {
        // 501 on A and 502 on B of both units, so each unit's link backs two module tabs.
        rig.Sim(s).SetLayout({1, 1, 0, 0}, 501);
    }
    rig.ConnectAllAndForget();
    rig.system.ShowModuleView();
    ASSERT_EQ(rig.system.UnitCount, 4); // two groups, each on both units
    rig.ForgetReceived();

    rig.system.DisconnectAll();
    for (int s = 0; s < 2; ++s) {
        // The test waits for the first quit before counting, because the close reaches the server
        // over TCP; each unit then sees exactly one quit, one session and one "LC 0".
        ASSERT_TRUE(rig.Server(s).WaitForQuits(1, 10000)) << "unit " << s;
        EXPECT_EQ(rig.Server(s).QuitCount(), 1) << "unit " << s;
        EXPECT_EQ(rig.Server(s).SessionCount(), 1) << "unit " << s;
        const Lines received = rig.Sim(s).ReceivedCommands();
        EXPECT_EQ(std::count(received.begin(), received.end(), "LC 0"), 1) << "unit " << s;
        EXPECT_EQ(rig.UnitPage(s).Link, nullptr);
        EXPECT_EQ(rig.UnitPage(s).IsConnected, 0);
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rig.Tab(k).Link, nullptr) << "tab " << k;
        EXPECT_EQ(rig.Tab(k).TcpLink(), nullptr) << "tab " << k;
        EXPECT_EQ(rig.Tab(k).IsConnected, 0) << "tab " << k;
    }
    // With every link closed, the channel map holds no used entry.
    EXPECT_EQ(rig.system.ChannelMap.UsedCount(), 0);

    rig.system.ShowUnitView();
    EXPECT_EQ(rig.Titles(), (Lines{"RKM5: No.1\nTesselSerNr:", "RKM5: No.2\nTesselSerNr:"}));
    // The window's end finds nothing left to close.
    rig.system.OnCancelButton();
    EXPECT_EQ(rig.Server(0).QuitCount(), 1);
}

TEST(ModuleViewLinks, AUnitLostInTheModuleViewIsForgottenByEveryPageThatSharedIt) {
    ModuleRig rig(2);
    rig.OnlyChannel(0, 0, 501);
    // The layout with 501 makes Tessel 502 land on unit 1 only, on channel B.
    rig.Sim(1).SetLayout({1, 1, 0, 0}, 501); // 501 on A, 502 on B: two tabs on its link
    rig.ConnectAllAndForget();
    rig.system.ShowModuleView();
    ASSERT_EQ(rig.Titles(), (Lines{"TesselSerNr:501\nTCP:10001", "TesselSerNr:501\nTCP:10002",
                                   "TesselSerNr:502\nTCP:10002"}));
    ASSERT_EQ(rig.Tab(1).Link, rig.Tab(2).Link);
    CRkmio* const link0 = rig.Tab(0).Link.get();

    SimFaults faults;
    faults.CloseMidReply = true;
    rig.Sim(1).SetFaults(faults);
    // CloseMidReply makes sim 1 drop the connection in the middle of a reply; firing tab 1's timer
    // makes that page talk to the unit and meet the fault.
    ModuleRig::TimersOf(rig.Tab(1)).Fire(1);

    EXPECT_EQ(rig.fs.prompter.Messages, Lines{"TCP connection lost RKM5 SerialNumber: 10002"});
    // One message names the lost unit, and both tabs on the shared link and its unit page drop
    // their link; tab 2's timers stop and both tab titles turn to "NC:10002", while tab 0 keeps
    // its link.
    for (CLumatrelDlg* page : {&rig.Tab(1), &rig.Tab(2), &rig.UnitPage(1)}) {
        EXPECT_EQ(page->Link, nullptr);
        EXPECT_EQ(page->TcpLink(), nullptr);
        EXPECT_EQ(page->IsConnected, 0);
    }
    EXPECT_TRUE(ModuleRig::TimersOf(rig.Tab(2)).Running.empty());
    EXPECT_EQ(rig.Titles()[1], "NC:10002");
    EXPECT_EQ(rig.Titles()[2], "NC:10002");
    EXPECT_EQ(rig.Tab(0).Link.get(), link0);
    // The lost unit's modules are given up once: 501 is now reported by unit 1 alone.
    const auto& entries = rig.system.ChannelMap.Entries();
    EXPECT_EQ(rig.system.ChannelMap.UsedCount(), 1);
    EXPECT_EQ(entries[0].Key, 501);
    EXPECT_EQ(entries[0].Count, 1);

    // The master still drives its own unit; the lost one is given the command in its log
    // only.
    rig.ForgetReceived();
    rig.system.TabCtrl.SelectPage(0);
    rig.Tab(0).Controls.Channels[0].CurrentEdit = "700";
    rig.Tab(0).ApplyCurrent(0);
    EXPECT_EQ(rig.CurrentsSent(0), Lines{"IY E 700"});
    EXPECT_TRUE(rig.CurrentsSent(1).empty());
    EXPECT_TRUE(Logged(rig.Tab(1), "Sending: IY E 700"));

    // Back in the unit view the lost unit is titled as unconnected, and unit 0's link object is
    // unchanged.
    rig.system.ShowUnitView();
    EXPECT_EQ(rig.Titles()[1], "RKM5: No.2\nTesselSerNr:");
    EXPECT_EQ(rig.Tab(0).Link.get(), link0);
}

// Units connected from their own menus have no serial number of their own: a lost one is
// named, on every tab that shared its link and on its unit page, by the one it reported.
TEST(ModuleViewLinks, AUnitConnectedFromItsMenuIsLostUnderTheSerialNumberItReported) {
    ModuleRig rig(2);
    rig.OnlyChannel(0, 0, 501);
    rig.Sim(1).SetLayout({1, 1, 0, 0}, 501);
    for (int i = 0; i < 2; ++i) {
        // Each page is selected and connects itself from its menu; its SerNr stays empty.
        rig.system.TabCtrl.SelectPage(i);
        rig.Tab(i).ConnectSelected();
        ASSERT_NE(rig.Tab(i).Link, nullptr);
        ASSERT_EQ(rig.Tab(i).SerNr, "");
    }
    rig.system.ShowModuleView();
    ASSERT_EQ(rig.Tab(1).Link, rig.Tab(2).Link);

    SimFaults faults;
    faults.CloseMidReply = true;
    rig.Sim(1).SetFaults(faults);
    // This time the fault is met from tab 2, the second tab on the shared link, with the same
    // result for both tabs.
    ModuleRig::TimersOf(rig.Tab(2)).Fire(1);

    EXPECT_EQ(rig.fs.prompter.Messages, Lines{"TCP connection lost RKM5 SerialNumber: 10002"});
    EXPECT_EQ(rig.Titles()[1], "NC:10002");
    EXPECT_EQ(rig.Titles()[2], "NC:10002");
    EXPECT_EQ(rig.UnitPage(1).SerNr, "10002");
    EXPECT_EQ(rig.UnitPage(0).SerNr, "") << "the unit that stays connected keeps none";
}

TEST(ModuleView, NeedsAnOpenConnection) {
    ModuleRig rig(1);
    CLumatrelDlg* unit = rig.system.Units[0];
    // Without ConnectAll no page has a link, so ShowModuleView refuses with one message and leaves
    // the view mode, the pages and the menu checks as they were.
    rig.system.ShowModuleView();
    EXPECT_EQ(rig.fs.prompter.Messages, Lines{"no connection to RKM5, TesselView not possible"});
    EXPECT_EQ(rig.system.ViewMode, 0);
    EXPECT_EQ(rig.system.Units[0], unit);
    EXPECT_TRUE(rig.system.MenuBarState().IsChecked(SystemCommand::UnitView));
    EXPECT_FALSE(rig.system.MenuBarState().IsChecked(SystemCommand::ModuleView));
}

TEST(ModuleView, ConnectAllEndsInTheModuleViewWhenTheConfigurationAsks) {
    ModuleRig rig(2);
    rig.OnlyChannel(0, 0, 501);
    rig.OnlyChannel(1, 0, 501);
    // ConfigViewMode = 1 makes ConnectAll finish in the module view.
    rig.system.ConfigViewMode = 1;
    rig.system.ConnectAll();
    EXPECT_EQ(rig.system.ViewMode, 1);
    EXPECT_TRUE(rig.system.MenuBarState().IsChecked(SystemCommand::ModuleView));
    EXPECT_EQ(rig.Titles(), (Lines{"TesselSerNr:501\nTCP:10001", "TesselSerNr:501\nTCP:10002"}));

    // Connect all again starts from the unit view and returns to the module view.
    rig.system.ConnectAll();
    EXPECT_EQ(rig.system.ViewMode, 1);
    EXPECT_EQ(rig.system.UnitCount, 2);
    // After the second ConnectAll the module tab and the unit page hold the same non-null link, so
    // the view was rebuilt on the new connection.
    EXPECT_EQ(rig.Tab(1).Link, rig.UnitPage(1).Link);
    EXPECT_NE(rig.Tab(1).Link, nullptr);
}

TEST(ModuleView, MoreThanTwentyTesselChannelsGiveTwentyTabsAndSaySo) {
    ModuleRig rig(6); // 6 units x 4 channels on the modules 201 to 204
    rig.ConnectAllAndForget();
    rig.system.ShowModuleView();
    // Six units times four channels gives 24 Tessel channels, capped at 20 tabs, so 4 are not
    // shown; each module has six tabs, so 204's group starts at tab 18 (3 × 6) and keeps only tabs
    // 18 and 19.
    EXPECT_EQ(rig.system.UnitCount, 20);
    EXPECT_EQ(rig.system.TabCtrl.GetCount(), 20);
    EXPECT_EQ(rig.fs.prompter.Messages,
              Lines{"maximum of 20 Tessel tabs reached\n4 more Tessel channels are not shown"});
    // The last group is cut to its first two tabs.
    EXPECT_EQ(rig.Tab(18).TesselGroupSerNr, 204);
    EXPECT_TRUE(rig.Tab(18).HoldsMasterTessel);
    EXPECT_FALSE(rig.Tab(19).HoldsMasterTessel);
}
