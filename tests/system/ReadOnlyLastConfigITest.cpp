// LastConfig.ini that its owner made read-only, at exit.
#include "platform/FormatSystemError.h"
#include "support/FileText.h"
#include "support/SystemRig.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fsys = std::filesystem;

// A file nobody may write is left as it is and named in the message, even where the rename
// of a new file over it would succeed (as root, or in a folder the operator may write); a
// file its owner may write is saved.
TEST(ConfigurationExit, AReadOnlyLastConfigIsRefusedWithItsName) {
    struct Row {
        const char* name;
        fsys::perms perms;
        bool saved;
    };
    const fsys::perms readOnly =
        fsys::perms::owner_read | fsys::perms::group_read | fsys::perms::others_read;
    for (const Row& row : {Row{"ReadOnlyForEveryone", readOnly, false},
                           Row{"WritableByItsOwner", readOnly | fsys::perms::owner_write, true}}) {
        SCOPED_TRACE(row.name);
        SystemRig rig;
        rig.Connect(0, 0);
        const std::string path = rig.fs.LastConfigPath();
        fsys::create_directories(fsys::path(path).parent_path());
        const std::string before = "[General]\r\nCount_RKM5=3\r\n";
        std::ofstream(path, std::ios::binary) << before;
        fsys::permissions(path, row.perms);

        rig.system.OnExitButton();

        if (row.saved) {
            EXPECT_TRUE(rig.fs.prompter.Messages.empty());
            EXPECT_NE(ReadFile(path), before);
        } else {
            EXPECT_EQ(rig.fs.prompter.Messages,
                      std::vector<std::string>{"configuration could not be saved: " + path +
                                               "\nCannot write " + path + ": " +
                                               FormatSystemError(EACCES)});
            EXPECT_EQ(ReadFile(path), before);
        }
        EXPECT_EQ(fsys::status(path).permissions() & fsys::perms::all, row.perms);
        EXPECT_EQ(rig.system.ModalResult, 1) << "the program still ends";
    }
}

} // namespace
