// Menu and accelerator resources in a text form meant to be written by hand, and binary menu templates.
//
// Menu:                                    Accelerators:
//   popup "&File"                            Ctrl+N      32777
//     item "&New\tCtrl+N" 32777              Alt+F4      32771
//     separator                              Shift+Del   100   noinvert
//     popup "&Recent"                        "a"         200      (a character, as WM_CHAR brings it)
//       item "One" 101 checked
//     end
//     item "E&xit" 32771 grayed
//   end
// Item options: grayed, disabled, checked, radio, default, break, barbreak, help. Texts take \t, \", \\.
// Ids are decimal or 0x hexadecimal. '#' starts a comment outside quotes.
#pragma once

#include <User/WinUser.h>

#include <string>
#include <vector>

class MenuResource {
 public:
  // Null with a message naming the line on bad input.
  static HMENU ParseMenu(const std::string& text, std::string* error);
  // Version 0 templates (header, then items with MF_* options, ids and UTF-16 texts).
  static HMENU ParseTemplate(const BYTE* data, size_t size, std::string* error);
  static bool ParseAccelerators(const std::string& text, std::vector<ACCEL>* table, std::string* error);
};
