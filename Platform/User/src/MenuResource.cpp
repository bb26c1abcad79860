/*
 * Turns menu and accelerator descriptions into live menus and ACCEL tables. Text goes through
 * Lines and Tokenize, then each text parser works line by line on the tokens. ParseMenu nests by
 * keeping a stack of open menus, ParseTemplate by recursion over the binary data. A submenu is
 * attached to its parent before it is filled, so destroying the outermost menu frees a half-built
 * tree. Failures put a message in *error, which may be null, and the two menu parsers then answer
 * null.
 */
#include "MenuResource.h"

#include <Win32/StringApi.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>

namespace {
struct Token {
  std::string text;
  bool quoted = false;
};

std::wstring Wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], n);
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Splits one line into words and quoted texts; false with a message on an unterminated quote.
bool Tokenize(const std::string& line, std::vector<Token>* out, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Token t;
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // A backslash takes the next character with it: \t and \n become control characters and
        // others stand for themselves, so \" does not close the text.
        if (d == '\\' && i < line.size()) {
          char e = line[i++];
          d = e == 't' ? '\t' : e == 'n' ? '\n' : e;
        }
        t.text.push_back(d);
      }
      if (!closed) {
        *error = "unterminated text";
        return false;
      }
      out->push_back(t);
    } else {
      Token t;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != '#') t.text.push_back(line[i++]);
      out->push_back(t);
    }
  }
  return true;
}

// Accepts the whole string or nothing. Only a 0x prefix selects base 16, so 010 is ten and not
// octal, and the first character must be a digit because strtoul would take -1 and wrap it. A
// value too large for unsigned long comes back as ULONG_MAX, which the callers' range checks turn
// down.
bool Number(const std::string& s, unsigned long* value) {
  if (s.empty()) return false;
  char* end = nullptr;
  *value = std::strtoul(s.c_str(), &end, (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? 16 : 10);
  return end && *end == 0 && std::isdigit(static_cast<unsigned char>(s[0]));
}

// Blank lines are kept so that index plus one is the line number in messages. Text ending in a
// newline yields one more empty line, which the parsers skip.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  // A byte order mark is allowed before the first line.
  if (!lines.empty() && lines[0].compare(0, 3, "\xEF\xBB\xBF") == 0) lines[0].erase(0, 3);
  return lines;
}

bool Fail(std::string* error, size_t line, const std::string& what) {
  *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// One shared map: ParseMenu compares an iterator from one call with end() from another, which is
// valid only within the same object.
const std::map<std::string, UINT>& ItemOptions() {
  static const std::map<std::string, UINT> options{
      {"grayed", MF_GRAYED},         {"disabled", MF_DISABLED}, {"checked", MF_CHECKED},
      {"radio", MFT_RADIOCHECK},     {"default", MF_DEFAULT},   {"break", MF_MENUBREAK},
      {"barbreak", MF_MENUBARBREAK}, {"help", MF_HELP}};
  return options;
}

// Virtual keys by name (letters and digits stand for themselves).
bool KeyByName(const std::string& name, WORD* key) {
  static const std::map<std::string, WORD> keys{
      {"back", VK_BACK},     {"backspace", VK_BACK}, {"tab", VK_TAB},        {"enter", VK_RETURN},
      {"return", VK_RETURN}, {"esc", VK_ESCAPE},     {"escape", VK_ESCAPE},  {"space", VK_SPACE},
      {"pgup", VK_PRIOR},    {"pageup", VK_PRIOR},   {"pgdn", VK_NEXT},      {"pagedown", VK_NEXT},
      {"end", VK_END},       {"home", VK_HOME},      {"left", VK_LEFT},      {"up", VK_UP},
      {"right", VK_RIGHT},   {"down", VK_DOWN},      {"ins", VK_INSERT},     {"insert", VK_INSERT},
      {"del", VK_DELETE},    {"delete", VK_DELETE},  {"pause", VK_PAUSE},    {"apps", VK_APPS},
      {"plus", VK_ADD},      {"minus", VK_SUBTRACT}, {"multiply", VK_MULTIPLY}, {"divide", VK_DIVIDE}};
  std::string lower = Lower(name);
  // Virtual key codes of letters and digits equal their upper-case ASCII codes. Testing for length
  // one first also keeps a plain "f" a letter rather than the start of a function key.
  if (lower.size() == 1 && std::isalnum(static_cast<unsigned char>(lower[0]))) {
    *key = static_cast<WORD>(std::toupper(static_cast<unsigned char>(lower[0])));
    return true;
  }
  // "F12" gives n = 12 and VK_F1 + 11. A number outside 1 to 24, as in f25, fails here without a
  // look at the named keys.
  if (lower.size() >= 2 && lower[0] == 'f' && std::isdigit(static_cast<unsigned char>(lower[1]))) {
    unsigned long n;
    if (Number(lower.substr(1), &n) && n >= 1 && n <= 24) {
      *key = static_cast<WORD>(VK_F1 + n - 1);
      return true;
    }
    return false;
  }
  unsigned long code;
  if (lower.compare(0, 2, "0x") == 0 && Number(lower, &code) && code > 0 && code < 256) {
    *key = static_cast<WORD>(code);
    return true;
  }
  auto it = keys.find(lower);
  if (it == keys.end()) return false;
  *key = it->second;
  return true;
}

// Only the bottom menu is destroyed: the others hang below it, and DestroyMenu takes submenus
// along.
void DestroyAll(std::vector<HMENU>& stack) {
  if (!stack.empty()) DestroyMenu(stack.front());
  stack.clear();
}
}  // namespace

