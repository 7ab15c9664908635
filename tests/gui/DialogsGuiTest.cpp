// The setup dialogs, opened from the menus and driven through their widgets as a person
// does: what OK, Cancel and a refusal do, and what reaches the unit page and the units.
#include "GuiRig.h"
#include "SimDiscovery.h"
#include "dialogs/CChannelMap.h"
#include "gui/ChannelMapDialog.h"
#include "gui/GlobalCurrentDialog.h"
#include "gui/IpAddressEdit.h"
#include "gui/Rs232ConfigDialog.h"
#include "gui/TcpConfigDialog.h"
#include "support/LogLines.h"
#include "support/PtyPair.h"
#include "support/TempFolder.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTest>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Returns the first push button whose text, with & mnemonic marks removed, equals the given text,
// so "&OK" matches "OK"; returns null when none does.
QPushButton* ButtonOf(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text().remove(QLatin1Char('&')) == text) {
            return button;
        }
    }
    return nullptr;
}

void Click(QWidget* dialog, const QString& text) {
    QPushButton* button = ButtonOf(dialog, text);
    // ASSERT in a void helper returns from the helper only; the caller goes on after a failed
    // lookup.
    ASSERT_NE(button, nullptr) << text.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    // Flushes events so whatever the click starts, such as closing the dialog or showing a
    // refusal, is done before the caller looks.
    QApplication::processEvents();
}

// Replaces a field's text by typing, as a person does after selecting what is there.
void TypeInto(QWidget* field, const QString& text) {
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        // Selecting everything first makes the typed keys replace the field's text instead of
        // adding to it.
        edit->selectAll();
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) {
        spin->selectAll();
    }
    QTest::keyClicks(field, text);
}

// Types text key by key into whichever widget has the focus at each key, as a person does.
void TypeAtFocus(const QString& text) {
    for (const QChar c : text) {
        // The focus widget is read again for each key, so a field that passes the focus on, after
        // a dot or once it is full, gets the keys that follow.
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QTest::keyClick(at, c.toLatin1());
    }
}

// Moves a drop-down list's selection down by steps with the keyboard.
void StepDown(QComboBox* list, int steps) {
    // Each Down key moves the current entry one step.
    list->setFocus();
    for (int i = 0; i < steps; ++i) {
        QTest::keyClick(list, Qt::Key_Down);
    }
}

class Dialogs : public Gui {
public:
    void StartWithRealDialogs() { Start(false, true); }
    void OpenConfigure() {
        // The dialog opens modally from this trigger, so a WhenModal handler must be set before
        // this is called.
        Action(Shown().Menus(), QStringLiteral("Configure"))->trigger();
        QApplication::processEvents();
    }
    void UseTcp() {
        // Triggered only when the page uses another interface, so a page already on TCP is left as
        // it is.
        if (Page(0).SelectedIf != "TCP") {
            Action(Shown().Menus(), QStringLiteral("TCP/IP"))->trigger();
        }
    }
    // Unit 3301 at 127.0.0.77 answers the enquiry on the one loopback adapter; the window is
    // started with its real dialogs and the first unit on TCP.
    void StartWithAFoundUnit() {
        SimIdentity identity;
        identity.SerialNumber = "3301";
        identity.IpAddress = "127.0.0.77";
        found = std::make_unique<SimUnit>(identity);
        // The responder answers enquiries on the discovery port at 127.1.255.255.
        answers = std::make_unique<SimDiscovery>(*found, fs.discoveryPort, "127.1.255.255");
        fs.adapters = FixedNetworkAdapters({{"lo", 0x7F010001u, 0xFFFF0000u}});
        StartWithRealDialogs();
        UseTcp();
    }
    // Both objects are held for the whole test, so the unit keeps answering each time the dialog
    // is opened.
    std::unique_ptr<SimUnit> found;
    std::unique_ptr<SimDiscovery> answers;
};

} // namespace

// The found list holds the one unit; picking it and pressing OK gives the page its address and
// serial number, clears ManualIp, and logs the address with port 23.
TEST_F(Dialogs, TcpPickingAFoundUnitTakesItsAddressAndSerialNumber) {
    StartWithAFoundUnit();
    bool listed = false;
    WhenModal([&listed](QWidget* modal) {
        auto* dialog = qobject_cast<TcpConfigDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Computed inside the handler and checked after the dialog closes, once OpenConfigure has
        // returned.
        listed = dialog->FoundList->count() == 1 &&
                 dialog->FoundList->itemText(0).startsWith(QStringLiteral("3301"));
        StepDown(dialog->FoundList, 1);
        Click(dialog, QStringLiteral("OK"));
    });
    OpenConfigure();
    EXPECT_TRUE(listed);
    EXPECT_EQ(Page(0).IpAdr, "127.0.0.77");
    EXPECT_EQ(Page(0).SerNr, "3301");
    EXPECT_FALSE(Page(0).ManualIp);
    EXPECT_TRUE(Logged(Page(0),
                       ">> Using IP-Address \"127.0.0.77\" for RKM5 Device, port number used: 23"));
}

