/*
 * Reads a dialog template from either a line-based text form or the Win32 binary form, old or
 * extended, into the same DialogTemplate. FromResource and FromMemory pick the form by looking for
 * a zero byte in the first 18 bytes. Text is cut into lines, which Tokenize splits and ParseLine
 * stores with the help of a LineReader; binary data is taken field by field through a
 * BinaryReader. Both ways fill a local template and move it to the caller once the whole input has
 * been accepted, so a failure sets the error and leaves the caller's template as it was.
 */
#include "DialogTemplate.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>

namespace {

// Names are stored in upper case, and StyleValue raises its argument before the lookup. A name
// gives bits and nothing more: the low bits mean different things per control class
// (BS_DEFPUSHBUTTON and ES_CENTER are both 0x1), and the lookup does not know the class. Names
// with the value 0, such as BS_PUSHBUTTON, are accepted and change nothing.
const std::map<std::string, DWORD>& StyleNames() {
  static const std::map<std::string, DWORD> names = {
      // Windows.
      {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
      {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
      {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
      {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
      {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
      {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
      {"WS_OVERLAPPEDWINDOW", 0x00CF0000}, {"WS_POPUPWINDOW", 0x80880000},
      {"WS_EX_DLGMODALFRAME", 0x00000001}, {"WS_EX_NOPARENTNOTIFY", 0x00000004}, {"WS_EX_TOPMOST", 0x00000008},
      {"WS_EX_ACCEPTFILES", 0x00000010}, {"WS_EX_TRANSPARENT", 0x00000020}, {"WS_EX_TOOLWINDOW", 0x00000080},
      {"WS_EX_WINDOWEDGE", 0x00000100}, {"WS_EX_CLIENTEDGE", 0x00000200}, {"WS_EX_CONTEXTHELP", 0x00000400},
      {"WS_EX_CONTROLPARENT", 0x00010000}, {"WS_EX_STATICEDGE", 0x00020000}, {"WS_EX_APPWINDOW", 0x00040000},
      // Dialogs.
      {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_3DLOOK", 0x04}, {"DS_FIXEDSYS", 0x08},
      {"DS_NOFAILCREATE", 0x10}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80},
      {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
      {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x48},
      // Buttons.
      {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
      {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
      {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20}, {"BS_ICON", 0x40},
      {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200}, {"BS_CENTER", 0x300}, {"BS_TOP", 0x400},
      {"BS_BOTTOM", 0x800}, {"BS_VCENTER", 0xC00}, {"BS_PUSHLIKE", 0x1000}, {"BS_MULTILINE", 0x2000},
      {"BS_NOTIFY", 0x4000}, {"BS_FLAT", 0x8000},
      // Edits.
      {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
      {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
      {"ES_NOHIDESEL", 0x100}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000}, {"ES_NUMBER", 0x2000},
      // Statics.
      {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
      {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
      {"SS_WHITEFRAME", 0x9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_OWNERDRAW", 0xD},
      {"SS_BITMAP", 0xE}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
      {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200}, {"SS_RIGHTJUST", 0x400},
      {"SS_SUNKEN", 0x1000}, {"SS_ENDELLIPSIS", 0x4000},
      // List and combo boxes.
      {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
      {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
      {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800},
      {"LBS_NOSEL", 0x4000}, {"LBS_STANDARD", 0x00A00003},
      {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
      {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200},
      {"CBS_NOINTEGRALHEIGHT", 0x400},
      // Scroll bars, track bars, up-downs, progress bars.
      {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1},
      {"TBS_AUTOTICKS", 0x1}, {"TBS_VERT", 0x2}, {"TBS_HORZ", 0x0}, {"TBS_TOP", 0x4}, {"TBS_BOTTOM", 0x0},
      {"TBS_LEFT", 0x4}, {"TBS_RIGHT", 0x0}, {"TBS_BOTH", 0x8}, {"TBS_NOTICKS", 0x10},
      {"TBS_ENABLESELRANGE", 0x20}, {"TBS_FIXEDLENGTH", 0x40}, {"TBS_NOTHUMB", 0x80}, {"TBS_TOOLTIPS", 0x100},
      {"UDS_WRAP", 0x1}, {"UDS_SETBUDDYINT", 0x2}, {"UDS_ALIGNRIGHT", 0x4}, {"UDS_ALIGNLEFT", 0x8},
      {"UDS_AUTOBUDDY", 0x10}, {"UDS_ARROWKEYS", 0x20}, {"UDS_HORZ", 0x40}, {"UDS_NOTHOUSANDS", 0x80},
      {"PBS_SMOOTH", 0x1}, {"PBS_VERTICAL", 0x4},
      // List views.
      {"LVS_ICON", 0x0}, {"LVS_REPORT", 0x1}, {"LVS_SMALLICON", 0x2}, {"LVS_LIST", 0x3},
      {"LVS_SINGLESEL", 0x4}, {"LVS_SHOWSELALWAYS", 0x8}, {"LVS_SORTASCENDING", 0x10},
      {"LVS_SORTDESCENDING", 0x20}, {"LVS_SHAREIMAGELISTS", 0x40}, {"LVS_NOLABELWRAP", 0x80},
      {"LVS_AUTOARRANGE", 0x100}, {"LVS_EDITLABELS", 0x200}, {"LVS_OWNERDRAWFIXED", 0x400},
      {"LVS_ALIGNLEFT", 0x800}, {"LVS_OWNERDATA", 0x1000}, {"LVS_NOSCROLL", 0x2000},
      {"LVS_NOCOLUMNHEADER", 0x4000}, {"LVS_NOSORTHEADER", 0x8000},
  };
  return names;
}

std::string Upper(std::string s) {
  // The cast to unsigned char matters for UTF-8 bytes above 0x7F, which may be negative as char;
  // toupper is undefined for those.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Going through QString fits either size of wchar_t: surrogate pairs where it has 16 bits, whole
// code points where it has 32.
std::wstring Wide(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())).toStdWString(); }

// One piece of a line. The text of a String has its quotes and escapes already resolved, while
// words and numbers keep their spelling for error messages; number is meaningful for the Number
// kind alone.
struct Token {
  enum Kind { Word, String, Number } kind;
  std::string text;
  long long number = 0;
};

// Splits one line; false with an error for an unterminated string or a malformed number.
bool Tokenize(const std::string& line, std::vector<Token>& out, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    // Blanks, commas and '|' are equal separators, so "WS_GROUP | WS_TABSTOP" is simply two words
    // and "10, 20" equals "10 20".
    if (std::isspace(c) || c == ',' || c == '|') {
      ++i;
      continue;
    }
    if (c == '"') {
      std::string text;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          if (i < line.size() && line[i] == '"') {  // "" inside a string is one quote
            text += '"';
            ++i;
            continue;
          }
          closed = true;
          break;
        }
        // Apart from n, t and r, an escaped character stands for itself, so a quote or a backslash
        // can be written this way. A backslash as the last character of the line is kept as text,
        // and the string then fails as unterminated.
        if (d == '\\' && i < line.size()) {
          char e = line[i++];
          switch (e) {
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            default: text += e; break;
          }
          continue;
        }
        text += d;
      }
      if (!closed) {
        error = "unterminated string";
        return false;
      }
      out.push_back({Token::String, text});
      continue;
    }
    // The first character is neither a separator nor a quote, so the word has at least one
    // character and word[0] exists. A quote ends the word too, which lets a string follow without
    // a blank.
    size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != ',' &&
           line[i] != '|' && line[i] != '"')
      ++i;
    std::string word = line.substr(start, i - start);
    // A digit or sign at the front makes it a number. Base 0 accepts decimal, 0x for hexadecimal
    // and a leading 0 for octal, so 010 is 8.
    if (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' || word[0] == '+') {
      errno = 0;
      char* end = nullptr;
      long long v = std::strtoll(word.c_str(), &end, 0);
      // The remainder test refuses input like "12px", and errno reports a value beyond long long;
      // it is cleared before the call because strtoll does not reset it.
      if (!end || *end || errno) {
        error = "bad number '" + word + "'";
        return false;
      }
      out.push_back({Token::Number, word, v});
    } else {
      out.push_back({Token::Word, word});
    }
  }
  return true;
}

// A cursor over the tokens of one line. Its reading methods return false after storing a message,
// so calls can be chained with && and the first failure is the one reported; Word is the exception
// and reports no error when the word is absent. It keeps references, so the tokens and the error
// string must outlive it.
class LineReader {
 public:
  LineReader(const std::vector<Token>& tokens, std::string& error) : tokens_(tokens), error_(error) {}
  bool AtEnd() const { return pos_ >= tokens_.size(); }
  // Has no end check of its own; callers test AtEnd first.
  const Token& Peek() const { return tokens_[pos_]; }
  bool Short(const char* what, short& out) {
    long long v;
    if (!Integer(what, SHRT_MIN, SHRT_MAX, v)) return false;
    out = static_cast<short>(v);
    return true;
  }
  // Stores the number before checking its range, so the result may be used only after true. Short
  // reads into a local first and leaves its output alone on failure.
  bool Integer(const char* what, long long low, long long high, long long& out) {
    if (AtEnd() || Peek().kind != Token::Number) return Fail(std::string("expected ") + what);
    out = tokens_[pos_++].number;
    if (out < low || out > high) return Fail(std::string(what) + " out of range");
    return true;
  }
  bool String(const char* what, std::string& out) {
    if (AtEnd() || Peek().kind != Token::String) return Fail(std::string("expected ") + what + " in quotes");
    out = tokens_[pos_++].text;
    return true;
  }
  // A class name: a word or a string.
  bool Name(const char* what, std::string& out) {
    if (AtEnd() || Peek().kind == Token::Number) return Fail(std::string("expected ") + what);
    out = tokens_[pos_++].text;
    return true;
  }
  // Style flags up to the end of the line or the word "exstyle"; "not" removes the next flag.
  bool Flags(DWORD& value) {
    // Works on the value passed in, from left to right, so defaults can be taken away. A control
    // starts with WS_CHILD and WS_VISIBLE (0x50000000); "not WS_VISIBLE" leaves 0x40000000. The
    // word "exstyle" is left unread for the caller.
    while (!AtEnd()) {
      const Token& t = Peek();
      if (t.kind == Token::Word && Upper(t.text) == "EXSTYLE") return true;
      ++pos_;
      bool remove = false;
      const Token* flag = &t;
      if (t.kind == Token::Word && Upper(t.text) == "NOT") {
        if (AtEnd()) return Fail("expected a style after 'not'");
        remove = true;
        flag = &tokens_[pos_++];
      }
      DWORD bits;
      if (flag->kind == Token::Number) {
        // Numbers are held as long long, so the limits of a 32-bit style have to be checked before
        // the cast.
        if (flag->number < 0 || flag->number > 0xFFFFFFFFLL) return Fail("style number out of range");
        bits = static_cast<DWORD>(flag->number);
      } else if (flag->kind != Token::Word || !DialogTemplate::StyleValue(flag->text, bits)) {
        return Fail("unknown style '" + flag->text + "'");
      }
      if (remove) value &= ~bits;
      else value |= bits;
    }
    return true;
  }
  // Compares against the upper-cased token, so the argument must be given in upper case.
  bool Word(const char* word) {
    if (AtEnd() || Peek().kind != Token::Word || Upper(Peek().text) != word) return false;
    ++pos_;
    return true;
  }
  bool End() { return AtEnd() ? true : Fail("unexpected '" + Peek().text + "'"); }
  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }

 private:
  const std::vector<Token>& tokens_;
  std::string& error_;
  size_t pos_ = 0;
};

// Stores one line in the template. The tokens must not be empty, since the first is taken as the
// keyword at once. Keywords may come in any letter case, and each branch ends by checking that
// nothing is left over, so extra arguments are errors rather than being ignored.
bool ParseLine(const std::vector<Token>& tokens, DialogTemplate& t, bool& sized, std::string& error) {
  LineReader r(tokens, error);
  const Token& head = tokens.front();
  if (head.kind != Token::Word) return r.Fail("expected a keyword");
  std::string key = Upper(head.text);
  std::vector<Token> rest(tokens.begin() + 1, tokens.end());
  LineReader in(rest, error);
  if (key == "SIZE") {
    sized = true;
    return in.Short("width", t.cx) && in.Short("height", t.cy) && in.End();
  }
  if (key == "POSITION") return in.Short("x", t.x) && in.Short("y", t.y) && in.End();
  if (key == "STYLE") {
    // Starting from zero makes the line replace the defaults set by FromText instead of adding to
    // them.
    t.style = 0;
    return in.Flags(t.style) && in.End();
  }
  if (key == "EXSTYLE") {
    t.exStyle = 0;
    return in.Flags(t.exStyle) && in.End();
  }
  if (key == "CAPTION") {
    std::string text;
    if (!in.String("caption", text) || !in.End()) return false;
    t.caption = Wide(text);
    return true;
  }
  if (key == "CLASS") {
    std::string name;
    if (!in.Name("class name", name) || !in.End()) return false;
    t.className = Wide(name);
    return true;
  }
  if (key == "MENU") {
    // A number is a resource ordinal, a word or string a resource name. The ordinal starts at 1
    // because 0 is what the binary reader stores when there is a name or no menu.
    if (!in.AtEnd() && in.Peek().kind == Token::Number) {
      long long id;
      if (!in.Integer("menu id", 1, 0xFFFF, id)) return false;
      t.menuOrdinal = static_cast<WORD>(id);
      return in.End();
    }
    std::string name;
    if (!in.Name("menu", name) || !in.End()) return false;
    t.menu = Wide(name);
    return true;
  }
  if (key == "FONT") {
    // Weight and italic may be left out, but they are told apart by place alone, so italic needs a
    // weight before it.
    long long points, weight = FW_NORMAL, italic = 0;
    std::string face;
    if (!in.Integer("point size", 1, 255, points) || !in.String("face name", face)) return false;
    if (!in.AtEnd() && !in.Integer("weight", 0, 1000, weight)) return false;
    if (!in.AtEnd() && !in.Integer("italic flag", 0, 1, italic)) return false;
    if (!in.End()) return false;
    t.hasFont = true;
    // Keeps the style in step with hasFont, as in the binary form, where this bit announces the
    // font fields.
    t.style |= DS_SETFONT;
    t.pointSize = static_cast<int>(points);
    t.weight = static_cast<int>(weight);
    t.italic = italic != 0;
    t.face = Wide(face);
    return true;
  }
  if (key == "CONTROL") {
    DialogItem item;
    std::string cls;
    if (!in.Name("control class", cls)) return false;
    item.className = Wide(cls);
    // A number in place of the text refers to a resource and goes to textOrdinal; otherwise the
    // text must be in quotes, even when it is empty.
    if (!in.AtEnd() && in.Peek().kind == Token::Number) {
      long long ordinal;
      if (!in.Integer("resource id", 0, 0xFFFF, ordinal)) return false;
      item.textOrdinal = static_cast<WORD>(ordinal);
    } else {
      std::string text;
      if (!in.String("control text", text)) return false;
      item.text = Wide(text);
    }
    long long id;
    if (!in.Integer("control id", -1, 0xFFFF, id)) return false;
    // Keeps 16 bits, so the usual -1 of labels becomes 0xFFFF, the same value a 16-bit id in the
    // old binary form has.
    item.id = static_cast<DWORD>(id) & 0xFFFF;
    if (!in.Short("x", item.x) || !in.Short("y", item.y) || !in.Short("width", item.cx) ||
        !in.Short("height", item.cy))
      return false;
    item.style = WS_CHILD | WS_VISIBLE;
    if (!in.Flags(item.style)) return false;
    // Flags stopped in front of "exstyle", which Word now takes before the extended flags are
    // read. A second "exstyle" would stop Flags again and be reported by End.
    if (in.Word("EXSTYLE") && !in.Flags(item.exStyle)) return false;
    if (!in.End()) return false;
    // Keeps the number of controls within the 16-bit count of the binary form.
    if (t.items.size() >= 0xFFFF) return in.Fail("too many controls");
    t.items.push_back(std::move(item));
    return true;
  }
  return r.Fail("unknown keyword '" + head.text + "'");
}

// Reads the binary form; every read is checked against the end.
class BinaryReader {
 public:
  // Starts at the first byte and keeps a pointer to the data without copying, so the data must
  // stay alive while it is read.
  BinaryReader(const BYTE* data, size_t size) : data_(data), size_(size) {}
  bool Word(WORD& out) { return Bytes(&out, 2); }
  bool Dword(DWORD& out) { return Bytes(&out, 4); }
  bool Short(short& out) { return Bytes(&out, 2); }
  bool Bytes(void* out, size_t n) {
    if (n == 0) return true;  // no bytes: out may be null
    // The position never passes the size, so this subtraction cannot wrap; adding n to the
    // position instead could overflow when the size is SIZE_MAX.
    if (n > size_ - pos_) return false;
    // Copied rather than read through a typed pointer, because a field may lie at an address its
    // type is not aligned to. Values are taken in the machine's own byte order.
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  // Zero-ended UTF-16.
  bool Text(std::wstring& out) {
    // Collected as 16-bit units because wchar_t may be wider; the conversion joins surrogate
    // pairs.
    std::u16string units;
    for (;;) {
      WORD w;
      if (!Word(w)) return false;
      if (!w) break;
      units.push_back(static_cast<char16_t>(w));
    }
    out = QString::fromUtf16(units.data(), static_cast<int>(units.size())).toStdWString();
    return true;
  }
  // 0x0000 (none), 0xFFFF and an ordinal, or a string.
  bool TextOrOrdinal(std::wstring& text, WORD& ordinal) {
    WORD first;
    if (pos_ + 2 > size_) return false;
    // Looks at the word without moving on, since it may be the first character of a string. A 0
    // goes to Text as well, which reads it as the end and gives an empty string.
    std::memcpy(&first, data_ + pos_, 2);
    if (first == 0xFFFF) {
      pos_ += 2;
      return Word(ordinal);
    }
    ordinal = 0;
    return Text(text);
  }
  // Rounds up relative to the start of the template, not the memory address: 21 becomes 24, and 24
  // stays. The limit keeps the position within the size, which Bytes relies on.
  void AlignDword() { pos_ = std::min(size_, (pos_ + 3) & ~static_cast<size_t>(3)); }
  size_t Position() const { return pos_; }

 private:
  const BYTE* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Turns the number of a predefined class into its name, so later code has just names to deal with.
// Other numbers become '#' and the decimal value: 0x86 gives "#134".
std::wstring ClassOfOrdinal(WORD ordinal) {
  switch (ordinal) {
    case 0x80: return L"Button";
    case 0x81: return L"Edit";
    case 0x82: return L"Static";
    case 0x83: return L"ListBox";
    case 0x84: return L"ScrollBar";
    case 0x85: return L"ComboBox";
    default: return L"#" + std::to_wstring(ordinal);
  }
}

}  // namespace

// Ignores letter case and leaves the value untouched for an unknown name.
bool DialogTemplate::StyleValue(const std::string& name, DWORD& value) {
  auto it = StyleNames().find(Upper(name));
  if (it == StyleNames().end()) return false;
  value = it->second;
  return true;
}

bool DialogTemplate::FromText(const std::string& text, DialogTemplate& out, std::string& error) {
  DialogTemplate t;
  // These defaults hold until a STYLE line replaces them.
  t.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
  bool sized = false;
  size_t start = 0;
  int lineNumber = 0;
  // The last line needs no line break: its end is set to the text's size, and the next start lies
  // beyond it, which ends the loop. A text that does end in a break gives one more empty line,
  // which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    // Comment marks count only as the first thing on a line; further along they are ordinary
    // characters.
    if (first == std::string::npos || line[first] == '#' || line.compare(first, 2, "//") == 0) continue;
    // FromResource probes just the first 18 bytes, so a zero byte further on is caught here.
    if (line.find('\0') != std::string::npos) {
      error = "line " + std::to_string(lineNumber) + ": not a text template";
      return false;
    }
    std::vector<Token> tokens;
    std::string lineError;
    if (!Tokenize(line, tokens, lineError)) {
      error = "line " + std::to_string(lineNumber) + ": " + lineError;
      return false;
    }
    if (tokens.empty()) continue;  // only separators
    if (!ParseLine(tokens, t, sized, lineError)) {
      error = "line " + std::to_string(lineNumber) + ": " + lineError;
      return false;
    }
  }
  // SIZE is the one line a template must have. A flag records it because the numbers cannot show
  // it: "size 0 0" is accepted too.
  if (!sized) {
    error = "the template has no 'size' line";
    return false;
  }
  out = std::move(t);
  return true;
}

bool DialogTemplate::FromBinary(const void* data, size_t size, DialogTemplate& out, std::string& error) {
  if (!data) {
    error = "no template";
    return false;
  }
  BinaryReader r(static_cast<const BYTE*>(data), size);
  auto fail = [&error](const char* what) {
    error = what;
    return false;
  };
  DialogTemplate t;
  WORD version = 0, signature = 0;
  {
    // A second reader looks at the first two words, so the real one still stands at the start. If
    // the data is too short they stay 0, the old form is assumed, and its header read reports the
    // error.
    BinaryReader peek(static_cast<const BYTE*>(data), size);
    peek.Word(version);
    peek.Word(signature);
  }
  // The old form has its style in these four bytes, which would have to be 0xFFFF0001 to look the
  // same.
  bool extended = version == 1 && signature == 0xFFFF;
  WORD count = 0;
  if (extended) {
    DWORD helpId;
    // The extended header has the extended style before the style, the old one the reverse. The
    // help id is read to get past it and is not kept.
    if (!r.Word(version) || !r.Word(signature) || !r.Dword(helpId) || !r.Dword(t.exStyle) || !r.Dword(t.style))
      return fail("template header is cut short");
  } else {
    if (!r.Dword(t.style) || !r.Dword(t.exStyle)) return fail("template header is cut short");
  }
  if (!r.Word(count) || !r.Short(t.x) || !r.Short(t.y) || !r.Short(t.cx) || !r.Short(t.cy) ||
      !r.TextOrOrdinal(t.menu, t.menuOrdinal))
    return fail("template header is cut short");
  WORD classOrdinal = 0;
  if (!r.TextOrOrdinal(t.className, classOrdinal)) return fail("template class is cut short");
  if (classOrdinal) t.className = ClassOfOrdinal(classOrdinal);
  if (!r.Text(t.caption)) return fail("template caption is cut short");
  // The font fields exist only when this bit is set, so the test decides where the first control
  // begins; a wrong choice would shift everything read after it. DS_SHELLFONT (0x48) contains the
  // bit.
  if (t.style & DS_SETFONT) {
    WORD points;
    if (!r.Word(points)) return fail("template font is cut short");
    if (extended) {
      WORD weight;
      BYTE italic, charset;
      if (!r.Word(weight) || !r.Bytes(&italic, 1) || !r.Bytes(&charset, 1))
        return fail("template font is cut short");
      // A weight of 0 means no preference and is stored as normal; the old form has no weight or
      // italic field, so those members keep their initial values.
      t.weight = weight ? weight : FW_NORMAL;
      t.italic = italic != 0;
    }
    if (!r.Text(t.face)) return fail("template font name is cut short");
    t.hasFont = true;
    t.pointSize = points;
  }
  for (WORD i = 0; i < count; ++i) {
    // Controls begin at multiples of four, but the strings before them can end anywhere, so the
    // gap must be skipped before the first field.
    r.AlignDword();
    DialogItem item;
    bool ok;
    if (extended) {
      DWORD helpId;
      // Here the id has 32 bits and a help id comes first; the old form below starts with the
      // style and has a 16-bit id.
      ok = r.Dword(helpId) && r.Dword(item.exStyle) && r.Dword(item.style) && r.Short(item.x) && r.Short(item.y) &&
           r.Short(item.cx) && r.Short(item.cy) && r.Dword(item.id);
    } else {
      WORD id;
      ok = r.Dword(item.style) && r.Dword(item.exStyle) && r.Short(item.x) && r.Short(item.y) && r.Short(item.cx) &&
           r.Short(item.cy) && r.Word(id);
      item.id = id;
    }
    WORD ordinal = 0, dataSize = 0;
    // Once a read has failed, ok stops the later ones, so a single check at the end can report the
    // control, counted from 0.
    ok = ok && r.TextOrOrdinal(item.className, ordinal);
    if (ok && ordinal) item.className = ClassOfOrdinal(ordinal);
    ok = ok && r.TextOrOrdinal(item.text, item.textOrdinal) && r.Word(dataSize);
    if (ok && dataSize) {
      // In the extended form the size counts only the data; in the old form it counts itself too.
      size_t n = extended ? dataSize : (dataSize >= 2 ? dataSize - 2u : 0u);
      item.data.resize(n);
      ok = r.Bytes(item.data.data(), n);
    }
    if (!ok) {
      error = "control " + std::to_string(i) + " of the template is cut short";
      return false;
    }
    t.items.push_back(std::move(item));
  }
  out = std::move(t);
  return true;
}

// Chooses the reader for data of known size. The 18 bytes probed are the old form's fixed header,
// from the style to the height; shorter data is probed as far as it goes.
bool DialogTemplate::FromResource(const void* data, size_t size, DialogTemplate& out, std::string& error) {
  const BYTE* bytes = static_cast<const BYTE*>(data);
  if (!bytes || !size) {
    error = "empty template";
    return false;
  }
  // A text template has no zero bytes; the binary form always has some in its header.
  size_t probe = std::min<size_t>(size, 18);
  if (std::find(bytes, bytes + probe, 0) != bytes + probe) return FromBinary(data, size, out, error);
  // The length is passed along because resource text need not end in a zero.
  return FromText(std::string(reinterpret_cast<const char*>(bytes), size), out, error);
}

// Chooses the reader when no size is known, so the memory must hold a complete template: SIZE_MAX
// gives the binary reader no real end to check against. Null goes to FromBinary as well, which
// reports it.
bool DialogTemplate::FromMemory(const void* data, DialogTemplate& out, std::string& error) {
  const char* bytes = static_cast<const char*>(data);
  if (!bytes) return FromBinary(data, SIZE_MAX, out, error);
  // The binary header (18 bytes) always holds a zero byte; text has none before its end.
  for (size_t i = 0; i < 18; ++i)
    if (!bytes[i]) return FromBinary(data, SIZE_MAX, out, error);
  // Bounds the search for the closing zero to 1 MiB. It goes on from byte 18, as the loop above
  // found no zero before that, and a text that reaches the limit is refused.
  constexpr size_t kLongest = 1 << 20;
  size_t length = 18;
  while (length < kLongest && bytes[length]) ++length;
  if (length == kLongest) {
    error = "text template without an end";
    return false;
  }
  return FromText(std::string(bytes, length), out, error);
}
