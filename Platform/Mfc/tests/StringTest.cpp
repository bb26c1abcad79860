// Value classes: CString, CRect/CPoint/CSize and CList.
#include <Mfc/AfxTempl.h>
#include <Mfc/AfxWin.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One table row. op takes its CString by value, so a lambda may change its copy and hand it back;
// name labels a failure.
struct StringCase {
  const char* name;
  const wchar_t* input;
  std::function<CString(CString)> op;
  const wchar_t* expected;
};

TEST(CStringTest, OperationsTable) {
  // Out-of-range arguments are expected to be clamped, not rejected: Mid(4, 10) on six characters
  // yields the last two, Mid(-2, 2) counts from 0, and Delete(2, 10) stops at the end. Replace
  // must not rescan what it inserted, so aXa becomes aaXaa. Calls that edit in place return a
  // number, so those lambdas return s themselves. The last row ignores its input and expects each
  // two-byte UTF-8 sequence to become one wide character.
  const std::vector<StringCase> cases = {
      {"Mid", L"abcdef", [](CString s) { return s.Mid(2, 3); }, L"cde"},
      {"Mid past end", L"abcdef", [](CString s) { return s.Mid(4, 10); }, L"ef"},
      {"Mid negative start", L"abcdef", [](CString s) { return s.Mid(-2, 2); }, L"ab"},
      {"Mid start beyond", L"abc", [](CString s) { return s.Mid(7); }, L""},
      {"Left", L"abcdef", [](CString s) { return s.Left(2); }, L"ab"},
      {"Left too many", L"ab", [](CString s) { return s.Left(9); }, L"ab"},
      {"Right", L"abcdef", [](CString s) { return s.Right(2); }, L"ef"},
      {"Right negative", L"abcdef", [](CString s) { return s.Right(-1); }, L""},
      {"Trim", L" \t x y \r\n", [](CString s) { return s.Trim(); }, L"x y"},
      {"TrimLeft char", L"xxaxx", [](CString s) { return s.TrimLeft(L'x'); }, L"axx"},
      {"TrimRight set", L"a.;.;", [](CString s) { return s.TrimRight(L";."); }, L"a"},
      {"MakeUpper", L"abc\u00e9", [](CString s) { return s.MakeUpper(); }, L"ABC\u00c9"},
      {"MakeLower", L"ABC", [](CString s) { return s.MakeLower(); }, L"abc"},
      {"MakeReverse", L"abc", [](CString s) { return s.MakeReverse(); }, L"cba"},
      {"Replace text", L"a--b--c", [](CString s) { s.Replace(L"--", L"+"); return s; }, L"a+b+c"},
      {"Replace to longer", L"aXa", [](CString s) { s.Replace(L"a", L"aa"); return s; }, L"aaXaa"},
      {"Replace empty old", L"abc", [](CString s) { s.Replace(L"", L"z"); return s; }, L"abc"},
      {"Replace char", L"a\\b\\c", [](CString s) { s.Replace(L'\\', L'/'); return s; }, L"a/b/c"},
      {"Remove", L"a-b-c", [](CString s) { s.Remove(L'-'); return s; }, L"abc"},
      {"Insert", L"ac", [](CString s) { s.Insert(1, L"b"); return s; }, L"abc"},
      {"Insert past end", L"ab", [](CString s) { s.Insert(10, L'c'); return s; }, L"abc"},
      {"Delete", L"abcdef", [](CString s) { s.Delete(1, 2); return s; }, L"adef"},
      {"Delete past end", L"abc", [](CString s) { s.Delete(2, 10); return s; }, L"ab"},
      {"SpanIncluding", L"123abc", [](CString s) { return s.SpanIncluding(L"0123456789"); }, L"123"},
      {"SpanExcluding", L"key=value", [](CString s) { return s.SpanExcluding(L"="); }, L"key"},
      {"Concatenation", L"a", [](CString s) { return s + L"b" + CString(L'c') + L'd'; }, L"abcd"},
      {"Narrow source", L"", [](CString) { return CString("gr\xc3\xbc\xc3\x9f"); }, L"gr\u00fc\u00df"},
  };
  for (const auto& c : cases) {
    // STREQ compares the characters, not the pointers. The temporary CString lives until the
    // comparison is done, so its GetString pointer is still valid.
    EXPECT_STREQ(c.op(CString(c.input)).GetString(), c.expected) << c.name;
  }
}

