/*
 * Checks the text side of a Win32 layer: conversion between UTF-8 and wide strings, string copies
 * and comparisons, number parsing, printf-style formatting, locales and debug output. The
 * conversion tests first ask for the needed size and then convert, so the reported count and the
 * written text are checked against each other. Locale tests change process-wide or thread-wide
 * state and put it back before they end, because later tests format numbers in the same process.
 * The debug output test does the same with the installed hook and an environment variable.
 */
#include <Win32/Windows.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "TempFolder.h"

namespace {

TEST(CodePageTest, Utf8RoundTripsThroughEveryUtf8CodePage) {
  // The literal is split after \x9F because a hex escape takes as many hex digits as follow it,
  // and the next letter, e, is one. The text needs 16 bytes in UTF-8, so 17 with its terminator.
  const char* utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x8E\xAC";  // Grüße € 🎬
  const wchar_t* wide = L"Gr\u00FC\u00DFe \u20AC \U0001F3AC";
  // CP_ACP and CP_THREAD_ACP must behave exactly like CP_UTF8 here, which makes narrow text UTF-8
  // whichever of the three a caller names.
  for (UINT cp : {static_cast<UINT>(CP_ACP), static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_THREAD_ACP)}) {
    // A length of -1 means the input ends at its terminator, which is then converted and counted
    // too; hence the + 1 in the expected sizes.
    int needed = MultiByteToWideChar(cp, 0, utf8, -1, nullptr, 0);
    ASSERT_EQ(static_cast<int>(wcslen(wide)) + 1, needed) << cp;
    std::wstring out(needed, L'\0');
    ASSERT_EQ(needed, MultiByteToWideChar(cp, 0, utf8, -1, &out[0], needed));
    EXPECT_STREQ(wide, out.c_str());
    int bytes = WideCharToMultiByte(cp, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(static_cast<int>(strlen(utf8)) + 1, bytes);
    std::string back(bytes, '\0');
    ASSERT_EQ(bytes, WideCharToMultiByte(cp, 0, wide, -1, &back[0], bytes, nullptr, nullptr));
    EXPECT_STREQ(utf8, back.c_str());
  }
  // An explicit length does not count a terminator.
  WCHAR two[4] = {};
  // Two characters are converted and no terminator is written for them; the zero-filled array
  // supplies it. The next call needs three places but is given two, so it returns 0 rather than a
  // shortened count.
  EXPECT_EQ(2, MultiByteToWideChar(CP_UTF8, 0, "ab", 2, two, 4));
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abc", 3, two, 2));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
}

TEST(CodePageTest, InvalidInputIsReplacedOrRefusedOnRequest) {
  // The split keeps b out of the escape before it, since b is a hex digit as well.
  const char bad[] = "a\xFF" "b\xC3";  // stray byte, truncated sequence
  WCHAR out[16];
  // Without the strict flag each bad sequence becomes one U+FFFD: a, U+FFFD, b, U+FFFD and the
  // terminator make 5. With MB_ERR_INVALID_CHARS the same input yields 0.
  int n = MultiByteToWideChar(CP_ACP, 0, bad, -1, out, 16);
  ASSERT_EQ(5, n);
  EXPECT_STREQ(L"a\uFFFDb\uFFFD", out);
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, -1, out, 16));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
  // Overlong and surrogate encodings are not accepted as characters.
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC0\xAF", 2, out, 16));
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xED\xA0\x80", 3, out, 16));
  const wchar_t lone[] = {L'x', static_cast<wchar_t>(0xD800), 0};
  char narrow[16];
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, narrow, 16, nullptr, nullptr));
  // The lone surrogate turns into U+FFFD, which takes three bytes in UTF-8: 1 for x, 3 for the
  // replacement and 1 for the terminator.
  EXPECT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, lone, -1, narrow, 16, nullptr, nullptr));
  EXPECT_STREQ("x\xEF\xBF\xBD", narrow);
  // A default character makes no sense for UTF-8.
  BOOL used = FALSE;
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, L"x", -1, narrow, 16, "?", &used));
  EXPECT_EQ(0, MultiByteToWideChar(12345, 0, "x", -1, out, 16));
}

