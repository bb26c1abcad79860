// Values the main window computes: range texts, animation scale steps and what the recovery offer keeps.
#include <gtest/gtest.h>

#include "MainWindowValues.h"

// Values and frame durations count 100 ns units: 250000000 reads as 25.0 seconds, and 10000000
// over a frame of 400000 (40 ms) as frame 25. A value of -1 gives an empty text.
TEST(MainWindowValuesTest, RangeTexts) {
  struct Case {
    const char* name;
    LONGLONG value;
    LONGLONG frame;
    // Asks for a frame count, which needs a frame duration: with 0 there, 15000000 is shown as 1.5
    // seconds.
    bool byFrames;
    const wchar_t* text;
  } cases[] = {
      {"unset", -1, 400000, true, L""},
      {"seconds", 250000000, 400000, false, L"25.0"},
      {"frames", 10000000, 400000, true, L"25"},
      {"frames without a frame duration fall back to seconds", 15000000, 0, true, L"1.5"},
      {"frame counts beyond 32 bits", 1000000000000000LL, 100000, true, L"10000000000"},
      {"seconds beyond 32 bits of units", 100000000000LL, 0, false, L"10000.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::wstring(c.text), RangeText(c.value, c.frame, c.byFrames)) << c.name;
}

TEST(MainWindowValuesTest, AnimationScaleStepsInThousandths) {
  struct Case {
    const char* name;
    float scale;
    // Whole thousandths of the scale: 250 takes 1.0 to 1.25, so the division must not be done in
    // integers, where 250 / 1000 is 0.
    LONG_PTR thousandths;
    // The upper bound comes from the caller, while the lower bound of 0.1 holds without being
    // passed.
    float limit;
    float expected;
  } cases[] = {
      {"a step below one unit counts", 1.0f, 250, 50.0f, 1.25f},
      {"a small negative step", 1.0f, -100, 50.0f, 0.9f},
      {"never below 0.1", 0.2f, -900, 50.0f, 0.1f},
      {"a video plane stops at its limit", 2.9f, 500, 3.0f, 3.0f},
      {"others stop at 50", 49.8f, 1000, 50.0f, 50.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.expected, ScaledAnimation(c.scale, c.thousandths, c.limit)) << c.name;
}

TEST(MainWindowValuesTest, TheFailedSessionStaysWhileItsWorkIsNotSafe) {
  struct Case {
    const char* name;
    // The flags pair up by position: restore chosen and done, then report chosen and sent. The
    // session is kept when either chosen action did not succeed, so a finished restore does not
    // make up for a failed upload.
    RecoveryOutcome outcome;
    bool keep;
  } cases[] = {
      {"cancelled", {}, false},
      {"restored", {true, true, false, false}, false},
      {"restore failed", {true, false, false, false}, true},
      {"report sent", {false, false, true, true}, false},
      {"report upload failed", {false, false, true, false}, true},
      {"restored, upload failed", {true, true, true, false}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.keep, KeepFailedSession(c.outcome)) << c.name;
}

// A failed save names the file and the reason before "Save project as..." opens.
TEST(MainWindowValuesTest, AFailedSaveSaysWhy) {
  const std::wstring lead = L"The project could not be saved to\n/home/op/Studio.set\n";
  const std::wstring tail = L"\nChoose another file to save it to.";
  struct Case {
    // The first three codes have their own sentence; E_FAIL stands for the rest, shown as eight
    // hex digits.
    HRESULT hr;
    const wchar_t* reason;
  } cases[] = {
      {HRESULT_FROM_WIN32(ERROR_DISK_FULL), L"The disk is full."},
      {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), L"The file or its folder may not be written."},
      {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), L"Its folder does not exist."},
      {E_FAIL, L"Error 0x80004005."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lead + c.reason + tail, SaveFailureText(L"/home/op/Studio.set", c.hr)) << std::hex << c.hr;
}
