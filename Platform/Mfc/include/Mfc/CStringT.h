// The framework's string: CString (wide, TCHAR) and CStringA (narrow, UTF-8). Formatting follows the
// run-time's Windows rules: in a wide format "%s" takes wide text and "%S" narrow text.
#pragma once

#include <Mfc/AfxDef.h>

#include <cstdarg>
#include <string>
#include <type_traits>

namespace mfc_detail {
// Character traits the string template needs beyond std::char_traits.
int FormatLength(const wchar_t* format, va_list args);
// Counts the characters without the closing zero; FormatV takes a negative result as failure.
int FormatLength(const char* format, va_list args);
// count includes the closing zero: FormatV passes the measured length plus one.
void FormatInto(wchar_t* buffer, size_t count, const wchar_t* format, va_list args);
void FormatInto(char* buffer, size_t count, const char* format, va_list args);
// Callers here pass -1 as length for text that ends at its zero.
std::wstring Widen(const char* text, int length);
std::string Narrow(const wchar_t* text, int length);
wchar_t ToUpper(wchar_t c);
wchar_t ToLower(wchar_t c);
char ToUpper(char c);
char ToLower(char c);
bool IsSpace(wchar_t c);
bool IsSpace(char c);
int CompareNoCase(const wchar_t* a, const wchar_t* b);
int CompareNoCase(const char* a, const char* b);
// Text of string resource id in the module (null: the resource module); false when there is none.
bool LoadResourceString(HINSTANCE module, UINT id, std::wstring& text);
}  // namespace mfc_detail

// A string over std::basic_string that takes text of its own character type as is and converts
// text of the other type through AssignOther. Null pointers count as empty text in construction,
// assignment and comparison. Lengths and positions are ints, with -1 for "not found", and Found
// translates from the standard library's npos.
template <typename XCHAR>
class CStringT {
 public:
  typedef XCHAR XCHAR_T;
  // The opposite character type: char for the wide string, wchar_t for the narrow one.
  typedef typename std::conditional<std::is_same<XCHAR, wchar_t>::value, char, wchar_t>::type YCHAR;
  typedef XCHAR* PXSTR;
  typedef const XCHAR* PCXSTR;
  typedef const YCHAR* PCYSTR;

  CStringT() = default;
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT(PCXSTR text) { Assign(text); }
  // Takes at most length characters and stops earlier at a zero, so "ab", a zero and "cd" with
  // length 5 give "ab".
  CStringT(PCXSTR text, int length) {
    if (text && length > 0) s_.assign(text, Measure(text, length));
  }
  CStringT(PCYSTR text) { AssignOther(text, -1); }
  CStringT(PCYSTR text, int length) { AssignOther(text, length); }
  CStringT(const CStringT<YCHAR>& other) { AssignOther(other.GetString(), other.GetLength()); }
  // Explicit, so that a lone character does not silently become a string. A repeat of zero or less
  // gives an empty string.
  explicit CStringT(XCHAR ch, int repeat = 1) {
    if (repeat > 0) s_.assign(static_cast<size_t>(repeat), ch);
  }
  // Cuts at the first embedded zero. Mid and Tokenize build their results through this
  // constructor.
  CStringT(const std::basic_string<XCHAR>& text) : s_(text) { Trim0(); }

  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;
  CStringT& operator=(PCXSTR text) {
    Assign(text);
    return *this;
  }
  CStringT& operator=(PCYSTR text) {
    AssignOther(text, -1);
    return *this;
  }
  CStringT& operator=(const CStringT<YCHAR>& other) {
    AssignOther(other.GetString(), other.GetLength());
    return *this;
  }
  CStringT& operator=(XCHAR ch) {
    s_.assign(1, ch);
    return *this;
  }

  // Access.
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // The pointer goes stale once the string is changed or destroyed.
  PCXSTR GetString() const { return s_.c_str(); }
  operator PCXSTR() const { return s_.c_str(); }
  XCHAR GetAt(int index) const {
    ASSERT(index >= 0 && index < GetLength());
    return s_[static_cast<size_t>(index)];
  }
  XCHAR operator[](int index) const { return GetAt(index); }
  // Storing a zero does not shorten the string; GetLength stays the same.
  void SetAt(int index, XCHAR ch) {
    ASSERT(index >= 0 && index < GetLength());
    s_[static_cast<size_t>(index)] = ch;
  }

