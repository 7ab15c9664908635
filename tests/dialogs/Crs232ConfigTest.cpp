/*
 * Tests ProbeSerialPorts, which lists the serial ports in a device folder that can be opened now,
 * and Crs232Config, the dialog that picks a port and a baud rate from its lists. Each test builds
 * its own device folder in a TempFolder. Device names are files, stable names are symbolic links
 * under serial/by-id, and ports in use by another holder carry a flock lock. The fixture keeps the
 * closed dialog in shown, so tests check both the lists it showed and the Rs232Settings its Chosen
 * gives. Typed names are checked against a real pseudo-terminal from PtyPair. ConfigureRs232 must
 * copy only a choice that OK took and log it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/Crs232Config.h"
#include "platform/UniqueFd.h"
#include "support/DialogOutcome.h"
#include "support/Fakes.h"
#include "support/PtyPair.h"
#include "support/TempFolder.h"
#include "unit/CLumatrelDlg.h"

// Prints Rs232Settings in failure messages as port and baud rate.
static void PrintTo(const Rs232Settings& settings, std::ostream* os) {
    *os << "port \"" << settings.PortRs232 << "\", baudrate " << settings.Baudrate;
}

namespace {

namespace fs = std::filesystem;

using Labels = std::vector<std::string>;

// A fake device folder: what it holds and which of its ports another holder has locked.
struct PortListCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<std::string> busy;
    std::vector<std::pair<std::string, std::string>> byId; // link name, target under the root
    Labels expected;
};

class PortList : public ::testing::TestWithParam<PortListCase> {};

// Each row's folder is built afresh: files are device names, folders stand in for names that
// cannot be opened, and busy ports stay locked while the probe runs.
TEST_P(PortList, ListsThePortsThatCanBeOpenedNow) {
    const PortListCase& row = GetParam();
    TempFolder root;
    for (const std::string& file : row.files) {
        root.Touch(file);
    }
    for (const std::string& folder : row.folders) {
        fs::create_directories(root.Path() / folder);
    }
    for (const auto& [link, target] : row.byId) {
        fs::create_directories(root.Path() / "serial" / "by-id");
        // The link points to ../../name from serial/by-id, which resolves back into the temp
        // folder rather than to a system device.
        fs::create_symlink(fs::path("../..") / target, root.Path() / "serial" / "by-id" / link);
    }
    std::vector<UniqueFd> holders;
    for (const std::string& name : row.busy) {
        // UniqueFd in holders keeps each descriptor, and so its lock, open until the test ends.
        holders.emplace_back(::open((root.Path() / name).c_str(), O_RDWR | O_CLOEXEC));
        // LOCK_NB makes the lock fail at once instead of blocking, so a lock the test cannot take
        // stops the row.
        ASSERT_EQ(::flock(holders.back().Get(), LOCK_EX | LOCK_NB), 0);
    }
    Labels labels;
    // Label is the text the port list shows: the kernel name, with the stable name in brackets
    // when a by-id link leads to it.
    for (const SerialPortEntry& port : ProbeSerialPorts(root.Path().string())) {
        labels.push_back(port.Label());
    }
    EXPECT_EQ(labels, row.expected);
}

// Ports are grouped as ttyS, ttyUSB, ttyACM, ttyAMA and ordered by number, so ttyS2 precedes
// ttyS10; names other than one of those prefixes followed by digits only are skipped, as are
// locked ports and a folder named ttyS0.
INSTANTIATE_TEST_SUITE_P(
    Rows, PortList,
    ::testing::Values(
        PortListCase{"AscendingByKindThenNumber",
                     {"ttyUSB1", "ttyS10", "ttyAMA0", "ttyS2", "ttyACM0", "ttyUSB0", "ttyS0"},
                     {},
                     {},
                     {},
                     {"ttyS0", "ttyS2", "ttyS10", "ttyUSB0", "ttyUSB1", "ttyACM0", "ttyAMA0"}},
        PortListCase{"OtherDevicesAreNoPorts",
                     {"null", "tty1", "ttyS", "ttySX1", "ttyUSB0.bak", "console", "ttyS1"},
                     {},
                     {},
                     {},
                     {"ttyS1"}},
        PortListCase{"LockedPortIsBusyAndNotListed",
                     {"ttyS0", "ttyS1", "ttyUSB0"},
                     {},
                     {"ttyS1", "ttyUSB0"},
                     {},
                     {"ttyS0"}},
        PortListCase{"PortThatDoesNotOpenIsNotListed", {"ttyS1"}, {"ttyS0"}, {}, {}, {"ttyS1"}},
        PortListCase{
            "StableNameShownBesideTheKernelName",
            {"ttyUSB0", "ttyUSB1", "ttyACM0"},
            {},
            {},
            {{"usb-FTDI_FT232R_A1-if00-port0", "ttyUSB1"}, {"usb-Arduino_Uno_75-if00", "ttyACM0"}},
            {"ttyUSB0", "ttyUSB1 (usb-FTDI_FT232R_A1-if00-port0)",
             "ttyACM0 (usb-Arduino_Uno_75-if00)"}},
        PortListCase{"NoPortsGiveAnEmptyList", {"null"}, {}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that does not exist yields an empty list.
TEST(PortListMissingFolder, GivesAnEmptyList) {
    EXPECT_TRUE(ProbeSerialPorts("/lumatrel-no-such-folder").empty());
}

class Crs232ConfigDialog : public ::testing::Test {
protected:
    // Gives ttyS0 to ttyS2 plus ttyUSB0, which the fixture's by-id link leads to; the page is
    // pointed at this folder and starts on "COM1" at 115200.
    Crs232ConfigDialog() {
        for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyUSB0"}) {
            root.Touch(name);
        }
        fs::create_directories(root.Path() / "serial" / "by-id");
        fs::create_symlink("../../ttyUSB0", root.Path() / "serial" / "by-id" / "usb-FTDI_X");
        page.SerialDeviceRoot = root.Path().string();
        page.PortRs232 = "COM1";
        page.Baudrate = 115200;
    }

    // Opens the dialog on settings as the page does, has the script act on it, takes what
    // it chose into settings, and returns the result.
    int Run(std::function<int(Crs232Config&)> script) {
        // The fake runner calls this script when DoModal runs.
        fs.dialogs.OnRs232 = std::move(script);
        // Built on the fixture's settings rather than the page's, so each Run starts from what the
        // previous Run stored.
        Crs232Config dialog(settings, fs.prompter, page.SerialDeviceRoot);
        const int result = dialog.DoModal(fs.dialogs);
        // Chosen holds a value only when OK was taken; otherwise settings stay as they were.
        if (dialog.Chosen) {
            settings = *dialog.Chosen;
        }
        // Stores a copy of the closed dialog, replacing whatever a previous Run left there.
        shown.emplace(dialog);
        return result;
    }

    // Answers OK without touching the dialog, so shown keeps the lists as they opened.
    static int PressOk(Crs232Config&) { return 1; }

    TempFolder root;
    FakeServices fs;
    CLumatrelDlg page{fs.Services()};
    // The caller's settings: what the dialog opens on and where its choice goes.
    Rs232Settings settings{"COM1", 115200};
    // The dialog's state once it was closed.
    std::optional<Crs232Config> shown;
};

// A port setting and the entry the port list opens with.
struct PortSelectionCase {
    const char* name;
    std::string setting;
    std::string selected;
};

class Crs232PortSelection : public Crs232ConfigDialog,
                            public ::testing::WithParamInterface<PortSelectionCase> {};

// SelectedText shows which entry the setting matched on opening; the OK only closes the dialog.
TEST_P(Crs232PortSelection, OpensOnTheConfiguredPortElseTheFirst) {
    const PortSelectionCase& row = GetParam();
    settings.PortRs232 = row.setting;
    ASSERT_EQ(Run(PressOk), 1);
    EXPECT_EQ(shown->PortList.SelectedText(), row.selected);
}

// "COMn" picks ttyS(n−1), so COM2 opens on ttyS1; the /dev path and the by-id path both open on
// ttyUSB0's labelled entry, and an unlisted or empty setting opens on the first entry.
INSTANTIATE_TEST_SUITE_P(
    Rows, Crs232PortSelection,
    ::testing::Values(PortSelectionCase{"KernelName", "ttyS2", "ttyS2"},
                      PortSelectionCase{"ComNameMeansTtySOneLower", "COM2", "ttyS1"},
                      PortSelectionCase{"DevicePath", "/dev/ttyUSB0", "ttyUSB0 (usb-FTDI_X)"},
                      PortSelectionCase{"StableNamePath", "/dev/serial/by-id/usb-FTDI_X",
                                        "ttyUSB0 (usb-FTDI_X)"},
                      PortSelectionCase{"UnlistedPortSelectsTheFirst", "COM9", "ttyS0"},
                      PortSelectionCase{"EmptySettingSelectsTheFirst", "", "ttyS0"}),
    [](const auto& info) { return std::string(info.param.name); });

// A configured baud rate, the entry the baud list opens with, and what OK stores.
struct BaudCase {
    const char* name;
    int configured;
    std::string selected;
    int stored;
};

class Crs232Baud : public Crs232ConfigDialog, public ::testing::WithParamInterface<BaudCase> {};

// Checks both the entry shown on opening and what OK writes back, which differ from the setting
// when the rate is not listed.
TEST_P(Crs232Baud, OpensOnTheConfiguredRateElse115200) {
    const BaudCase& row = GetParam();
    settings.Baudrate = row.configured;
    ASSERT_EQ(Run(PressOk), 1);
    EXPECT_EQ(shown->BaudList.SelectedText(), row.selected);
    EXPECT_EQ(settings.Baudrate, row.stored);
}

// Rates outside the list, 14400 and 0 here, open on 115200, and OK stores 115200 in their place.
INSTANTIATE_TEST_SUITE_P(Rows, Crs232Baud,
                         ::testing::Values(BaudCase{"ListedRate", 9600, "9600", 9600},
                                           BaudCase{"LastEntry", 256000, "256000", 256000},
                                           BaudCase{"UnlistedRate", 14400, "115200", 115200},
                                           BaudCase{"Zero", 0, "115200", 115200}),
                         [](const auto& info) { return std::string(info.param.name); });

// The four ports come first, ttyUSB0 with its stable name, and the by-id link follows as an entry
// of its own by full path; data bits, stop bits and parity open on 8, 1 and NON.
TEST_F(Crs232ConfigDialog, ListsAndDefaultsAsTheDialogShowsThem) {
    ASSERT_EQ(Run(PressOk), 1);
    EXPECT_EQ(shown->PortList.Entries,
              (Labels{"ttyS0", "ttyS1", "ttyS2", "ttyUSB0 (usb-FTDI_X)",
                      (root.Path() / "serial" / "by-id" / "usb-FTDI_X").string()}));
    EXPECT_EQ(shown->BaudList.Entries, (Labels{"4800", "9600", "19200", "38400", "56000", "57600",
                                               "115200", "128000", "256000"}));
    EXPECT_EQ(shown->DataBitsList.Entries, (Labels{"5", "7", "8"}));
    EXPECT_EQ(shown->DataBitsList.SelectedText(), "8");
    EXPECT_EQ(shown->StopBitsList.Entries, (Labels{"1", "2"}));
    EXPECT_EQ(shown->StopBitsList.SelectedText(), "1");
    EXPECT_EQ(shown->ParityList.Entries, (Labels{"NON", "EVEN", "ODD"}));
    EXPECT_EQ(shown->ParityList.SelectedText(), "NON");
}

// Selects an entry in each of the five lists before answering OK; the port stored is the kernel
// name taken from the label.
TEST_F(Crs232ConfigDialog, OkStoresTheChosenPortAndRateOnly) {
    ASSERT_EQ(Run([](Crs232Config& d) {
                  d.PortList.Select("ttyUSB0 (usb-FTDI_X)");
                  d.BaudList.Select("57600");
                  d.DataBitsList.Select("7");
                  d.StopBitsList.Select("2");
                  d.ParityList.Select("EVEN");
                  return 1;
              }),
              1);
    EXPECT_EQ(settings.PortRs232, "ttyUSB0") << "the kernel name, not the label";
    EXPECT_EQ(settings.Baudrate, 57600);
    EXPECT_EQ(shown->PortText, "ttyUSB0");
    EXPECT_EQ(shown->BaudText, "57600");
    // The data bits, stop bits and parity chosen are kept nowhere.
    EXPECT_EQ(shown->Chosen, (Rs232Settings{"ttyUSB0", 57600}));
}

// The last entry is the by-id link; selecting it puts its full path in PortEdit, and OnOK returns
// true, so the script answers 1.
TEST_F(Crs232ConfigDialog, TheStableNameIsAnEntryOfItsOwnAndStaysTheSetting) {
    const std::string byId = (root.Path() / "serial" / "by-id" / "usb-FTDI_X").string();
    ASSERT_EQ(Run([&byId](Crs232Config& d) {
                  d.OnPortSelected(static_cast<int>(d.PortList.Entries.size()) - 1);
                  EXPECT_EQ(d.PortEdit, byId);
                  return d.OnOK() ? 1 : 2;
              }),
              1);
    EXPECT_EQ(settings.PortRs232, byId) << "the name that survives replugging";
    // Opened again, the dialog shows that name, not the port it leads to now.
    ASSERT_EQ(Run(PressOk), 1);
    EXPECT_EQ(shown->PortList.SelectedText(), byId);
    EXPECT_EQ(settings.PortRs232, byId);
}

// A second link leads to ttyS0; COM3 must still open on ttyS2, and OK stores the kernel name
// ttyS2.
TEST_F(Crs232ConfigDialog, APortBehindAStableNameEntryIsSelectedByItsOwnEntry) {
    fs::create_symlink("../../ttyS0", root.Path() / "serial" / "by-id" / "pci-serial0");
    settings.PortRs232 = "COM3";
    ASSERT_EQ(Run(PressOk), 1);
    EXPECT_EQ(shown->PortList.SelectedText(), "ttyS2");
    EXPECT_EQ(settings.PortRs232, "ttyS2");
}

// A name typed into the port box, and whether OK takes it.
struct TypedPortCase {
    const char* name;
    // What is typed; "{pty}" stands for a pseudo-terminal's path, "{root}" for the folder.
    std::string typed;
    bool accepted;
    // What the refusal message says after the quoted name, "{root}" standing for the folder.
    std::string refusalEnd;
};

// Names the parameter by its row in gtest output instead of printing every field.
void PrintTo(const TypedPortCase& row, std::ostream* os) {
    *os << row.name;
}

class Crs232TypedPort : public Crs232ConfigDialog,
                        public ::testing::WithParamInterface<TypedPortCase> {
protected:
    // Replaces every occurrence of each placeholder, searching from the start after each
    // replacement; "{root}/ttyS0" becomes the folder's path followed by /ttyS0.
    std::string Expand(std::string text) const {
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"{pty}", pty.SlavePath()},
              {"{root}", root.Path().string()}}) {
            for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
                text.replace(at, key.size(), value);
            }
        }
        return text;
    }
    // Created for each test of this suite; SlavePath gives a terminal path that OK accepts.
    PtyPair pty;
};

TEST_P(Crs232TypedPort, IsStoredOnlyWhenItIsACharacterDevice) {
    const TypedPortCase& row = GetParam();
    // A link in the folder to the terminal, for the row that types a link.
    fs::create_symlink(pty.SlavePath(), root.Path() / "link-to-pty");
    settings.PortRs232 = "ttyS1";
    const std::string typed = Expand(row.typed);
    bool okTook = false;
    const int result = Run([&](Crs232Config& d) {
        d.OnPortTextChanged(typed);
        // Typed text that matches no entry leaves the port list without a selection.
        EXPECT_EQ(d.PortList.Selection, -1);
        // OnOK returns false when it refuses the name, after showing one message.
        okTook = d.OnOK();
        // A refusal keeps the dialog open; the person then cancels.
        return okTook ? 1 : 2;
    });
    EXPECT_EQ(okTook, row.accepted);
    if (row.accepted) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(settings.PortRs232, typed);
        EXPECT_TRUE(fs.prompter.Messages.empty());
    } else {
        EXPECT_EQ(result, 2);
        EXPECT_EQ(settings.PortRs232, "ttyS1");
        ASSERT_EQ(fs.prompter.Messages.size(), 1u);
        EXPECT_EQ(fs.prompter.Messages[0],
                  "Serial port \"" + typed + "\" cannot be used: " + Expand(row.refusalEnd));
    }
}

// A name is accepted when it leads, through links too, to a character device; regular files and
// folders are refused as not character devices, missing paths as not existing, and a name without
// a folder is looked up under /dev.
INSTANTIATE_TEST_SUITE_P(
    Rows, Crs232TypedPort,
    ::testing::Values(
        TypedPortCase{"PseudoTerminal", "{pty}", true, ""},
        TypedPortCase{"SymbolicLinkToATerminal", "{root}/link-to-pty", true, ""},
        TypedPortCase{"RegularFile", "{root}/ttyS0", false,
                      "{root}/ttyS0 is not a character device."},
        TypedPortCase{"Folder", "{root}/serial", false, "{root}/serial is not a character device."},
        TypedPortCase{"MissingPath", "{root}/ttyUSB7", false, "{root}/ttyUSB7 does not exist."},
        TypedPortCase{"RelativeNameIsTakenUnderDev", "lumatrel-no-such-port", false,
                      "/dev/lumatrel-no-such-port does not exist."}),
    [](const auto& info) { return std::string(info.param.name); });

// Typing exactly an entry's label selects that entry, and OK stores it.
TEST_F(Crs232ConfigDialog, TypedTextEqualToAnEntrySelectsIt) {
    ASSERT_EQ(Run([](Crs232Config& d) {
                  d.OnPortTextChanged("ttyS2");
                  EXPECT_EQ(d.PortList.SelectedText(), "ttyS2");
                  return d.OnOK() ? 1 : 2;
              }),
              1);
    EXPECT_EQ(settings.PortRs232, "ttyS2");
}

// The runner answers 1 without OnOK, yet the typed regular file is still checked: the refusal is
// shown once, the result becomes 2, and settings stay on ttyS1.
TEST_F(Crs232ConfigDialog, ARunnerThatAnswersOkForARefusedNameCancels) {
    settings.PortRs232 = "ttyS1";
    EXPECT_EQ(Run([this](Crs232Config& d) {
                  d.OnPortTextChanged((root.Path() / "ttyS0").string());
                  return 1;
              }),
              2);
    EXPECT_EQ(settings.PortRs232, "ttyS1");
    EXPECT_EQ(fs.prompter.Messages.size(), 1u);
}

// Selections made before a Cancel answer leave settings at COM1 and 115200.
TEST_F(Crs232ConfigDialog, CancelChangesNothing) {
    EXPECT_EQ(Run([](Crs232Config& d) {
                  d.PortList.Select("ttyS2");
                  d.BaudList.Select("4800");
                  return 2;
              }),
              2);
    EXPECT_EQ(settings.PortRs232, "COM1");
    EXPECT_EQ(settings.Baudrate, 115200);
}

// With an empty folder the list has no entries and no selection, and OK stores an empty port.
TEST_F(Crs232ConfigDialog, NoPortsMakeOkStoreAnEmptyPort) {
    fs::remove_all(root.Path());
    fs::create_directories(root.Path());
    ASSERT_EQ(Run(PressOk), 1);
    EXPECT_TRUE(shown->PortList.Entries.empty());
    EXPECT_EQ(shown->PortList.Selection, -1);
    EXPECT_EQ(settings.PortRs232, "");
}

// A device added between two openings appears in the second: ttyACM3 sorts after every ttyS and
// ttyUSB entry.
TEST_F(Crs232ConfigDialog, EachOpeningProbesAnew) {
    ASSERT_EQ(Run(PressOk), 1);
    root.Touch("ttyACM3");
    ASSERT_EQ(Run(PressOk), 1);
    EXPECT_EQ(shown->PortList.Entries.back(), "ttyACM3");
}

// ConfigureRs232 runs the dialog once through the runner on the page's folder, stores ttyS2 at
// 9600 and logs it; a second run answered 2 adds no log line and keeps 9600.
TEST_F(Crs232ConfigDialog, ConfigureRs232LogsTheChoiceOnOkOnly) {
    fs.dialogs.OnRs232 = [](Crs232Config& d) {
        d.PortList.Select("ttyS2");
        d.BaudList.Select("9600");
        return 1;
    };
    page.ConfigureRs232();
    EXPECT_EQ(fs.dialogs.Runs, 1);
    ASSERT_FALSE(page.Controls.LogEntries.empty());
    EXPECT_EQ(page.Controls.LogEntries.back(),
              "RS232 Com device selected. Port: ttyS2, baudrate 9600");
    EXPECT_EQ(page.PortRs232, "ttyS2");

    const size_t entries = page.Controls.LogEntries.size();
    fs.dialogs.OnRs232 = [](Crs232Config& d) {
        d.BaudList.Select("4800");
        return 2;
    };
    page.ConfigureRs232();
    EXPECT_EQ(page.Controls.LogEntries.size(), entries);
    EXPECT_EQ(page.Baudrate, 9600);
}

using Rs232Script = std::function<int(Crs232Config&)>;

// The person picks ttyS2 at 57600 baud, or types a name that is no port, presses OK in the
// dialog when ok says so, and the runner answers.
Rs232Script PickPort(bool typeNoPort, bool ok, int answer) {
    // Entry 2 in the fixture's folder is ttyS2; OnOK's result is ignored, as the rows state the
    // outcome.
    return [typeNoPort, ok, answer](Crs232Config& d) {
        if (typeNoPort) {
            d.OnPortTextChanged("lumatrel-no-such-port");
        } else {
            d.OnPortSelected(2);
        }
        d.BaudList.Select("57600");
        if (ok) {
            d.OnOK();
        }
        return answer;
    };
}

using Rs232OutcomeCase = DialogOutcome<Crs232Config, Rs232Settings>;

class Crs232Outcome : public Crs232ConfigDialog,
                      public ::testing::WithParamInterface<Rs232OutcomeCase> {};

// Runs each row through DoModal, then through the page, which must take the same port and rate and
// leave its IP address alone.
TEST_P(Crs232Outcome, OnlyWhatOkTookReachesTheCaller) {
    const Rs232OutcomeCase& row = GetParam();
    const Rs232Settings start{"ttyS1", 9600};
    fs.dialogs.OnRs232 = row.script;
    Crs232Config dialog(start, fs.prompter, page.SerialDeviceRoot);
    EXPECT_EQ(dialog.DoModal(fs.dialogs), row.result);
    EXPECT_EQ(dialog.Chosen, row.chosen);

    // The page takes exactly that port and rate, touches nothing else, and logs on OK only.
    page.PortRs232 = start.PortRs232;
    page.Baudrate = start.Baudrate;
    const std::string ipBefore = page.IpAdr;
    const std::size_t logged = page.Controls.LogEntries.size();
    page.ConfigureRs232();
    // Without a Chosen the page keeps start, ttyS1 at 9600.
    EXPECT_EQ((Rs232Settings{page.PortRs232, page.Baudrate}), row.chosen.value_or(start));
    EXPECT_EQ(page.IpAdr, ipBefore);
    EXPECT_EQ(page.Controls.LogEntries.size(), logged + (row.result == 1 ? 1 : 0));
}

// A refused name turns an OK answer into 2, while the other answers shown, -1 and 3, pass through
// as results.
INSTANTIATE_TEST_SUITE_P(
    Rows, Crs232Outcome,
    ::testing::Values(
        Rs232OutcomeCase{"OkAnswered", PickPort(false, false, 1), 1, Rs232Settings{"ttyS2", 57600}},
        Rs232OutcomeCase{"OkPressedInTheDialog", PickPort(false, true, 1), 1,
                         Rs232Settings{"ttyS2", 57600}},
        Rs232OutcomeCase{"Cancel", PickPort(false, false, 2), 2, std::nullopt},
        Rs232OutcomeCase{"RefusedOkThenCancel", PickPort(true, true, 2), 2, std::nullopt},
        Rs232OutcomeCase{"OkAnsweredForARefusedName", PickPort(true, false, 1), 2, std::nullopt},
        Rs232OutcomeCase{"NotShown", PickPort(false, false, -1), -1, std::nullopt},
        Rs232OutcomeCase{"AnyOtherAnswerIsTheResult", PickPort(false, false, 3), 3, std::nullopt},
        // An OK the dialog took stands even when the runner then answers Cancel.
        Rs232OutcomeCase{"OkPressedThenCancelAnswered", PickPort(false, true, 2), 2,
                         Rs232Settings{"ttyS2", 57600}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
