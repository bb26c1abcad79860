/*
 * Exercises the Base64 functions through their public entry points: known texts, line layout, a
 * round trip of 1000 bytes, and refusals. The Encode helper goes through the size query and the
 * real call and checks that their counts agree, so the tests using it cover that protocol too.
 * Decoding is asked for its size in the same way before a buffer is made.
 */
#include <Crypto/WinCrypt.h>
#include <Win32/WinError.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring Encode(const std::vector<BYTE>& data) {
  DWORD count = 0;
  EXPECT_TRUE(CryptBinaryToStringW(data.data(), static_cast<DWORD>(data.size()), CRYPT_STRING_BASE64, nullptr, &count));
  // The filler makes the terminator check below meaningful: a zero there must have been written by
  // the call.
  std::wstring text(count, L'?');
  DWORD written = count;
  EXPECT_TRUE(CryptBinaryToStringW(data.data(), static_cast<DWORD>(data.size()), CRYPT_STRING_BASE64, &text[0], &written));
  // The query counts the terminating zero, the real call does not.
  EXPECT_EQ(written + 1, count);
  EXPECT_EQ(text[written], 0);
  text.resize(written);
  return text;
}

}  // namespace

TEST(Base64, KnownTextsAndPadding) {
  struct Case {
    std::string in;
    // Lengths 0, 1, 2, 3 and 6 cover no output, two padding signs, one, and none.
    std::wstring out;
  } cases[] = {{"", L""}, {"f", L"Zg==\r\n"}, {"fo", L"Zm8=\r\n"}, {"foo", L"Zm9v\r\n"}, {"foobar", L"Zm9vYmFy\r\n"}};
  for (const auto& c : cases) EXPECT_EQ(Encode(std::vector<BYTE>(c.in.begin(), c.in.end())), c.out) << c.in;
}

TEST(Base64, LinesOf64CharactersEndWithCrLfAndRoundTrip) {
  std::vector<BYTE> data(1000);
  // Because 7 is odd, the first 256 entries already take every byte value once.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + 3);
  std::wstring text = Encode(data);
  size_t start = 0, lines = 0;
  while (start < text.size()) {
    size_t end = text.find(L"\r\n", start);
    ASSERT_NE(end, std::wstring::npos);
    size_t length = end - start;
    // Just the last line may be shorter: 1000 = 20 * 48 + 40, and 40 bytes make 56 characters.
    if (end + 2 < text.size()) EXPECT_EQ(length, 64u);
    EXPECT_EQ(text.substr(start, length).find(L'\n'), std::wstring::npos);
    start = end + 2;
    ++lines;
  }
  EXPECT_EQ(lines, (1000 + 47) / 48);
  DWORD size = 0;
  ASSERT_TRUE(CryptStringToBinaryW(text.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr));
  std::vector<BYTE> back(size);
  ASSERT_TRUE(CryptStringToBinaryW(text.c_str(), 0, CRYPT_STRING_BASE64, back.data(), &size, nullptr, nullptr));
  EXPECT_EQ(back, data);
}

TEST(Base64, TooSmallBufferAndBadInput) {
  BYTE data[4] = {1, 2, 3, 4};
  WCHAR text[4];
  // Four bytes need 8 characters, CR LF and the zero, 11 in all.
  DWORD count = 4;
  EXPECT_FALSE(CryptBinaryToStringW(data, 4, CRYPT_STRING_BASE64, text, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  DWORD size = 8;
  BYTE out[8];
  EXPECT_FALSE(CryptStringToBinaryW(L"ab$c", 0, CRYPT_STRING_BASE64, out, &size, nullptr, nullptr));
}

TEST(Base64, NarrowTextDecodesAsTheWideAndRefusesBytesOutsideTheAlphabet) {
  const std::string text = "Zm9v\r\nYmFy\r\n";
  DWORD size = 0;
  ASSERT_TRUE(CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr,
                                   &size, nullptr, nullptr));
  ASSERT_EQ(size, 6u);
  BYTE out[6];
  // Here size goes in as the capacity, 6 from the query, and length 0 makes the call find the end
  // itself.
  ASSERT_TRUE(CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64, out, &size, nullptr, nullptr));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), "foobar");
  // A UTF-8 byte whose low bits would read as a letter.
  EXPECT_FALSE(CryptStringToBinaryA("Zm\xC1v", 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}
