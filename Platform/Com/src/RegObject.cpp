/*
 * Runs registry scripts that register or unregister COM servers. A script passes through four
 * steps: Substitute fills in the %NAME% markers, Tokenize splits the text, Parser builds a tree of
 * roots, keys and values, and RegisterKey or UnregisterKey walks that tree with the Reg functions.
 * The registry is first touched after the whole script has parsed, so a syntax error changes
 * nothing. Both directions share the same parse and differ only in the walk. Replacements must be
 * added before the run that uses them, and they stay until cleared.
 */
#include "Com/AtlRegistrar.h"

#include "Com/Com.h"

#include <Registry/Registry.h>

#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

struct Token {
  std::wstring text;
  // Keeps 'Delete' in quotes apart from the bare keyword Delete. A quoted token can only be a name
  // or a value, because Is refuses it.
  bool quoted = false;
  bool Is(const wchar_t* word) const { return !quoted && EqualNoCase(text, word); }
  static bool EqualNoCase(const std::wstring& a, const wchar_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
      if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    // Both strings must end together; otherwise a mere prefix such as "HK" would match "HKCR".
    return i == a.size() && !b[i];
  }
};

struct ScriptValue {
  std::wstring name;
  DWORD type = REG_SZ;
  // The exact bytes handed to RegSetValueExW. For string types they include the terminating nulls.
  std::vector<BYTE> data;
};

struct ScriptKey {
  enum Flag { Normal, NoRemove, ForceRemove, Delete };
  std::wstring name;
  Flag flag = Normal;
  // Tells a key with an empty default value from a key whose script gives no default at all.
  bool hasDefault = false;
  ScriptValue defaultValue;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> subkeys;
};

struct ScriptRoot {
  HKEY root = nullptr;
  // Set for HKEY_CLASSES_ROOT only, so that Run can redirect this root for per-user registration.
  bool classes = false;
  std::vector<ScriptKey> keys;
};

// Copies the script and replaces each %NAME% by its entry in the map. Inserted text is not scanned
// again, so a % inside a replacement stays as it is. An unpaired % or an unknown name fails the
// whole script.
bool Substitute(const std::wstring& script, const std::map<std::wstring, std::wstring>& replacements,
                std::wstring& out) {
  out.clear();
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != L'%') {
      out.push_back(script[i]);
      continue;
    }
    size_t end = script.find(L'%', i + 1);
    if (end == std::wstring::npos) return false;
    if (end == i + 1) {
      out.push_back(L'%');  // %% stands for %
    } else {
      std::wstring name = script.substr(i + 1, end - i - 1);
      // Keys are stored in upper case by AddReplacement, so the lookup has to fold the name the
      // same way.
      for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
      auto it = replacements.find(name);
      if (it == replacements.end()) return false;
      out += it->second;
    }
    // Continues behind the closing %, which would otherwise be taken as the start of another
    // marker.
    i = end;
  }
  return true;
}