  // Buffers: GetBuffer gives room for at least minLength characters; ReleaseBuffer(-1) takes the length
  // up to the first zero.
  PXSTR GetBuffer() { return &s_[0]; }
  PXSTR GetBuffer(int minLength) {
    // Growing fills with zeros and raises GetLength until ReleaseBuffer is called. With "abc",
    // GetBuffer(10) makes the length 10; after writing "hello" and its zero, ReleaseBuffer() cuts
    // it to 5.
    if (minLength > GetLength()) s_.resize(static_cast<size_t>(minLength));
    return &s_[0];
  }
  // Sets the length exactly, shortening the text if need be, and counts a negative length as 0.
  PXSTR GetBufferSetLength(int length) {
    s_.resize(static_cast<size_t>(length < 0 ? 0 : length));
    return &s_[0];
  }
  // A length beyond the current size is ignored, so this can shorten but not extend.
  void ReleaseBuffer(int newLength = -1) {
    if (newLength < 0) {
      Trim0();
    } else if (static_cast<size_t>(newLength) <= s_.size()) {
      s_.resize(static_cast<size_t>(newLength));
    }
  }
  void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
  void Preallocate(int length) {
    if (length > 0) s_.reserve(static_cast<size_t>(length));
  }
  void FreeExtra() { s_.shrink_to_fit(); }

  // Concatenation.
  CStringT& operator+=(const CStringT& other) {
    s_ += other.s_;
    return *this;
  }
  CStringT& operator+=(PCXSTR text) {
    if (text) s_ += text;
    return *this;
  }
  // Converts to this character type first, then appends the resulting string.
  CStringT& operator+=(PCYSTR text) { return *this += CStringT(text); }
  CStringT& operator+=(XCHAR ch) {
    s_ += ch;
    return *this;
  }
  void Append(PCXSTR text) { *this += text; }
  // Goes through a temporary so that the length and null checks of the constructor apply.
  void Append(PCXSTR text, int length) { *this += CStringT(text, length); }
  void AppendChar(XCHAR ch) { s_ += ch; }
  friend CStringT operator+(const CStringT& a, const CStringT& b) {
    CStringT r(a);
    r += b;
    return r;
  }
  friend CStringT operator+(const CStringT& a, PCXSTR b) {
    CStringT r(a);
    r += b;
    return r;
  }
  friend CStringT operator+(PCXSTR a, const CStringT& b) {
    CStringT r(a);
    r += b;
    return r;
  }
  friend CStringT operator+(const CStringT& a, XCHAR b) {
    CStringT r(a);
    r += b;
    return r;
  }
  friend CStringT operator+(XCHAR a, const CStringT& b) {
    CStringT r(a);
    r += b;
    return r;
  }