TEST(CStringTest, SearchAndCompare) {
  // The slashes sit at 4 and 7 and the dot at 12. A search from 5 therefore skips the first slash,
  // and a start past the end finds nothing instead of failing.
  CString s(L"path/to/file.ext");
  EXPECT_EQ(s.Find(L'/'), 4);
  EXPECT_EQ(s.Find(L'/', 5), 7);
  EXPECT_EQ(s.Find(L"to"), 5);
  EXPECT_EQ(s.Find(L"zz"), -1);
  EXPECT_EQ(s.Find(L"a", 99), -1);
  EXPECT_EQ(s.ReverseFind(L'/'), 7);
  EXPECT_EQ(s.ReverseFind(L'#'), -1);
  // The earliest position of either character counts, not the order in the set: the slash at 4
  // wins over the dot at 12.
  EXPECT_EQ(s.FindOneOf(L"./"), 4);
  // The results are exactly -1, 0 or 1, not merely negative, zero or positive.
  EXPECT_EQ(CString(L"abc").Compare(L"abd"), -1);
  EXPECT_EQ(CString(L"abc").Compare(L"abc"), 0);
  EXPECT_EQ(CString(L"b").Compare(L"abc"), 1);
  EXPECT_EQ(CString(L"HeLLo").CompareNoCase(L"hello"), 0);
  EXPECT_TRUE(CString(L"x") == L"x");
  EXPECT_TRUE(L"y" != CString(L"x"));
  EXPECT_TRUE(CString(L"a") < CString(L"b"));

  int pos = 0;
  CString csv(L",one,,two;three");
  std::vector<std::wstring> tokens;
  // Tokenize moves pos past each token and sets it to -1 only when a call finds none, so the loop
  // tests pos after the call and still keeps "three", which ends the string. Runs of delimiters
  // are skipped: neither the leading comma nor the double one gives an empty token.
  for (CString t = csv.Tokenize(L",;", pos); pos != -1; t = csv.Tokenize(L",;", pos)) tokens.push_back(t.GetString());
  EXPECT_EQ(tokens, (std::vector<std::wstring>{L"one", L"two", L"three"}));
}

TEST(CStringTest, FormatFollowsWideRules) {
  CString s;
  // In a wide format %s is wide text and %S narrow text; %ld takes a 32-bit LONG; %I64d 64 bits.
  s.Format(L"%s|%S|%d|%ld|%I64d|%.2f|%5.1f|%c|%%|%x", L"wide", "narrow", -7, static_cast<LONG>(-8),
           static_cast<INT64>(1) << 40, 3.0, 2.25, L'z', 255u);
  // 1 << 40 needs the cast before the shift, as it overflows 32 bits. 2.25 with one decimal is an
  // exact tie that gives 2.2, then two blanks pad it to width 5.
  EXPECT_STREQ(s.GetString(), L"wide|narrow|-7|-8|1099511627776|3.00|  2.2|z|%|ff");

  s.AppendFormat(L"+%s", L"more");
  EXPECT_STREQ(s.Right(5).GetString(), L"+more");

  // Longer than any fixed buffer.
  std::wstring big(5000, L'q');
  // 5000 characters plus the two brackets make 5002.
  s.Format(L"<%s>", big.c_str());
  EXPECT_EQ(s.GetLength(), 5002);

  // In a narrow format %s means narrow text, the reverse of the wide rule above.
  CStringA narrow;
  narrow.Format("%s=%d", "n", 4);
  EXPECT_STREQ(narrow.GetString(), "n=4");
  CString fromNarrow(narrow);
  EXPECT_STREQ(fromNarrow.GetString(), L"n=4");
}

TEST(CStringTest, BuffersAndAccess) {
  CString s;
  // GetBuffer gives room for at least 10 characters to write into directly. The length is stale
  // until ReleaseBuffer, which without an argument measures up to the terminator, so the text must
  // be terminated first.
  wchar_t* buffer = s.GetBuffer(10);
  wcscpy(buffer, L"hello");
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 5);
  // Asking for less than the current length keeps the text. "hello" becomes "jello", and the
  // explicit length 3 then cuts it to "jel".
  s.GetBuffer(3)[0] = L'j';
  s.ReleaseBuffer(3);
  EXPECT_STREQ(s.GetString(), L"jel");
  s.SetAt(1, L'a');
  EXPECT_EQ(s[1], L'a');
  EXPECT_EQ(s.GetAt(2), L'l');
  // The cast selects the wide-string constructor, since a bare nullptr could match several; null
  // gives an empty string.
  CString empty(static_cast<const wchar_t*>(nullptr));
  EXPECT_TRUE(empty.IsEmpty());
  const wchar_t* raw = s;
  EXPECT_STREQ(raw, L"jal");
}