TEST_F(Dialogs, TcpTypingAHostNameClearsTheAddressAndOkTakesTheName) {
    StartWithRealDialogs();
    UseTcp();
    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TcpConfigDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        TypeInto(dialog->HostName, QStringLiteral("rkm5-hall"));
        // As soon as a host name is typed, all four address fields read 0.
        EXPECT_EQ(dialog->Address->Fields(), (std::array<int, 4>{0, 0, 0, 0}));
        Click(dialog, QStringLiteral("OK"));
    });
    OpenConfigure();
    EXPECT_EQ(Page(0).HostName, "rkm5-hall");
    // OK with a host name leaves the page's address empty.
    EXPECT_EQ(Page(0).IpAdr, "");
    EXPECT_TRUE(
        Logged(Page(0), ">> Using Hostname \"rkm5-hall\" for RKM5 Device, port number used: 23"));
}

TEST_F(Dialogs, TcpTypingAnAddressAndCancellingChangesNothing) {
    StartWithRealDialogs();
    UseTcp();
    const std::string before = Page(0).IpAdr;
    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TcpConfigDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        TypeInto(dialog->Address->Field(0), QStringLiteral("10"));
        Click(dialog, QStringLiteral("Cancel"));
    });
    OpenConfigure();
    EXPECT_EQ(Page(0).IpAdr, before);
    EXPECT_FALSE(Page(0).ManualIp);
    // Cancel keeps the address and ManualIp; the last log line is the cancel line.
    EXPECT_EQ(Page(0).Controls.LogEntries.back(), ">> TCP config dialog canceled");
}

// The address box takes what a person types, pastes or deletes as one address; the page gets
// what OK took, and a refused field says why and keeps its number.
TEST_F(Dialogs, TcpTheAddressBoxTakesAnAddressAsAPersonEntersIt) {
    // One way of entering an address, with the address the page must hold after OK and whether the
    // entry must show the refusal note.
    struct Row {
        const char* name;
        std::function<void(IpAddressEdit*)> enter; // starting in the first field, all selected
        const char* address;                       // what OK gives the page
        bool refused;
    };
    // Wraps plain typing at the focus as a row's entry step.
    auto typed = [](const char* text) {
        return [text](IpAddressEdit*) { TypeAtFocus(QString::fromUtf8(text)); };
    };
    const std::vector<Row> rows = {
        {"DotsMoveToTheNextField", typed("10.1.2.3"), "10.1.2.3", false},
        {"AFullFieldMovesOn", typed("192168001002"), "192.168.1.2", false},
        {"ASecondDotIsIgnored", typed("10..1.2.3"), "10.1.2.3", false},
        {"ADotAfterAFullFieldIsIgnored", typed("192.168.1.2"), "192.168.1.2", false},
        {"BackspaceAtAFieldsStartMovesBack",
         [](IpAddressEdit*) {
             TypeAtFocus(QStringLiteral("10.1"));
             for (int i = 0; i < 3; ++i) {
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
             }
             TypeAtFocus(QStringLiteral("2.7.7.7"));
         },
         "12.7.7.7", false},
        {"PastingAnAddressFillsAllFour",
         [](IpAddressEdit* box) {
             // Paste is sent to the first field; the whole address is spread over the four fields.
             QApplication::clipboard()->setText(QStringLiteral("10.20.30.40"));
             QTest::keySequence(box->Field(0), QKeySequence::Paste);
         },
         "10.20.30.40", false},
        {"AFieldAbove255IsRefusedAndKeepsItsNumber", typed("300"), "30.0.0.0", true},
        {"APastedAddressWithAFieldAbove255IsRefusedWhole",
         [](IpAddressEdit* box) {
             QApplication::clipboard()->setText(QStringLiteral("10.256.1.1"));
             QTest::keySequence(box->Field(0), QKeySequence::Paste);
         },
         "0.0.0.0", true},
        {"255IsAField", typed("255.255.0.1"), "255.255.0.1", false},
    };
    StartWithRealDialogs();
    UseTcp();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Page(0).IpAdr = "0.0.0.0";
        bool refusedShown = false;
        QString fieldText;
        WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TcpConfigDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // The dialog is made the active window so setFocus takes effect and the typing helpers
            // find a focus widget.
            QApplication::setActiveWindow(dialog);
            dialog->Address->Field(0)->setFocus();
            dialog->Address->Field(0)->selectAll();
            row.enter(dialog->Address);
            QApplication::processEvents();
            // A refusal counts as shown only when the note is visible and names the 0 to 255
            // range.
            refusedShown = dialog->AddressNote->isVisible() &&
                           dialog->AddressNote->text().contains(QStringLiteral("0 to 255"));
            fieldText = dialog->Address->Field(0)->text();
            Click(dialog, QStringLiteral("OK"));
        });
        OpenConfigure();
        EXPECT_EQ(Page(0).IpAdr, row.address);
        EXPECT_EQ(refusedShown, row.refused);
        if (row.refused) {
            // The field kept what it held before the refused entry.
            EXPECT_EQ(fieldText.toStdString() + ".0.0.0", row.address);
        }
    }
}