  // Comparison (ordinal, or ignoring case).
  int Compare(PCXSTR text) const {
    int c = s_.compare(text ? text : Nothing());
    // The standard compare promises just a sign, so the result is reduced to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  int CompareNoCase(PCXSTR text) const { return mfc_detail::CompareNoCase(s_.c_str(), text ? text : Nothing()); }
  // Uses no locale rules: the order is the ordinal one of Compare.
  int Collate(PCXSTR text) const { return Compare(text); }
  int CollateNoCase(PCXSTR text) const { return CompareNoCase(text); }
  friend bool operator==(const CStringT& a, const CStringT& b) { return a.s_ == b.s_; }
  friend bool operator==(const CStringT& a, PCXSTR b) { return a.Compare(b) == 0; }
  friend bool operator==(PCXSTR a, const CStringT& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CStringT& a, const CStringT& b) { return a.s_ != b.s_; }
  friend bool operator!=(const CStringT& a, PCXSTR b) { return a.Compare(b) != 0; }
  friend bool operator!=(PCXSTR a, const CStringT& b) { return b.Compare(a) != 0; }
  friend bool operator<(const CStringT& a, const CStringT& b) { return a.s_ < b.s_; }
  friend bool operator>(const CStringT& a, const CStringT& b) { return a.s_ > b.s_; }
  friend bool operator<=(const CStringT& a, const CStringT& b) { return a.s_ <= b.s_; }
  friend bool operator>=(const CStringT& a, const CStringT& b) { return a.s_ >= b.s_; }

  // Parts. Out-of-range starts and counts are clamped as the framework does.
  CStringT Mid(int first) const { return Mid(first, GetLength()); }
  CStringT Mid(int first, int count) const {
    // first must be brought into range before count is limited to what remains after it.
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    if (first > GetLength()) first = GetLength();
    // Compares with the remainder instead of adding first and count, which could overflow: Mid(2,
    // INT_MAX) of "hello" takes 3 characters, "llo".
    if (count > GetLength() - first) count = GetLength() - first;
    return CStringT(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
  }
  CStringT Left(int count) const { return Mid(0, count); }
  CStringT Right(int count) const {
    // Limiting count first keeps the start from going negative: Right(9) of "abc" becomes Mid(0,
    // 3).
    if (count < 0) count = 0;
    if (count > GetLength()) count = GetLength();
    return Mid(GetLength() - count, count);
  }
  // The leading run made up of characters in set: "123abc" with "0123456789" gives "123". set goes
  // straight to the standard search and must not be null.
  CStringT SpanIncluding(PCXSTR set) const {
    size_t n = s_.find_first_not_of(set);
    return Left(n == std::basic_string<XCHAR>::npos ? GetLength() : static_cast<int>(n));
  }
  // The text before the first character found in set: "key=value" with "=" gives "key", and
  // without a match the whole string.
  CStringT SpanExcluding(PCXSTR set) const {
    size_t n = s_.find_first_of(set);
    return Left(n == std::basic_string<XCHAR>::npos ? GetLength() : static_cast<int>(n));
  }
  // Next token after start (delimiters skipped first); start becomes -1 at the end.
  CStringT Tokenize(PCXSTR delimiters, int& start) const {
    // Also ends the walk after the last token, whose call leaves start past the end instead of at
    // -1. For "a,b" start goes 0, 2, 4 and then -1, so loop until start is -1, not until the last
    // token appears.
    if (start < 0 || start >= GetLength()) {
      start = -1;
      return CStringT();
    }
    // Skips a whole run of delimiters, so "a,,b" yields no empty token between the commas.
    size_t from = s_.find_first_not_of(delimiters, static_cast<size_t>(start));
    if (from == std::basic_string<XCHAR>::npos) {
      start = -1;
      return CStringT();
    }
    size_t to = s_.find_first_of(delimiters, from);
    if (to == std::basic_string<XCHAR>::npos) to = s_.size();
    // Steps over the delimiter that ended this token.
    start = static_cast<int>(to + 1);
    return CStringT(s_.substr(from, to - from));
  }

  // Searching: -1 when not found.
  int Find(XCHAR ch, int start = 0) const { return Found(start < 0 ? NotFound() : s_.find(ch, static_cast<size_t>(start))); }
  int Find(PCXSTR text, int start = 0) const {
    // A start equal to the length is allowed; there, only empty text is found.
    if (!text || start < 0 || start > GetLength()) return -1;
    return Found(s_.find(text, static_cast<size_t>(start)));
  }
  int ReverseFind(XCHAR ch) const { return Found(s_.rfind(ch)); }
  int FindOneOf(PCXSTR set) const { return Found(s_.find_first_of(set)); }

  // Changes; each returns what MFC returns (counts or the new length).
  int Replace(XCHAR oldChar, XCHAR newChar) {
    int n = 0;
    for (auto& c : s_) {
      if (c == oldChar) {
        c = newChar;
        ++n;
      }
    }
    return n;
  }
  int Replace(PCXSTR oldText, PCXSTR newText) {
    // An empty search text would match at every position without moving forward, and the loop
    // below would not end.
    if (!oldText || !*oldText) return 0;
    // Copies of both texts keep them valid even if they point into this string. The result grows
    // in out, so inserted text is not searched again: replacing "a" with "aa" in "aba" gives
    // "aabaa" and a count of 2.
    std::basic_string<XCHAR> from(oldText), to(newText ? newText : Nothing()), out;
    int n = 0;
    size_t pos = 0;
    for (;;) {
      size_t hit = s_.find(from, pos);
      if (hit == std::basic_string<XCHAR>::npos) break;
      out.append(s_, pos, hit - pos);
      out += to;
      pos = hit + from.size();
      ++n;
    }
    // Without a hit the string is left untouched; otherwise the tail after the last hit still has
    // to be added.
    if (n) {
      out.append(s_, pos, std::basic_string<XCHAR>::npos);
      s_.swap(out);
    }
    return n;
  }
  int Remove(XCHAR ch) {
    size_t before = s_.size();
    std::basic_string<XCHAR> out;
    for (XCHAR c : s_)
      if (c != ch) out += c;
    s_.swap(out);
    // After the swap s_ holds the shorter text, so the difference is the number removed.
    return static_cast<int>(before - s_.size());
  }
  // The temporary string lives until the inner Insert returns. A zero character inserts nothing,
  // since it reads as empty text.
  int Insert(int index, XCHAR ch) { return Insert(index, CStringT(ch).GetString()); }
  int Insert(int index, PCXSTR text) {
    // Positions outside the string are moved to its nearest end, so a large index appends.
    if (index < 0) index = 0;
    if (index > GetLength()) index = GetLength();
    if (text) s_.insert(static_cast<size_t>(index), text);
    return GetLength();
  }
  int Delete(int index, int count = 1) {
    if (index < 0) index = 0;
    // erase itself stops at the end of the string: Delete(3, 10) on "hello" leaves "hel" and
    // returns 3.
    if (count > 0 && index < GetLength()) s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
  }
  CStringT& Truncate(int length) {
    // Can only shorten; a negative or larger length changes nothing.
    if (length >= 0 && length < GetLength()) s_.resize(static_cast<size_t>(length));
    return *this;
  }
  CStringT& MakeUpper() {
    for (auto& c : s_) c = mfc_detail::ToUpper(c);
    return *this;
  }
  CStringT& MakeLower() {
    for (auto& c : s_) c = mfc_detail::ToLower(c);
    return *this;
  }
  CStringT& MakeReverse() {
    // Assigning from iterators goes through a temporary by the standard's definition, so s_ may be
    // its own source.
    s_.assign(s_.rbegin(), s_.rend());
    return *this;
  }
  CStringT& TrimLeft() {
    size_t i = 0;
    while (i < s_.size() && mfc_detail::IsSpace(s_[i])) ++i;
    s_.erase(0, i);
    return *this;
  }
  CStringT& TrimRight() {
    size_t n = s_.size();
    while (n > 0 && mfc_detail::IsSpace(s_[n - 1])) --n;
    s_.resize(n);
    return *this;
  }
  // Trimming the right end first leaves fewer characters to shift when the front is erased.
  CStringT& Trim() { return TrimRight().TrimLeft(); }
  CStringT& TrimLeft(XCHAR ch) {
    size_t i = 0;
    while (i < s_.size() && s_[i] == ch) ++i;
    s_.erase(0, i);
    return *this;
  }
  CStringT& TrimRight(XCHAR ch) {
    size_t n = s_.size();
    while (n > 0 && s_[n - 1] == ch) --n;
    s_.resize(n);
    return *this;
  }
  CStringT& Trim(XCHAR ch) { return TrimRight(ch).TrimLeft(ch); }
  CStringT& TrimLeft(PCXSTR set) {
    // A null set acts as an empty one, which trims nothing.
    size_t i = s_.find_first_not_of(set ? set : Nothing());
    // npos means that every character is in the set, so the whole text goes.
    s_.erase(0, i == std::basic_string<XCHAR>::npos ? s_.size() : i);
    return *this;
  }
  CStringT& TrimRight(PCXSTR set) {
    size_t i = s_.find_last_not_of(set ? set : Nothing());
    // i is the last character to keep, hence the length i + 1.
    s_.resize(i == std::basic_string<XCHAR>::npos ? 0 : i + 1);
    return *this;
  }
  CStringT& Trim(PCXSTR set) { return TrimRight(set).TrimLeft(set); }

  // Formatting.
  void Format(PCXSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
  }
  void AppendFormat(PCXSTR format, ...) {
    va_list args;
    va_start(args, format);
    // Formats into a separate string, so arguments may point into this one; it is extended
    // afterwards.
    CStringT more;
    more.FormatV(format, args);
    va_end(args);
    *this += more;
  }
  // Formats in two passes, first measuring and then writing. For "%d" with 42 the length is 2, the
  // buffer has 3 characters, and the final resize drops the closing zero.
  void FormatV(PCXSTR format, va_list args) {
    va_list measure;
    // Measuring uses up its argument list, so it runs on a copy and leaves args for the writing
    // pass.
    va_copy(measure, args);
    int n = mfc_detail::FormatLength(format, measure);
    va_end(measure);
    // A failed measurement empties the string, dropping its former text.
    if (n < 0) {
      s_.clear();
      return;
    }
    // The old text stays in place until the swap, so an argument may point into this very string.
    std::basic_string<XCHAR> out(static_cast<size_t>(n) + 1, XCHAR(0));
    mfc_detail::FormatInto(&out[0], out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    s_.swap(out);
  }

  // The string resource id of the resource module; FALSE (string unchanged) when there is none.
  BOOL LoadString(UINT id) { return LoadString(nullptr, id); }
  BOOL LoadString(HINSTANCE module, UINT id) {
    std::wstring text;
    // Leaves before the assignment, so a missing resource does not touch the current text.
    // Resource text arrives wide, and the narrow string converts it while assigning.
    if (!mfc_detail::LoadResourceString(module, id, text)) return FALSE;
    *this = CStringT<wchar_t>(text.c_str(), static_cast<int>(text.size()));
    return TRUE;
  }

 private:
  // A static empty text of the right character type, used in place of null pointers.
  static PCXSTR Nothing() {
    static const XCHAR zero = 0;
    return &zero;
  }
  static size_t NotFound() { return std::basic_string<XCHAR>::npos; }
  static int Found(size_t pos) { return pos == std::basic_string<XCHAR>::npos ? -1 : static_cast<int>(pos); }
  // Tests the limit before reading, so text needs no closing zero if it has at least length
  // characters.
  static size_t Measure(PCXSTR text, int length) {
    size_t n = 0;
    while (n < static_cast<size_t>(length) && text[n]) ++n;
    return n;
  }
  void Assign(PCXSTR text) {
    if (text)
      s_.assign(text);
    else
      s_.clear();
  }
  // Specialised below for each character type, because the conversion runs in opposite directions.
  void AssignOther(PCYSTR text, int length);
  void Trim0() {
    size_t zero = s_.find(XCHAR(0));
    if (zero != std::basic_string<XCHAR>::npos) s_.resize(zero);
  }

  // The pointers from GetString and GetBuffer lead into this storage, so a change that reallocates
  // it invalidates them.
  std::basic_string<XCHAR> s_;
};

// Wide string from narrow text. As a full specialisation it is an ordinary function, and inline
// lets several sources include the header without duplicate definitions.
template <>
inline void CStringT<wchar_t>::AssignOther(const char* text, int length) {
  if (!text)
    s_.clear();
  else
    s_ = mfc_detail::Widen(text, length);
}
// The mirror case: the narrow string from wide text, with null again giving an empty string.
template <>
inline void CStringT<char>::AssignOther(const wchar_t* text, int length) {
  if (!text)
    s_.clear();
  else
    s_ = mfc_detail::Narrow(text, length);
}

// CString and CStringW name the same type, so a function cannot be overloaded on the two.
typedef CStringT<wchar_t> CString;
typedef CStringT<wchar_t> CStringW;
typedef CStringT<char> CStringA;