TEST(CRectTest, Geometry) {
  // Arguments are left, top, right, bottom. The width is 110 - 10 = 100, and the centre is the
  // midpoint of each pair: (10 + 110) / 2 = 60 and (20 + 70) / 2 = 45.
  CRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 50);
  EXPECT_EQ(r.CenterPoint(), CPoint(60, 45));
  EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
  EXPECT_FALSE(r.PtInRect(CPoint(110, 20)));  // right edge is outside
  r.DeflateRect(5, 5);
  EXPECT_EQ(r, CRect(15, 25, 105, 65));
  r.OffsetRect(-15, -25);
  EXPECT_EQ(r.TopLeft(), CPoint(0, 0));
  CRect both;
  EXPECT_TRUE(both.IntersectRect(CRect(0, 0, 10, 10), CRect(5, 5, 20, 20)));
  EXPECT_EQ(both, CRect(5, 5, 10, 10));
  // The rectangles only touch at (5, 5), and exclusive right and bottom edges leave no shared
  // area. The earlier result in both is overwritten with zeros.
  EXPECT_FALSE(both.IntersectRect(CRect(0, 0, 5, 5), CRect(5, 5, 9, 9)));
  EXPECT_TRUE(both.IsRectNull());
  CRect all;
  // The union is the bounding box, including the gap that belongs to neither rectangle.
  all.UnionRect(CRect(0, 0, 2, 2), CRect(8, 8, 10, 10));
  EXPECT_EQ(all, CRect(0, 0, 10, 10));
  // With left greater than right the rectangle counts as empty until NormalizeRect swaps the
  // sides.
  CRect flipped(10, 10, 0, 0);
  EXPECT_TRUE(flipped.IsRectEmpty());
  flipped.NormalizeRect();
  EXPECT_EQ(flipped, CRect(0, 0, 10, 10));
  EXPECT_EQ(CPoint(3, 4) - CPoint(1, 1), CSize(2, 3));
  // x is the low word and y the high word, both signed: without sign extension -5 would come back
  // as 65531.
  EXPECT_EQ(CPoint(static_cast<LPARAM>(MAKELPARAM(-5, 7))), CPoint(-5, 7));
}

TEST(CListTest, PositionsWalkInsertAndRemove) {
  // The 10 is the allocation block size, not a length; the list starts empty.
  CList<int, int> list(10);
  list.AddTail(2);
  list.AddTail(3);
  list.AddHead(1);
  // A POSITION stays valid while other elements are inserted, so three serves both calls below.
  POSITION three = list.Find(3);
  list.InsertBefore(three, 25);
  list.InsertAfter(three, 4);
  std::vector<int> forward;
  // GetNext returns the element at p and then advances p, which becomes null after the tail and
  // ends the loop.
  for (POSITION p = list.GetHeadPosition(); p;) forward.push_back(list.GetNext(p));
  EXPECT_EQ(forward, (std::vector<int>{1, 2, 25, 3, 4}));

  // Removing while walking: the walk moves on before the element goes.
  for (POSITION p = list.GetHeadPosition(); p;) {
    POSITION here = p;
    // GetNext has already changed p, so here is what still names the element to remove. 1, 25 and
    // 3 go; 2 and 4 stay.
    if (list.GetNext(p) % 2 == 1) list.RemoveAt(here);
  }
  std::vector<int> backward;
  for (POSITION p = list.GetTailPosition(); p;) backward.push_back(list.GetPrev(p));
  EXPECT_EQ(backward, (std::vector<int>{4, 2}));
  EXPECT_EQ(list.GetCount(), 2);
  // After this only 4 is left, so index 0 is the last valid one and FindIndex(1) gives null.
  EXPECT_EQ(list.RemoveHead(), 2);
  EXPECT_EQ(list.GetHead(), 4);
  EXPECT_EQ(list.GetAt(list.FindIndex(0)), 4);
  EXPECT_EQ(list.FindIndex(1), nullptr);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
}

}  // namespace