TEST(CodePageTest, SingleByteCodePages) {
  WCHAR out[8];
  // In code page 1252 the bytes 0x80 and 0x9C stand for characters whose code points differ from
  // the byte values, so merely widening each byte would fail here; only 0xE9 keeps its value.
  ASSERT_EQ(3, MultiByteToWideChar(1252, 0, "\x80\xE9\x9C", 3, out, 8));
  EXPECT_EQ(L'\u20AC', out[0]);
  EXPECT_EQ(L'\u00E9', out[1]);
  EXPECT_EQ(L'\u0153', out[2]);
  char narrow[8] = {};
  BOOL used = FALSE;
  // U+4E2D has no place in code page 1252, so the caller's # replaces it and the used flag is set.
  ASSERT_EQ(3, WideCharToMultiByte(1252, 0, L"\u20AC\u00E9\u4E2D", 3, narrow, 8, "#", &used));
  EXPECT_EQ(std::string("\x80\xE9#"), std::string(narrow, 3));
  EXPECT_TRUE(used);
}

TEST(StringTest, LstrFunctions) {
  EXPECT_EQ(0, lstrlenW(nullptr));
  EXPECT_EQ(3, lstrlenW(L"abc"));
  WCHAR buf[8];
  // The count includes the terminator, so 4 copies three characters.
  lstrcpynW(buf, L"abcdefghij", 4);
  EXPECT_STREQ(L"abc", buf);
  lstrcpyW(buf, L"ab");
  lstrcatW(buf, L"cd");
  EXPECT_STREQ(L"abcd", buf);
  EXPECT_EQ(0, lstrcmpiW(L"Scene.XML", L"scene.xml"));
  // Ignoring case puts alpha before BETA; comparing raw code values would not, as a is 0x61 and B
  // is 0x42.
  EXPECT_LT(lstrcmpiW(L"alpha", L"BETA"), 0);
  EXPECT_GT(lstrcmpW(L"b", L"a"), 0);
  EXPECT_EQ(0, _wcsicmp(L"\u00C4rger", L"\u00E4RGER"));
  EXPECT_EQ(0, _wcsnicmp(L"FileA", L"fileB", 4));
  WCHAR upper[] = L"mixed \u00e4 Case";
  CharUpperW(upper);
  EXPECT_STREQ(L"MIXED \u00C4 CASE", upper);
  // CharUpperW also accepts a single character passed in place of the pointer and returns the
  // converted character the same way.
  EXPECT_EQ(static_cast<uintptr_t>(L'Q'), reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(L'q'))));
  wchar_t* dup = _wcsdup(L"copy");
  EXPECT_STREQ(L"copy", dup);
  // _wcsdup allocates the copy with malloc, so the caller has to free it.
  free(dup);
}

TEST(StringTest, BoundsCheckedCopies) {
  WCHAR small[5];
  // Four characters and the terminator fill the five places exactly; one more character overflows.
  EXPECT_EQ(0, wcscpy_s(small, L"abcd"));
  EXPECT_EQ(ERANGE, wcscat_s(small, L"e"));
  EXPECT_STREQ(L"", small);  // an overflow empties the buffer
  EXPECT_EQ(ERANGE, wcscpy_s(small, 5, L"abcde"));
  // With _TRUNCATE the text is cut to the four characters that fit and STRUNCATE reports it,
  // whereas a plain copy that is too long fails with ERANGE.
  EXPECT_EQ(STRUNCATE, wcsncpy_s(small, L"abcdefg", _TRUNCATE));
  EXPECT_STREQ(L"abcd", small);
  EXPECT_EQ(EINVAL, wcscpy_s(small, 5, nullptr));
  char narrow[4];
  EXPECT_EQ(ERANGE, strcpy_s(narrow, "abcd"));
  EXPECT_EQ(0, strcpy_s(narrow, "abc"));
}