// What the list highlights is the unit OK takes: nothing on opening on another address, the
// unit once it is picked, nothing again once an address is typed.
TEST_F(Dialogs, TcpTheHighlightedUnitIsTheOneOkTakes) {
    // One found unit and three openings of the dialog: on another address, picking the unit, then
    // typing over it.
    StartWithAFoundUnit();
    // An address that differs from the found unit's 127.0.0.77.
    Page(0).IpAdr = "10.0.0.5";
    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TcpConfigDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->FoundList->count(), 1);
        EXPECT_EQ(dialog->FoundList->currentIndex(), -1);
        // The list taking the focus with nothing highlighted changes nothing.
        dialog->FoundList->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(dialog->Address->Fields(), (std::array<int, 4>{10, 0, 0, 5}));
        Click(dialog, QStringLiteral("OK"));
    });
    OpenConfigure();
    EXPECT_EQ(Page(0).IpAdr, "10.0.0.5");

    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TcpConfigDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        StepDown(dialog->FoundList, 1);
        EXPECT_EQ(dialog->FoundList->currentIndex(), 0);
        // Picking the entry fills the address fields with the found unit's address.
        EXPECT_EQ(dialog->Address->Fields(), (std::array<int, 4>{127, 0, 0, 77}));
        Click(dialog, QStringLiteral("OK"));
    });
    OpenConfigure();
    EXPECT_EQ(Page(0).IpAdr, "127.0.0.77");
    EXPECT_EQ(Page(0).SerNr, "3301");

    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TcpConfigDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Reopened on the unit OK took: it is the one highlighted.
        EXPECT_EQ(dialog->FoundList->currentIndex(), 0);
        QApplication::setActiveWindow(dialog);
        dialog->Address->Field(0)->setFocus();
        dialog->Address->Field(0)->selectAll();
        TypeAtFocus(QStringLiteral("10.9.9.9"));
        // Typing an address clears the highlight, so OK takes the typed address.
        EXPECT_EQ(dialog->FoundList->currentIndex(), -1);
        Click(dialog, QStringLiteral("OK"));
    });
    OpenConfigure();
    EXPECT_EQ(Page(0).IpAdr, "10.9.9.9");
}

// Builds a folder of device names for the port list: three plain names and a serial/by-id link.
// The page's device root is set to it and ttyS1 is selected before each test.
class Rs232Dialog : public Dialogs {
public:
    void SetUp() override {
        for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0"}) {
            root.Touch(name);
        }
        fs::create_directories(root.Path() / "serial" / "by-id");
        // The relative target resolves from serial/by-id to the folder's own ttyUSB0.
        fs::create_symlink("../../ttyUSB0", root.Path() / "serial" / "by-id" / "usb-FTDI_X");
        StartWithRealDialogs();
        Page(0).SerialDeviceRoot = root.Path().string();
        Page(0).PortRs232 = "ttyS1";
    }
    TempFolder root;
    // A terminal pair whose slave path is a character device, so the port check can accept it.
    PtyPair pty;
};

TEST_F(Rs232Dialog, ATypedNameThatIsNoDeviceIsRefusedAndTheDialogStaysOpen) {
    // notes.txt is a regular file in the device folder, so the port check refuses it.
    const QString notes = QString::fromStdString(root.Touch("notes.txt").string());
    const QString terminal = QString::fromStdString(pty.SlavePath());
    bool stayedOpen = false;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<Rs232ConfigDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        TypeInto(dialog->Port->lineEdit(), notes);
        Click(dialog, QStringLiteral("OK"));
        // Read after the refused OK: the dialog must still be shown, and the second OK then takes
        // the terminal path.
        stayedOpen = dialog->isVisible();
        TypeInto(dialog->Port->lineEdit(), terminal);
        Click(dialog, QStringLiteral("OK"));
    });
    OpenConfigure();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(fs.prompter.Messages,
              Lines{"Serial port \"" + notes.toStdString() +
                    "\" cannot be used: " + notes.toStdString() + " is not a character device."});
    EXPECT_EQ(Page(0).PortRs232, pty.SlavePath());
    // The accepted port is logged with the rate it kept, 115200.
    EXPECT_EQ(Page(0).Controls.LogEntries.back(),
              "RS232 Com device selected. Port: " + pty.SlavePath() + ", baudrate 115200");
}

