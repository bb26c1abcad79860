// GDI+ started around each test, and a few helpers.
#pragma once

#include <GdiPlus/GdiPlus.h>
#include <gtest/gtest.h>

#include <string>

class GdiplusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&token_, &input, nullptr));
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

  // The class id of the encoder with that MIME type.
  static bool EncoderClsid(const wchar_t* mime, CLSID* clsid) {
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
    std::string block(size, '\0');
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(&block[0]);
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
      if (std::wstring(codecs[i].MimeType) == mime) {
        *clsid = codecs[i].Clsid;
        return true;
      }
    }
    return false;
  }

 private:
  ULONG_PTR token_ = 0;
};
