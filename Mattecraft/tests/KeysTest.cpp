// The program's key table: every key reaches a command the main window handles.
#include <User/WinUser.h>
#include <gtest/gtest.h>

#include <map>

TEST(KeysTest, KeysBindTheMenuCommands) {
  HACCEL table = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(135));
  ASSERT_NE(nullptr, table);
  ACCEL entries[32];
  // The call copies at most 32 entries and returns how many it copied, so the loop below reads
  // only filled slots.
  int count = CopyAcceleratorTableW(table, entries, 32);
  std::map<std::pair<int, WORD>, WORD> commands;
  // The mask drops flags such as FVIRTKEY that the cases don't list, so Ctrl+S is found under
  // {FCONTROL, 'S'}. Of two entries with the same pair, the later one wins.
  for (int i = 0; i < count; ++i) commands[{entries[i].fVirt & (FCONTROL | FALT), entries[i].key}] = entries[i].cmd;
  struct Case {
    const char* name;
    int mods;
    WORD key;
    WORD command;
  } cases[] = {
      {"Ctrl+S saves the project (not the unhandled 32776)", FCONTROL, 'S', 57603},
      {"Ctrl+N new project", FCONTROL, 'N', 32777},
      {"Ctrl+O load project", FCONTROL, 'O', 32775},
      {"Ctrl+L load scene", FCONTROL, 'L', 32817},
      {"Ctrl+Z undo", FCONTROL, 'Z', 57643},
      {"Ctrl+Y redo", FCONTROL, 'Y', 57644},
      {"Alt+F4 exit", FALT, VK_F4, 32771},
      {"Ctrl+0 scene source pane", FCONTROL, '0', 32792},
      {"Ctrl+3 C source pane", FCONTROL, '3', 32791},
  };
  for (const Case& c : cases) {
    // Indexing the map with an unbound pair yields 0, so a missing key fails the comparison below.
    WORD bound = commands[std::make_pair(c.mods, c.key)];
    EXPECT_EQ(c.command, bound) << c.name;
  }
  DestroyAcceleratorTable(table);
}
