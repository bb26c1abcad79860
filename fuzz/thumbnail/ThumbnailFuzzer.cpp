// Thumbnail text from a project file: Base64 decoded (with each accepted format), encoded again and
// decoded to the same bytes; the bytes read as a picture, which is made into a thumbnail and back.
#include "FuzzSupport.h"
#include "StreamFuzzSupport.h"

#include <Com/Com.h>
#include <Com/Stream.h>
#include <Crypto/WinCrypt.h>
#include <GdiPlus/GdiPlus.h>
#include <Thumbnail/Thumbnail.h>
#include <Win32/ModuleApi.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

bool Decode(const std::wstring& text, DWORD flags, std::vector<BYTE>& out) {
  DWORD size = 0, skip = 0, used = 0;
  if (!CryptStringToBinaryW(text.c_str(), static_cast<DWORD>(text.size()), flags, nullptr, &size, &skip, &used))
    return false;
  out.assign(size + 1, 0xA5);
  DWORD capacity = size;
  FUZZ_CHECK(CryptStringToBinaryW(text.c_str(), static_cast<DWORD>(text.size()), flags, out.data(), &capacity, nullptr,
                                  nullptr));
  FUZZ_CHECK(capacity == size);
  FUZZ_CHECK(out[size] == 0xA5);  // nothing written past the size it asked for
  out.resize(size);
  if (size > 0) {
    DWORD tooSmall = size - 1;
    std::vector<BYTE> shorter(size);
    FUZZ_CHECK(!CryptStringToBinaryW(text.c_str(), static_cast<DWORD>(text.size()), flags, shorter.data(), &tooSmall,
                                     nullptr, nullptr));
  }
  return true;
}

std::wstring Encode(const std::vector<BYTE>& data, DWORD flags) {
  DWORD count = 0;
  FUZZ_CHECK(CryptBinaryToStringW(data.data(), static_cast<DWORD>(data.size()), flags, nullptr, &count));
  std::vector<wchar_t> text(count + 1, L'\x2603');
  DWORD capacity = count;
  FUZZ_CHECK(CryptBinaryToStringW(data.data(), static_cast<DWORD>(data.size()), flags, text.data(), &capacity));
  FUZZ_CHECK(capacity + 1 == count);
  FUZZ_CHECK(text[count] == L'\x2603');
  return std::wstring(text.data(), capacity);
}

// The picture in the bytes, or null.
std::unique_ptr<Gdiplus::Bitmap> Picture(const std::vector<BYTE>& bytes) {
  IStream* stream = fuzz::StreamOnBytes(bytes.data(), bytes.size());
  if (!stream) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromStream(stream));
  stream->Release();
  if (picture && picture->GetLastStatus() != Gdiplus::Ok) picture.reset();
  return picture;
}

CThumbnail* thumbnail = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  CoInitialize(nullptr);
  // Held for the whole run: the thumbnail loads and frees Crypt32 on each call, and the fuzzer's coverage
  // counters of an unloaded module would be read after they are gone.
  LoadLibraryW(L"Crypt32.dll");
  thumbnail = new CThumbnail();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = fuzz::Widen(data, size);
  std::vector<BYTE> decoded;
  bool any = false;
  for (DWORD flags : {DWORD{CRYPT_STRING_BASE64}, DWORD{CRYPT_STRING_BASE64_ANY}, DWORD{CRYPT_STRING_BASE64HEADER}}) {
    std::vector<BYTE> bytes;
    if (!Decode(text, flags, bytes)) continue;
    if (!any) decoded = bytes;
    any = true;
    if (bytes.empty()) continue;
    for (DWORD form : {DWORD{CRYPT_STRING_BASE64}, DWORD{CRYPT_STRING_BASE64 | CRYPT_STRING_NOCR},
                       DWORD{CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF}}) {
      std::vector<BYTE> again;
      FUZZ_CHECK(Decode(Encode(bytes, form), CRYPT_STRING_BASE64, again));
      FUZZ_CHECK(again == bytes);
    }
  }
  if (!any) return 0;

  std::unique_ptr<Gdiplus::Bitmap> picture = Picture(decoded);
  if (!picture || picture->GetWidth() == 0 || picture->GetHeight() == 0) return 0;
  // Pictures too large for a thumbnail to be worth the time are left to the size checks above.
  if (static_cast<unsigned long long>(picture->GetWidth()) * picture->GetHeight() > 4096ull * 4096ull) return 0;
  FUZZ_CHECK(thumbnail->SetImage(picture.get()) == S_OK);
  DWORD count = 0;
  FUZZ_CHECK(thumbnail->GetPngBase64(nullptr, &count) == S_OK && count > 0);
  std::vector<wchar_t> png(count);
  FUZZ_CHECK(thumbnail->GetPngBase64(png.data(), &count) == S_OK);
  std::vector<BYTE> pngBytes;
  FUZZ_CHECK(Decode(std::wstring(png.data(), count), CRYPT_STRING_BASE64, pngBytes));
  std::unique_ptr<Gdiplus::Bitmap> again = Picture(pngBytes);
  FUZZ_CHECK(again && again->GetWidth() == thumbnail->GetWidth() && again->GetHeight() == thumbnail->GetHeight());
  return 0;
}