TEST_F(Rs232Dialog, TheStableNameIsChosenFromTheListWithTheBaudRate) {
    const std::string byId = (root.Path() / "serial" / "by-id" / "usb-FTDI_X").string();
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<Rs232ConfigDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->Port->isEditable());
        EXPECT_EQ(dialog->Port->currentText(), QStringLiteral("ttyS1"));
        // Two Down steps from ttyS1 land on the by-id path, which the list shows in full.
        StepDown(dialog->Port, 2);
        EXPECT_EQ(dialog->Port->currentText().toStdString(), byId);
        // One Down step on the rate list moves from 115200 to 128000.
        StepDown(dialog->Baud, 1);
        Click(dialog, QStringLiteral("OK"));
    });
    OpenConfigure();
    EXPECT_EQ(Page(0).PortRs232, byId);
    EXPECT_EQ(Page(0).Baudrate, 128000);
}

TEST_F(Rs232Dialog, CancelKeepsThePortAndTheRate) {
    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<Rs232ConfigDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        StepDown(dialog->Port, 1);
        StepDown(dialog->Baud, 1);
        Click(dialog, QStringLiteral("Cancel"));
    });
    const std::size_t log = Page(0).Controls.LogEntries.size();
    OpenConfigure();
    EXPECT_EQ(Page(0).PortRs232, "ttyS1");
    EXPECT_EQ(Page(0).Baudrate, 115200);
    // Cancel also adds no log line.
    EXPECT_EQ(Page(0).Controls.LogEntries.size(), log);
}

TEST_F(Dialogs, ChannelMapRefusesACombinationAndStaysOpenThenTakesAnAcceptedOne) {
    StartWithRealDialogs();
    bool stayedOpen = false;
    WhenModal([&stayedOpen](QWidget* modal) {
        auto* dialog = qobject_cast<ChannelMapDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // A set to 2 and B set to 1 is a combination the dialog refuses: it shows
        // CChannelMap::RefusalText and stays open.
        StepDown(dialog->Lists[0], 2);
        StepDown(dialog->Lists[1], 1);
        Click(dialog, QStringLiteral("Apply"));
        stayedOpen = dialog->isVisible();
        // Clear sets all four lists back to 0 before the accepted combination is entered.
        Click(dialog, QStringLiteral("Clear"));
        for (QComboBox* list : dialog->Lists) {
            EXPECT_EQ(list->currentText(), QStringLiteral("0"));
        }
        // A set to 2, C to 1, D to 1 and B left at 0 is accepted and logged as A->2, B->0, C->1,
        // D->1.
        StepDown(dialog->Lists[0], 2);
        StepDown(dialog->Lists[2], 1);
        StepDown(dialog->Lists[3], 1);
        Click(dialog, QStringLiteral("Apply"));
    });
    Action(Shown().Menus(), QStringLiteral("Manual channel assignment configuration"))->trigger();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(fs.prompter.Messages, Lines{CChannelMap::RefusalText});
    EXPECT_EQ(Page(0).ModulesPerChannel, (std::array<std::int32_t, 4>{2, 0, 1, 1}));
    EXPECT_EQ(Page(0).Controls.LogEntries.back(),
              ">>Channel mapping done, seleted: A->2, B->0, C->1, D->1");
}

TEST_F(Dialogs, ChannelMapCancelLeavesTheNumbers) {
    StartWithRealDialogs();
    const std::size_t log = Page(0).Controls.LogEntries.size();
    WhenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<ChannelMapDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        StepDown(dialog->Lists[0], 1);
        Click(dialog, QStringLiteral("Cancel"));
    });
    Action(Shown().Menus(), QStringLiteral("Manual channel assignment configuration"))->trigger();
    // After Cancel, all four numbers stay 0 and nothing is logged.
    EXPECT_EQ(Page(0).ModulesPerChannel, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Page(0).Controls.LogEntries.size(), log);
}

