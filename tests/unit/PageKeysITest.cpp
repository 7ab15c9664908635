/*
 * Drives each keyboard shortcut of a connected unit page through OnKeyDown and checks the effect
 * on the rig's system, simulated unit, window and file prompter. Each row builds a fresh SystemRig
 * with a unit added and page 0 connected, so no row sees another row's effect. The value OnKeyDown
 * returns says whether the ordinary dialog key processing follows, and only the Ctrl+R row expects
 * false.
 */
#include "support/SystemRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// True only when every one of the unit's four channels, indices 0 to 3, has its On flag equal to
// on. One channel that differs gives false.
bool AllOn(const SimUnit& unit, bool on) {
    for (int c = 0; c < 4; ++c) {
        if (unit.Channel(c).On != on) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(PageKeys, EachKeyReachesItsOperation) {
    struct Row {
        const char* name;
        Key key;
        bool ctrl;
        bool goesOn; // whether the ordinary dialog key processing follows
        // The page pointer is taken before the key is pressed. After Ctrl+R the page may be gone,
        // so a row may compare the pointer but must not dereference it.
        std::function<void(SystemRig&, const CLumatrelDlg*)> expect;
    };
    const std::vector<Row> rows = {
        {"F5 switches the unit's channels on", Key::F5, false, true,
         [](SystemRig& r, const CLumatrelDlg*) { EXPECT_TRUE(AllOn(r.sims[0], true)); }},
        {"F6 switches them off", Key::F6, false, true,
         [](SystemRig& r, const CLumatrelDlg*) { EXPECT_EQ(r.Received(0).back(), "LC H 0"); }},
        {"F7 asks for the page to be placed at the strip", Key::F7, false, true,
         [](SystemRig& r, const CLumatrelDlg* page) {
             // This compares pointer identity only and never reads through the pointer.
             EXPECT_EQ(r.view.Placed, std::vector<const CLumatrelDlg*>{page});
         }},
        {"Ctrl+A adds a unit", Key::A, true, true,
         [](SystemRig& r, const CLumatrelDlg*) { EXPECT_EQ(r.system.UnitCount, 3); }},
        {"Ctrl+R removes this unit and goes no further", Key::R, true, false,
         [](SystemRig& r, const CLumatrelDlg*) {
             // The page is gone: only what the window was told is looked at.
             EXPECT_EQ(r.system.UnitCount, 1);
             // The window was told to release exactly one page.
             EXPECT_EQ(r.view.Released.size(), 1u);
             // The unit received only this one command. The Ctrl+D row expects the same list.
             EXPECT_EQ(r.Received(0), std::vector<std::string>{"LC 0"});
         }},
        {"Ctrl+D disconnects", Key::D, true, true,
         [](SystemRig& r, const CLumatrelDlg*) {
             EXPECT_EQ(r.Page(0).Link, nullptr);
             EXPECT_EQ(r.Received(0), std::vector<std::string>{"LC 0"});
         }},
        {"Ctrl+C connects again", Key::C, true, true,
         [](SystemRig& r, const CLumatrelDlg*) {
             EXPECT_NE(r.Page(0).Link, nullptr);
             // Two sessions: the one the rig opened before the key, and the one Ctrl+C opened.
             EXPECT_EQ(r.servers[0]->SessionCount(), 2);
         }},
        {"Ctrl+F goes to the configuration loading", Key::F, true, true,
         [](SystemRig& r, const CLumatrelDlg*) {
             // Nothing goes to the unit. Loading is refused because the connection is still open,
             // as the prompter's message shows.
             EXPECT_TRUE(r.Received(0).empty());
             EXPECT_EQ(
                 r.fs.prompter.Messages,
                 std::vector<std::string>{"Load only possible if all connections are closed"});
         }},
        {"Ctrl+L goes to the configuration loading", Key::L, true, true,
         [](SystemRig& r, const CLumatrelDlg*) {
             EXPECT_EQ(
                 r.fs.prompter.Messages,
                 std::vector<std::string>{"Load only possible if all connections are closed"});
         }},
        {"Ctrl+S goes to the configuration saving", Key::S, true, true,
         [](SystemRig& r, const CLumatrelDlg*) {
             // ASSERT rather than EXPECT, so the next line never indexes an empty list.
             ASSERT_EQ(r.fs.prompter.FileRequests.size(), 1u);
             EXPECT_EQ(r.fs.prompter.FileRequests[0].Title, "Select IniFile to save Config");
         }},
        {"C without Ctrl does nothing", Key::C, false, true,
         [](SystemRig& r, const CLumatrelDlg*) { EXPECT_EQ(r.servers[0]->SessionCount(), 1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The expectations show the system holds two units after this setup: Ctrl+A makes three
        // and Ctrl+R leaves one.
        SystemRig rig;
        rig.system.AddUnit();
        rig.Connect(0, 0);
        CLumatrelDlg* page = &rig.Page(0);
        // Pressing the key and checking the continue flag happen before the row's own expectations
        // run.
        EXPECT_EQ(page->OnKeyDown(row.key, row.ctrl), row.goesOn);
        row.expect(rig, page);
    }
}