// Splits at white space, except inside single quotes. Braces and = get no special treatment here,
// so they must stand apart: "Key {" gives two tokens but "Key{" gives one. Fails only on a quote
// that is never closed.
bool Tokenize(const std::wstring& text, std::vector<Token>& tokens) {
  for (size_t i = 0; i < text.size();) {
    if (std::iswspace(text[i])) {
      ++i;
      continue;
    }
    Token token;
    if (text[i] == L'\'') {
      token.quoted = true;
      ++i;
      while (true) {
        if (i >= text.size()) return false;
        if (text[i] == L'\'') {
          // A doubled quote is a literal one: 'it''s' yields the text it's.
          if (i + 1 < text.size() && text[i + 1] == L'\'') {
            token.text.push_back(L'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        token.text.push_back(text[i++]);
      }
    } else {
      while (i < text.size() && !std::iswspace(text[i])) token.text.push_back(text[i++]);
    }
    // An empty quoted string '' is pushed too. It is a valid value or value name, but ParseKey
    // rejects it as a key name.
    tokens.push_back(std::move(token));
  }
  return true;
}

// Recursive descent over the token list. It holds a reference to the tokens, so the vector must
// outlive the parser. Every method that returns false ends the whole parse, and pos_ is not wound
// back.
class Parser {
 public:
  explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

  // Reads a sequence of blocks of the form: root { keys }. An empty token list succeeds with no
  // roots.
  bool ParseScript(std::vector<ScriptRoot>& roots) {
    while (pos_ < tokens_.size()) {
      ScriptRoot root;
      if (!ParseRootName(Next(), root) || !Next().Is(L"{")) return false;
      while (true) {
        if (AtEnd()) return false;
        if (Peek().Is(L"}")) {
          ++pos_;
          break;
        }
        ScriptKey key;
        if (!ParseKey(key)) return false;
        root.keys.push_back(std::move(key));
      }
      roots.push_back(std::move(root));
    }
    return true;
  }

 private:
  bool AtEnd() const { return pos_ >= tokens_.size(); }
  // Past the end, Peek and Next give an empty unquoted token. It matches no keyword and is not a
  // name, so a script that is cut short fails in the ordinary checks without a bounds test at each
  // call.
  const Token& Peek() const { return AtEnd() ? empty_ : tokens_[pos_]; }
  const Token& Next() { return AtEnd() ? empty_ : tokens_[pos_++]; }

  static bool ParseRootName(const Token& t, ScriptRoot& root) {
    if (t.Is(L"HKCR") || t.Is(L"HKEY_CLASSES_ROOT")) {
      root.root = HKEY_CLASSES_ROOT;
      root.classes = true;
    } else if (t.Is(L"HKCU") || t.Is(L"HKEY_CURRENT_USER")) {
      root.root = HKEY_CURRENT_USER;
    } else if (t.Is(L"HKLM") || t.Is(L"HKEY_LOCAL_MACHINE")) {
      root.root = HKEY_LOCAL_MACHINE;
    } else {
      return false;
    }
    return true;
  }

  // Bare braces and = are structure, not names. In quotes they are accepted as text.
  static bool IsName(const Token& t) {
    return t.quoted || (!t.text.empty() && !t.Is(L"{") && !t.Is(L"}") && !t.Is(L"="));
  }

  // Reads: [flag] name [= type value] [{ entries }]. It calls itself for subkeys, so the nesting
  // of the result follows the nesting of the braces.
  bool ParseKey(ScriptKey& key) {
    if (Peek().Is(L"NoRemove")) key.flag = ScriptKey::NoRemove;
    else if (Peek().Is(L"ForceRemove")) key.flag = ScriptKey::ForceRemove;
    else if (Peek().Is(L"Delete")) key.flag = ScriptKey::Delete;
    // The keyword is consumed only if one was found; a plain key's first token is already its
    // name.
    if (key.flag != ScriptKey::Normal) ++pos_;
    const Token& name = Next();
    // Each key names a single level, so a backslash is refused. Deeper paths are written as nested
    // blocks.
    if (!IsName(name) || name.text.empty() || name.text.find(L'\\') != std::wstring::npos) return false;
    key.name = name.text;
    if (Peek().Is(L"=")) {
      ++pos_;
      key.hasDefault = true;
      if (!ParseTypedValue(key.defaultValue)) return false;
    }
    if (!Peek().Is(L"{")) return true;
    ++pos_;
    while (true) {
      if (AtEnd()) return false;
      if (Peek().Is(L"}")) {
        ++pos_;
        return true;
      }
      // A bare val starts a named value. A subkey with that name has to be written in quotes.
      if (Peek().Is(L"val")) {
        ++pos_;
        ScriptValue value;
        const Token& valueName = Next();
        if (!IsName(valueName) || !Next().Is(L"=")) return false;
        value.name = valueName.text;
        if (!ParseTypedValue(value)) return false;
        key.values.push_back(std::move(value));
      } else {
        ScriptKey sub;
        if (!ParseKey(sub)) return false;
        key.subkeys.push_back(std::move(sub));
      }
    }
  }

  static void AppendWide(std::vector<BYTE>& data, const std::wstring& text) {
    const auto* p = reinterpret_cast<const BYTE*>(text.c_str());
    // The + 1 takes in the terminating null that c_str() guarantees, as registry strings are
    // stored with it.
    data.insert(data.end(), p, p + (text.size() + 1) * sizeof(wchar_t));
  }

  // Takes two tokens, the type letter and the text, and turns the text into the bytes for that
  // type. The letter must be unquoted.
  bool ParseTypedValue(ScriptValue& value) {
    const Token& type = Next();
    const Token& text = Next();
    if (type.quoted || !IsName(text)) return false;
    const std::wstring& s = text.text;
    if (type.Is(L"s") || type.Is(L"e")) {
      value.type = type.Is(L"s") ? REG_SZ : REG_EXPAND_SZ;
      AppendWide(value.data, s);
    } else if (type.Is(L"m")) {
      value.type = REG_MULTI_SZ;
      size_t start = 0;
      while (true) {
        // Looks for a backslash followed by the digit 0, as typed in the script. The text a\0b
        // becomes a, null, b, null, and the final empty string adds the second null that ends the
        // list.
        size_t sep = s.find(L"\\0", start);
        AppendWide(value.data, s.substr(start, sep == std::wstring::npos ? std::wstring::npos : sep - start));
        if (sep == std::wstring::npos) break;
        start = sep + 2;
      }
      AppendWide(value.data, L"");
    } else if (type.Is(L"d") || type.Is(L"q")) {
      wchar_t* end = nullptr;
      // The base is chosen here and not by wcstoull, so a leading zero does not mean octal: 0x1F
      // is 31 and 010 is 10.
      const bool hex = s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X');
      unsigned long long number = std::wcstoull(s.c_str(), &end, hex ? 16 : 10);
      // Characters left over after the number, as in 12x, make the value invalid.
      if (s.empty() || *end) return false;
      if (type.Is(L"d")) {
        if (number > 0xFFFFFFFFull) return false;
        value.type = REG_DWORD;
        DWORD d = static_cast<DWORD>(number);
        value.data.assign(reinterpret_cast<BYTE*>(&d), reinterpret_cast<BYTE*>(&d) + sizeof d);
      } else {
        value.type = REG_QWORD;
        value.data.assign(reinterpret_cast<BYTE*>(&number), reinterpret_cast<BYTE*>(&number) + sizeof number);
      }
    } else if (type.Is(L"b")) {
      value.type = REG_BINARY;
      if (s.size() % 2) return false;
      for (size_t i = 0; i < s.size(); i += 2) {
        wchar_t pair[3] = {s[i], s[i + 1], 0};
        wchar_t* end = nullptr;
        unsigned long b = std::wcstoul(pair, &end, 16);
        // wcstoul would accept a sign or a space in front, as in "-1", so the first character is
        // checked on its own. The test of end covers the second. "1F" gives the byte 31.
        if (*end || !std::iswxdigit(pair[0])) return false;
        value.data.push_back(static_cast<BYTE>(b));
      }
    } else {
      return false;
    }
    return true;
  }

  const std::vector<Token>& tokens_;
  size_t pos_ = 0;
  Token empty_;
};

// Deleting something that is not there counts as done, which lets an unregister run be repeated.
LONG IgnoreMissing(LONG status) { return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status; }

LONG SetValue(HKEY key, const ScriptValue& value, const wchar_t* name) {
  return RegSetValueExW(key, name, 0, value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
}

// Creates or opens the key, then writes the default value, the named values and the subkeys in
// that order, stopping at the first error. A Delete entry only removes the tree and its contents
// in the script are not used.
LONG RegisterKey(HKEY parent, const ScriptKey& key) {
  const wchar_t* name = key.name.c_str();
  if (key.flag == ScriptKey::Delete) return IgnoreMissing(RegDeleteTreeW(parent, name));
  if (key.flag == ScriptKey::ForceRemove) {
    // Old contents go first, so the key created below starts empty.
    LONG status = IgnoreMissing(RegDeleteTreeW(parent, name));
    if (status != ERROR_SUCCESS) return status;
  }
  HKEY hk = nullptr;
  LONG status = RegCreateKeyExW(parent, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hk, nullptr);
  if (status != ERROR_SUCCESS) return status;
  if (key.hasDefault) status = SetValue(hk, key.defaultValue, nullptr);
  for (size_t i = 0; status == ERROR_SUCCESS && i < key.values.size(); ++i)
    status = SetValue(hk, key.values[i], key.values[i].name.c_str());
  // Both loops test status instead of returning, so the handle is closed on failure as well.
  for (size_t i = 0; status == ERROR_SUCCESS && i < key.subkeys.size(); ++i) status = RegisterKey(hk, key.subkeys[i]);
  RegCloseKey(hk);
  return status;
}

// Removes the key with everything below it unless it is marked NoRemove. A NoRemove key stays:
// only its listed values are deleted, and its subkeys are handled by the same rule.
LONG UnregisterKey(HKEY parent, const ScriptKey& key) {
  if (key.flag != ScriptKey::NoRemove) return IgnoreMissing(RegDeleteTreeW(parent, key.name.c_str()));
  HKEY hk = nullptr;
  LONG status = RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, &hk);
  if (status != ERROR_SUCCESS) return IgnoreMissing(status);
  for (size_t i = 0; status == ERROR_SUCCESS && i < key.values.size(); ++i)
    status = IgnoreMissing(RegDeleteValueW(hk, key.values[i].name.c_str()));
  for (size_t i = 0; status == ERROR_SUCCESS && i < key.subkeys.size(); ++i)
    status = UnregisterKey(hk, key.subkeys[i]);
  RegCloseKey(hk);
  return status;
}

}  // namespace

// A second call with the same key, in any case, replaces the earlier item.
HRESULT CRegObject::AddReplacement(LPCOLESTR key, LPCOLESTR item) {
  if (!key || !item) return E_INVALIDARG;
  std::wstring name = key;
  for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
  replacements_[name] = item;
  return S_OK;
}

HRESULT CRegObject::ClearReplacements() {
  replacements_.clear();
  return S_OK;
}

HRESULT CRegObject::StringRegister(LPCOLESTR script) { return Run(script, true); }

HRESULT CRegObject::StringUnregister(LPCOLESTR script) { return Run(script, false); }

HRESULT CRegObject::Run(LPCOLESTR script, bool doRegister) {
  if (!script) return E_INVALIDARG;
  std::wstring text;
  std::vector<Token> tokens;
  std::vector<ScriptRoot> roots;
  // The order matters, as each step consumes the output of the one before, and || stops at the
  // first failure.
  if (!Substitute(script, replacements_, text) || !Tokenize(text, tokens) || !Parser(tokens).ParseScript(roots))
    return DISP_E_EXCEPTION;
  LONG status = ERROR_SUCCESS;
  for (const ScriptRoot& root : roots) {
    HKEY base = root.root;
    bool opened = false;
    // Per-user registration writes class entries below HKEY_CURRENT_USER\Software\Classes. The
    // other roots are used as the script names them.
    if (root.classes && perUser_) {
      status = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &base,
                               nullptr);
      if (status != ERROR_SUCCESS) break;
      opened = true;
    }
    for (size_t i = 0; status == ERROR_SUCCESS && i < root.keys.size(); ++i)
      status = doRegister ? RegisterKey(base, root.keys[i]) : UnregisterKey(base, root.keys[i]);
    // Only the handle opened above is closed; predefined root handles are left alone.
    if (opened) RegCloseKey(base);
    if (status != ERROR_SUCCESS) break;
  }
  return HRESULT_FROM_WIN32(status);
}