// Two connected units where the second one's channel at index 1 allows only 300 to 1500. The
// dialog's range is 300 to 1500, and frames from connecting are cleared.
class GlobalCurrent : public Dialogs {
public:
    void SetUp() override {
        SimChannel limited = second.unit.Channel(1);
        limited.CurrentMin = 300;
        limited.CurrentMax = 1500;
        second.unit.SetChannel(1, limited);
        StartWithRealDialogs();
        system->AddUnit();
        // Events are flushed after adding the unit so its page exists before the second
        // connection.
        QApplication::processEvents();
        Connect(0, first);
        Connect(1, second);
        first.unit.ClearReceivedCommands();
        second.unit.ClearReceivedCommands();
    }
    // The handler is set before the system menu item is triggered, since the dialog opens modally
    // from that trigger.
    void Open(std::function<void(GlobalCurrentDialog*)> act) {
        WhenModal([act](QWidget* modal) {
            auto* dialog = qobject_cast<GlobalCurrentDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            act(dialog);
        });
        Action(window->Menus(), QStringLiteral("Set global LED current"))->trigger();
        QApplication::processEvents();
    }
    // Drags the slider's knob to the position of value with the mouse.
    static void Drag(QSlider* slider, int value) {
        // The knob's centre for a value is half the knob's length plus the position QStyle gives
        // that value across the track, which is the slider's width minus the knob length.
        const int length = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
        auto at = [&](int v) {
            return QPoint(length / 2 + QStyle::sliderPositionFromValue(slider->minimum(),
                                                                       slider->maximum(), v,
                                                                       slider->width() - length),
                          slider->height() / 2);
        };
        // Pressing on the knob where it is now drags it; a press elsewhere on the track would only
        // page it.
        QTest::mousePress(slider, Qt::LeftButton, {}, at(slider->value()));
        QTest::mouseMove(slider, at(value));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, at(value));
    }
    LocalUnit first;
    LocalUnit second;
};

TEST_F(GlobalCurrent, TheBoxAndTheSliderFollowEachOtherWithinTheCommonRange) {
    int range[2] = {0, 0};
    int sliderAfterTyping = 0;
    QString boxAfterDragging;
    int sliderAfterDragging = 0;
    Open([&](GlobalCurrentDialog* dialog) {
        range[0] = dialog->Slider->minimum();
        range[1] = dialog->Slider->maximum();
        TypeInto(dialog->Current, QStringLiteral("700"));
        sliderAfterTyping = dialog->Slider->value();
        // The drag lands on a whole pixel, so the check is that the slider left 700 and the box
        // shows the slider's new value, not that it reached 1200 exactly.
        Drag(dialog->Slider, 1200);
        sliderAfterDragging = dialog->Slider->value();
        boxAfterDragging = dialog->Current->text();
        // The dialog's cancel button is labelled Abbrechen; cancelling sends nothing to either
        // unit.
        Click(dialog, QStringLiteral("Abbrechen"));
    });
    EXPECT_EQ(range[0], 300);
    EXPECT_EQ(range[1], 1500);
    EXPECT_EQ(sliderAfterTyping, 700);
    EXPECT_NE(sliderAfterDragging, 700);
    EXPECT_EQ(boxAfterDragging, QString::number(sliderAfterDragging));
    EXPECT_TRUE(first.Received().empty());
    EXPECT_TRUE(second.Received().empty());
}

TEST_F(GlobalCurrent, OkSendsTheTypedCurrentToEveryChannelInUse) {
    Open([](GlobalCurrentDialog* dialog) {
        TypeInto(dialog->Current, QStringLiteral("700"));
        Click(dialog, QStringLiteral("OK"));
    });
    // OK sends IY with the typed current to channels E to H, in order, and both units get the same
    // four frames.
    const Lines all = {"IY E 700", "IY F 700", "IY G 700", "IY H 700"};
    EXPECT_EQ(first.Received(), all);
    EXPECT_EQ(second.Received(), all);
}

TEST_F(GlobalCurrent, ACurrentOutsideTheCommonRangeIsRefusedAndTheDialogStaysOpen) {
    bool stayedOpen = false;
    Open([&stayedOpen](GlobalCurrentDialog* dialog) {
        // 1700 is above the common maximum of 1500, so OK is refused with a message naming the
        // range.
        TypeInto(dialog->Current, QStringLiteral("1700"));
        Click(dialog, QStringLiteral("OK"));
        stayedOpen = dialog->isVisible();
        Click(dialog, QStringLiteral("Abbrechen"));
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(fs.prompter.Messages, Lines{"Enter an integer between 300 and 1500."});
    EXPECT_TRUE(first.Received().empty());
    EXPECT_TRUE(second.Received().empty());
}
