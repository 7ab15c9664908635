// The TCP/IP dialog's list of units that answered the enquiry tells a unit that has a session
// with a program already from one that has none.
#include "GuiRig.h"
#include "SimDiscovery.h"
#include "gui/TcpConfigDialog.h"

#include <QComboBox>
#include <QTest>

#include <chrono>
#include <string>
#include <thread>

namespace {

class DiscoveryGui : public Gui {
public:
    DiscoveryGui() {
        SimIdentity identity = local.unit.Identity();
        identity.SerialNumber = "3302";
        identity.IpAddress = "127.0.0.1";
        local.unit.SetIdentity(identity);
        fs.adapters = FixedNetworkAdapters({{"lo", 0x7F010001u, 0xFFFF0000u}});
    }
    // What the TCP/IP dialog, opened from the page's Interface menu, listed; the dialog is
    // cancelled.
    std::string Listed() {
        std::string line;
        // Queued before the menu item is triggered, because the dialog then runs modally and the
        // callback only gets to run from inside its event loop; rejecting the dialog ends that
        // loop so trigger() returns.
        WhenModal([&line](QWidget* modal) {
            auto* dialog = qobject_cast<TcpConfigDialog*>(modal);
            if (dialog == nullptr) {
                ADD_FAILURE() << "not the TCP/IP dialog";
                modal->close();
                return;
            }
            if (dialog->FoundList->count() > 0) {
                line = dialog->FoundList->itemText(0).toStdString();
            }
            dialog->reject();
        });
        QAction* configure = Gui::Action(Shown().Menus(), QStringLiteral("Configure"));
        // A text that ends with neither expected phrase, so the test fails and prints it.
        if (configure == nullptr) {
            return "no Configure item";
        }
        configure->trigger();
        QApplication::processEvents();
        return line;
    }
    bool SessionSettles(bool inSession) {
        // Polls every 10 ms, at most 500 times (about 5 seconds), because the unit's session state
        // may lag the page's connect or disconnect; the last comparison is returned, so a timeout
        // gives false.
        for (int i = 0; i < 500 && local.unit.InSession() != inSession; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return local.unit.InSession() == inSession;
    }

    LocalUnit local;
    // Declared after local so that local.unit exists when it is built, and is destroyed first.
    SimDiscovery answers{local.unit, fs.discoveryPort, "127.1.255.255"};
};

// The size check comes first so text.size() - end.size() cannot wrap around; an empty end always
// matches.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(DiscoveryGui, AUnitWithASessionIsListedAsAlreadyConnected) {
    // Real dialogs, so the Configure item opens an actual TcpConfigDialog for Listed() to read.
    Start(false, true);
    Connect(0, local);
    ASSERT_TRUE(SessionSettles(true));
    const std::string whileConnected = Listed();
    EXPECT_TRUE(EndsWith(whileConnected, "already connected")) << whileConnected;

    // The same unit, still answering the enquiry, must now be listed as having no session.
    QAction* disconnect = Gui::Action(Shown().Menus(), QStringLiteral("Disconnect"));
    ASSERT_NE(disconnect, nullptr);
    disconnect->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(SessionSettles(false));
    const std::string afterwards = Listed();
    EXPECT_TRUE(EndsWith(afterwards, "not connected")) << afterwards;
}

} // namespace