// stack.front() is the menu being built and stack.back() the one that receives the next item, so
// stack.size() - 1 popups are open at a time. On success the caller owns the returned menu.
HMENU MenuResource::ParseMenu(const std::string& text, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  std::vector<HMENU> stack{CreateMenu()};
  std::vector<std::string> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    size_t lineNo = n + 1;
    std::vector<Token> tokens;
    std::string what;
    if (!Tokenize(lines[n], &tokens, &what)) {
      DestroyAll(stack);
      return Fail(error, lineNo, what), nullptr;
    }
    if (tokens.empty()) continue;
    std::string keyword = tokens[0].quoted ? std::string() : Lower(tokens[0].text);
    auto bad = [&](const std::string& message) {
      DestroyAll(stack);
      Fail(error, lineNo, message);
      return nullptr;
    };
    if (keyword == "end") {
      if (tokens.size() != 1) return bad("'end' takes nothing after it");
      // The bottom entry is the menu itself, not a popup; popping it would leave stack.back()
      // without an element.
      if (stack.size() == 1) return bad("'end' without an open popup");
      stack.pop_back();
      continue;
    }
    if (keyword == "separator") {
      if (tokens.size() != 1) return bad("'separator' takes nothing after it");
      AppendMenuW(stack.back(), MF_SEPARATOR, 0, nullptr);
      continue;
    }
    if (keyword != "item" && keyword != "popup")
      return bad("expected 'popup', 'item', 'separator' or 'end', found '" + tokens[0].text + "'");
    if (tokens.size() < 2 || !tokens[1].quoted) return bad("expected the item's text in double quotes");
    std::wstring label = Wide(tokens[1].text);
    size_t next = 2;
    unsigned long id = 0;
    if (keyword == "item") {
      if (tokens.size() < 3 || tokens[2].quoted || !Number(tokens[2].text, &id) || id > 0xFFFF)
        return bad("expected the item's id (0 to 65535) after its text");
      next = 3;
    }
    UINT flags = 0;
    bool radio = false;
    for (; next < tokens.size(); ++next) {
      auto it = ItemOptions().find(Lower(tokens[next].text));
      if (tokens[next].quoted || it == ItemOptions().end()) return bad("unknown option '" + tokens[next].text + "'");
      // MFT_RADIOCHECK is an item type rather than a state, so it stays out of the flags for
      // AppendMenuW and is set through MENUITEMINFOW once the item exists.
      if (it->second == MFT_RADIOCHECK) radio = true;
      else flags |= it->second;
    }
    if (keyword == "popup") {
      HMENU sub = CreatePopupMenu();
      AppendMenuW(stack.back(), MF_POPUP | MF_STRING | (flags & ~MF_DEFAULT), reinterpret_cast<UINT_PTR>(sub),
                  label.c_str());
      stack.push_back(sub);
    } else {
      AppendMenuW(stack.back(), MF_STRING | (flags & ~MF_DEFAULT), id, label.c_str());
      // AppendMenuW puts the item last, so count - 1 is its position; an id could be shared with
      // another item and would not single it out.
      int last = GetMenuItemCount(stack.back()) - 1;
      if (radio) {
        MENUITEMINFOW info{sizeof(info), MIIM_FTYPE};
        info.fType = MFT_STRING | MFT_RADIOCHECK;
        SetMenuItemInfoW(stack.back(), static_cast<UINT>(last), TRUE, &info);
      }
      if (flags & MF_DEFAULT) SetMenuDefaultItem(stack.back(), static_cast<UINT>(last), TRUE);
    }
  }
  if (stack.size() != 1) {
    size_t open = stack.size() - 1;
    DestroyAll(stack);
    *error = std::to_string(open) + " popup(s) lack their 'end'";
    return nullptr;
  }
  return stack.front();
}

