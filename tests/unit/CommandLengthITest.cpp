// A command longer than the link can frame never leaves: it is refused with the length a
// command may have, and the link stays for the next one.
#include "support/SimulatedPage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// The longest command each link frames.
template <class Transport> constexpr int kLimit = 0;
template <> constexpr int kLimit<Tcp> = 507;
template <> constexpr int kLimit<Serial> = 253;

template <class Transport> class CommandLength : public PageRig<Transport>, public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(this->OpenLink()); }

    // A command the unit answers shortly, however long it is.
    static std::string CommandOf(int length) { return "IF " + std::string(length - 3, 'A'); }

    void Type(const std::string& text) {
        this->page.Controls.CommandBox.Text = text;
        this->page.OnCommandTextEdited();
        this->page.SendCommandLine();
    }
    void RunFile(const std::string& text) {
        const std::string path = (folder.Path() / "long.txt").string();
        std::ofstream(path, std::ios::binary) << text << "\n";
        this->fs.prompter.FileAnswers.assign(1, path);
        ASSERT_TRUE(this->page.RunCommandFile());
    }
    // What the page logs after the echo of a command of this length that it refused.
    static std::string Refusal(int length) {
        return "++ Error: Command not sent, it is " + std::to_string(length) +
               " characters long; a command may be at most " + std::to_string(kLimit<Transport>) +
               " characters long";
    }

    TempFolder folder;
};

using Transports = ::testing::Types<Tcp, Serial>;
TYPED_TEST_SUITE(CommandLength, Transports, TransportNames);

struct LengthRow {
    const char* Name;
    int BeyondLimit; // characters beyond the link's limit; 0 and below fit
    bool FromFile;   // sent from a command file, else typed
};

const LengthRow kRows[] = {
    {"TypedLongestThatFits", 0, false}, {"TypedOneTooLong", 1, false},
    {"TypedFourTooLong", 4, false},     {"FromAFileLongestThatFits", 0, true},
    {"FromAFileOneTooLong", 1, true},
};

TYPED_TEST(CommandLength, IsSentWhenItFitsAndOtherwiseRefusedWithTheLinkKept) {
    for (const LengthRow& row : kRows) {
        SCOPED_TRACE(row.Name);
        const int length = kLimit<TypeParam> + row.BeyondLimit;
        const std::string command = this->CommandOf(length);
        this->unit.ClearReceivedCommands();
        const std::size_t before = this->LogSize();
        if (row.FromFile) {
            this->RunFile(command);
        } else {
            this->Type(command);
        }
        const Texts logged = this->LogSince(before);
        const std::string echo = (row.FromFile ? "Send: " : "Send > ") + command;
        const bool refused = row.BeyondLimit > 0;
        EXPECT_EQ(std::count(logged.begin(), logged.end(), echo), 1);
        EXPECT_EQ(std::count(logged.begin(), logged.end(), this->Refusal(length)), refused ? 1 : 0);
        EXPECT_EQ(this->unit.ReceivedCommands(), refused ? Texts{} : Texts{command});
        EXPECT_FALSE(this->Logged(">> Info: Disconnect complete"));
        EXPECT_TRUE(this->fs.prompter.Messages.empty());
        ASSERT_NE(this->page.Link, nullptr);
        EXPECT_EQ(this->page.IsConnected, 1);

        // The link still carries the next command.
        this->unit.ClearReceivedCommands();
        this->Type("VR");
        EXPECT_EQ(this->unit.ReceivedCommands(), Texts{"VR"});
        EXPECT_EQ(this->Log().back().rfind("Receive < vr ", 0), 0u) << this->Log().back();
    }
}

} // namespace