TEST(StringTest, NumbersFromAndToText) {
  // Parsing skips leading blanks, stops at the first non-digit, gives 0 when there is no number,
  // and clamps values outside the int range to its nearest end.
  struct Case {
    const wchar_t* text;
    int value;
  } cases[] = {{L"42", 42}, {L"  -17xyz", -17}, {L"abc", 0}, {L"+8", 8}, {L"99999999999", 2147483647},
               {L"-99999999999", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(c.value, _wtoi(c.text));
  EXPECT_DOUBLE_EQ(2.5, _wtof(L"2.5"));
  WCHAR buf[40];
  ASSERT_EQ(0, _itow_s(-1234, buf, 40, 10));
  EXPECT_STREQ(L"-1234", buf);
  // This overload takes the size from the array, so 16 is the radix here and not a buffer size.
  ASSERT_EQ(0, _itow_s(255, buf, 16));
  EXPECT_STREQ(L"ff", buf);
  // In radix 16 a negative value is written as its 32-bit unsigned pattern, without a minus sign.
  ASSERT_EQ(0, _itow_s(-1, buf, 40, 16));
  EXPECT_STREQ(L"ffffffff", buf);
  EXPECT_EQ(ERANGE, _itow_s(123456, buf, 4, 10));
  ASSERT_EQ(0, _i64tow_s(-9000000000LL, buf, 40, 10));
  EXPECT_STREQ(L"-9000000000", buf);
}

TEST(FormatTest, WideFormatsFollowTheRunTimesRules) {
  struct Case {
    const wchar_t* expected;
    int length;
  };
  WCHAR buf[256];
  EXPECT_EQ(13, swprintf_s(buf, L"%s\\Mattecraft", L"/h"));
  EXPECT_STREQ(L"/h\\Mattecraft", buf);
  // In a wide format %s, %ls and %ws take wide text, while %S and %hs take narrow text, which is
  // read as UTF-8. In the narrow sprintf_s further down %S is the wide one.
  swprintf_s(buf, L"%S|%hs|%ls|%ws|%c|%C", "narrow\xC3\xA9", "n2", L"w\u00E9", L"w2", L'\u00E9', 'c');
  EXPECT_STREQ(L"narrow\u00E9|n2|w\u00E9|w2|\u00E9|c", buf);
  swprintf_s(buf, L"%d %ld %lu %I64d %u %x %08X", -5, static_cast<LONG>(-6), static_cast<DWORD>(4000000000u),
             -9000000000LL, 7u, 255u, 0xBEEFu);
  EXPECT_STREQ(L"-5 -6 4000000000 -9000000000 7 ff 0000BEEF", buf);
  swprintf_s(buf, L"[%5s][%-4s][%.2s][%*d]", L"ab", L"c", L"xyz", 3, 7);
  EXPECT_STREQ(L"[   ab][c   ][xy][  7]", buf);
  swprintf_s(buf, L"%s%08d%s", L"frame", 42, L".png");
  EXPECT_STREQ(L"frame00000042.png", buf);
  swprintf_s(buf, L"%s", static_cast<const wchar_t*>(nullptr));
  EXPECT_STREQ(L"(null)", buf);
  // Overflow empties the buffer instead of writing past it.
  WCHAR tiny[4];
  EXPECT_EQ(-1, swprintf_s(tiny, L"%s", L"toolong"));
  EXPECT_STREQ(L"", tiny);
  // Truncation still returns -1, but unlike swprintf_s it keeps the three characters that fit and
  // terminates them.
  EXPECT_EQ(-1, _snwprintf_s(tiny, _TRUNCATE, L"%s", L"toolong"));
  EXPECT_STREQ(L"too", tiny);
  EXPECT_EQ(2, _snwprintf_s(tiny, 3, L"%s", L"ab"));
  EXPECT_EQ(7, _scwprintf(L"%s", L"toolong"));
  EXPECT_EQ(-1, _snwprintf(tiny, 4, L"%s", L"toolong"));
  EXPECT_EQ(5, wsprintfW(buf, L"%s-%d", L"ab", 12));
  EXPECT_STREQ(L"ab-12", buf);
  char narrow[64];
  // The result counts bytes: 3 for the first word, 3 for the second, 8 digits and 2 spaces make
  // 16.
  EXPECT_EQ(16, sprintf_s(narrow, "%s %S %d", "n\xC3\xA9", L"w\u00E9", 12345678));
  EXPECT_STREQ("n\xC3\xA9 w\xC3\xA9 12345678", narrow);
}

// Switches the process to a locale; when the system lacks it, compiles it into a temporary folder
// (localedef needs no privileges for that) and points LOCPATH there.
class ScopedGlobalLocale {
 public:
  ScopedGlobalLocale(const char* input, const char* name) {
    const char* old = setlocale(LC_ALL, nullptr);
    // Copied into a string because later setlocale calls may overwrite the text that the returned
    // pointer refers to.
    saved_ = old ? old : "C";
    active_ = setlocale(LC_ALL, name) != nullptr;
    // A LOCPATH that is already set is left alone, which lets the destructor simply unset the
    // variable when this object was the one to set it.
    if (!active_ && !folder_.Path().empty() && !getenv("LOCPATH")) {
      std::string command = "localedef -i " + std::string(input) + " -f UTF-8 '" + folder_.Path() + "/" + name +
                            "' >/dev/null 2>&1";
      if (std::system(command.c_str()) == 0) {
        setLocPath_ = true;
        setenv("LOCPATH", folder_.Path().c_str(), 1);
        active_ = setlocale(LC_ALL, name) != nullptr;
      }
    }
  }
  // The folder is removed only after this body has run, as members are destroyed last, so LOCPATH
  // no longer points there by then.
  ~ScopedGlobalLocale() {
    setlocale(LC_ALL, saved_.c_str());
    if (setLocPath_) unsetenv("LOCPATH");
  }
  bool Active() const { return active_; }

 private:
  TempFolder folder_;
  std::string saved_;
  bool active_;
  bool setLocPath_ = false;
};

TEST(LocaleTest, ThreadLocaleBelongsToTheCallingThread) {
  const LCID before = GetThreadLocale();
  ASSERT_TRUE(SetThreadLocale(LOCALE_SYSTEM_DEFAULT));
  EXPECT_EQ(static_cast<LCID>(LOCALE_SYSTEM_DEFAULT), GetThreadLocale());
  LCID other = 0;
  std::thread([&] { other = GetThreadLocale(); }).join();
  // A new thread starts with the user default and does not inherit the changed locale of the
  // thread that created it.
  EXPECT_EQ(static_cast<LCID>(LOCALE_USER_DEFAULT), other);
  SetThreadLocale(before);
  EXPECT_EQ(before, GetThreadLocale());
}

TEST(LocaleTest, UsaLocaleFormatsAndParsesWithAFullStop) {
  _locale_t usa = _create_locale(LC_ALL, "usa");
  ASSERT_NE(nullptr, usa);
  // Kept as a lambda so that the same checks run twice: under the starting locale and again while
  // the process uses a decimal comma.
  auto check = [&] {
    WCHAR buf[64];
    EXPECT_EQ(8, _swprintf_l(buf, 64, L"%f", usa, 2.5));
    EXPECT_STREQ(L"2.500000", buf);
    _swprintf_s_l(buf, 64, L"%s=%f", usa, L"AvgFrameTime", 400000.0);
    EXPECT_STREQ(L"AvgFrameTime=400000.000000", buf);
    char narrow[64];
    _snprintf_l(narrow, 64, "%.3f", usa, -0.25);
    EXPECT_STREQ("-0.250", narrow);
    EXPECT_DOUBLE_EQ(2.5, _wtof_l(L"2.5", usa));
    wchar_t* end = nullptr;
    EXPECT_DOUBLE_EQ(1234.75, _wcstod_l(L"1234.75xyz", &end, usa));
    EXPECT_STREQ(L"xyz", end);
    EXPECT_DOUBLE_EQ(0.5, _atof_l("0.5", usa));
  };
  check();
  {
    ScopedGlobalLocale german("de_DE", "de_DE.UTF-8");
    if (german.Active()) {
      // The user's locale uses a comma; the usa locale is not affected by it.
      WCHAR plain[64];
      swprintf_s(plain, L"%f", 2.5);
      EXPECT_STREQ(L"2,500000", plain);
      check();
      swprintf_s(plain, L"%f", 2.5);
      EXPECT_STREQ(L"2,500000", plain);  // the thread's locale is back afterwards
    } else {
      std::printf("de_DE.UTF-8 is neither installed nor buildable; the locale-independence part was skipped\n");
    }
  }
  _free_locale(usa);
  EXPECT_EQ(nullptr, _create_locale(LC_ALL, "no_SUCH.locale"));
  _locale_t english = _wcreate_locale(LC_NUMERIC, L"English");
  EXPECT_NE(nullptr, english);
  _free_locale(english);
}

// The context is the string that was registered together with the hook; text is appended, so
// several outputs add up in order.
void Capture(const char* text, void* context) { *static_cast<std::string*>(context) += text; }

TEST(DebugOutputTest, HookAndSinks) {
  std::string captured;
  McDebugOutputHook previous = McSetDebugOutputHook(Capture, &captured);
  OutputDebugStringA("Enter Function: x line: 1\n");
  OutputDebugStringW(L"wide \u00E9\n");
  EXPECT_EQ("Enter Function: x line: 1\nwide \xC3\xA9\n", captured);

  TempFolder folder;
  std::string file = folder.Path() + "/debug.log";
  // The variable takes effect for the calls that follow, without setting the hook again, and stops
  // doing so once it is unset.
  setenv("MC_DEBUG_OUTPUT", file.c_str(), 1);
  OutputDebugStringA("one\n");
  OutputDebugStringW(L"two\n");
  unsetenv("MC_DEBUG_OUTPUT");
  OutputDebugStringA("three\n");  // no sink: only the hook sees it
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ("one\ntwo\n", content);
  // Setting a hook returns the one it replaces, so this both proves that Capture was still
  // installed and removes it before the captured string goes out of scope.
  EXPECT_EQ(Capture, McSetDebugOutputHook(previous, nullptr));
}

}  // namespace