namespace {
// Reads the items of one level (up to the one marked MF_END) into menu; false on truncated data.
bool ReadTemplateLevel(const BYTE* data, size_t size, size_t* at, HMENU menu, int depth) {
  // Reads a little-endian word byte by byte, so the data needs no alignment, and leaves *at where
  // it is when fewer than two bytes remain.
  auto word = [&](WORD* out) {
    if (*at + 2 > size) return false;
    *out = static_cast<WORD>(data[*at] | (data[*at + 1] << 8));
    *at += 2;
    return true;
  };
  if (depth > 32) return false;
  for (;;) {
    WORD option, id = 0, c;
    if (!word(&option)) return false;
    if (!(option & MF_POPUP) && !word(&id)) return false;
    std::wstring label;
    for (;;) {
      if (!word(&c)) return false;
      if (c == 0) break;
      label.push_back(static_cast<wchar_t>(c));
    }
    // MF_END and MF_POPUP steer the parsing and are filtered out here, so a last entry marked
    // MF_END can still count as a separator below.
    UINT flags = option & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK | MF_MENUBARBREAK | MF_HELP);
    if (option & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      AppendMenuW(menu, MF_POPUP | flags, reinterpret_cast<UINT_PTR>(sub), label.c_str());
      // *at is shared by the levels: on success it stands after the popup's last item, where this
      // level goes on.
      if (!ReadTemplateLevel(data, size, at, sub, depth + 1)) return false;
    } else if (id == 0 && label.empty() && flags == 0) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(menu, MF_STRING | flags, id, label.c_str());
    }
    // Tested after the nested level is read, since MF_END on a popup item closes this level and
    // not the popup's own, which has its own end mark.
    if (option & MF_END) return true;
  }
}
}  // namespace

HMENU MenuResource::ParseTemplate(const BYTE* data, size_t size, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  if (!data || size < 4) {
    *error = "menu template too short";
    return nullptr;
  }
  WORD version = static_cast<WORD>(data[0] | (data[1] << 8));
  WORD offset = static_cast<WORD>(data[2] | (data[3] << 8));
  if (version != 0) {
    *error = "menu template version " + std::to_string(version) + " is not supported";
    return nullptr;
  }
  // The offset counts from the end of the 4-byte header: 0 starts at byte 4, 4 at byte 8. One that
  // points past the data fails at the first read.
  size_t at = 4 + offset;
  HMENU top = CreateMenu();
  if (!ReadTemplateLevel(data, size, &at, top, 0)) {
    DestroyMenu(top);
    *error = "menu template ends before its last item";
    return nullptr;
  }
  return top;
}

// The table is emptied first and filled line by line, so on failure it holds the entries before
// the bad line.
bool MenuResource::ParseAccelerators(const std::string& text, std::vector<ACCEL>* table, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  table->clear();
  std::vector<std::string> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    std::vector<Token> tokens;
    std::string what;
    if (!Tokenize(lines[n], &tokens, &what)) return Fail(error, n + 1, what);
    if (tokens.empty()) continue;
    if (tokens.size() < 2) return Fail(error, n + 1, "expected a key and a command id");
    ACCEL a{};
    if (tokens[0].quoted) {
      std::wstring c = Wide(tokens[0].text);
      if (c.size() != 1) return Fail(error, n + 1, "a character key is one character in double quotes");
      a.key = static_cast<WORD>(c[0]);
    } else {
      std::string combination = tokens[0].text;
      a.fVirt = FVIRTKEY;
      size_t start = 0;
      // Each part before a '+' is a modifier and the last is the key: Ctrl+Shift+F5 sets FCONTROL,
      // then FSHIFT, then looks up F5. A combination that stops after its '+', such as "Ctrl+",
      // leaves an empty last part, which KeyByName rejects.
      for (;;) {
        size_t plus = combination.find('+', start);
        // "Ctrl++" names the plus key.
        if (plus == start && plus + 1 == combination.size()) plus = std::string::npos;
        std::string part = combination.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (plus == std::string::npos) {
          if (part == "+") part = "plus";
          if (!KeyByName(part, &a.key)) return Fail(error, n + 1, "unknown key '" + part + "'");
          break;
        }
        std::string mod = Lower(part);
        if (mod == "ctrl" || mod == "control") a.fVirt |= FCONTROL;
        else if (mod == "shift") a.fVirt |= FSHIFT;
        else if (mod == "alt") a.fVirt |= FALT;
        else return Fail(error, n + 1, "unknown modifier '" + part + "'");
        start = plus + 1;
      }
    }
    unsigned long id;
    if (tokens[1].quoted || !Number(tokens[1].text, &id) || id > 0xFFFF)
      return Fail(error, n + 1, "expected the command id (0 to 65535) after the key");
    a.cmd = static_cast<WORD>(id);
    for (size_t i = 2; i < tokens.size(); ++i) {
      if (Lower(tokens[i].text) != "noinvert" || tokens[i].quoted)
        return Fail(error, n + 1, "unknown option '" + tokens[i].text + "'");
      a.fVirt |= FNOINVERT;
    }
    table->push_back(a);
  }
  return true;
}
