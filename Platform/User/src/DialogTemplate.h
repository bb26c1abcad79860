// A dialog template read from our text form or from the in-memory DLGTEMPLATE/DLGTEMPLATEEX form.
#pragma once

#include <User/WinUser.h>

#include <cstddef>
#include <string>
#include <vector>

struct DialogItem {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  DWORD id = 0;
  std::wstring className;
  std::wstring text;
  WORD textOrdinal = 0;  // resource id given as the text (icons of statics); 0 when text is a string
  std::vector<BYTE> data;
};

class DialogTemplate {
 public:
  // Text form, one dialog per file (UTF-8):
  //   size <cx> <cy>                 client size in dialog units (required)
  //   position <x> <y>
  //   style <flags>                  names (WS_POPUP, DS_MODALFRAME, ...) or numbers; "not <flag>" removes
  //   exstyle <flags>
  //   caption "<text>"
  //   font <points> "<face>" [<weight> [<italic>]]
  //   menu <id or "name">
  //   class "<name>"
  //   control <class> "<text>" <id> <x> <y> <cx> <cy> [<flags>] [exstyle <flags>]
  // Controls are WS_CHILD | WS_VISIBLE unless "not WS_VISIBLE" is given; a number instead of the text is a
  // resource id (a static's icon). '|' and ',' may separate values; "#" and "//" start a comment line.
  static bool FromText(const std::string& text, DialogTemplate& out, std::string& error);
  // In-memory form; size is the number of readable bytes (SIZE_MAX when unknown).
  static bool FromBinary(const void* data, size_t size, DialogTemplate& out, std::string& error);
  // A resource's bytes: the binary form when they look like one, else the text form.
  static bool FromResource(const void* data, size_t size, DialogTemplate& out, std::string& error);
  // A template given only by its address (the indirect calls): the binary form, or the zero-ended text
  // form, as programs pass the locked bytes of a DIALOG resource.
  static bool FromMemory(const void* data, DialogTemplate& out, std::string& error);

  // The value of a style name of the text form (WS_*, WS_EX_*, DS_*, and the control styles).
  static bool StyleValue(const std::string& name, DWORD& value);

  DWORD style = WS_POPUP | WS_BORDER | WS_SYSMENU;
  DWORD exStyle = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  std::wstring menu;
  WORD menuOrdinal = 0;
  std::wstring className;
  std::wstring caption;
  bool hasFont = false;
  int pointSize = 8;
  int weight = FW_NORMAL;
  bool italic = false;
  std::wstring face = L"MS Shell Dlg";
  std::vector<DialogItem> items;
};
