// What the library's registration leaves in the registry, and that it can be undone and redone.
#include <Registry/Registry.h>
#include <SystemFilters/SystemFilterIds.h>
#include <gtest/gtest.h>

#include "TestMedia.h"

// Checks what registering the filter library leaves behind, by creating its filters by class id
// and by reading extension and category entries back from the registry. The last test unregisters
// the library with RunSystemFilterRegsvr(true) and registers it again with false. That state is
// shared by the whole process, so the second call is needed for later tests that create filters.
int RunSystemFilterRegsvr(bool unregister);

using namespace systest;

namespace {

std::wstring SourceFilterOf(const wchar_t* extension) {
  WCHAR text[64] = {};
  // RegGetValueW counts in bytes, not characters.
  DWORD cb = sizeof(text);
  const std::wstring key = std::wstring(L"Media Type\\Extensions\\") + extension;
  // A missing value, one of another type and one too long for the buffer all give the empty
  // string.
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"Source Filter", RRF_RT_REG_SZ, nullptr, text, &cb) !=
      ERROR_SUCCESS)
    return L"";
  return text;
}

// A filter counts as listed when its entry has both a binary FilterData and a FriendlyName.
bool InCategory(REFCLSID category, REFCLSID clsid) {
  // GUID text is 38 characters with its braces, 39 with the terminator.
  WCHAR cat[40], id[40];
  StringFromGUID2(category, cat, 40);
  StringFromGUID2(clsid, id, 40);
  const std::wstring key = std::wstring(L"CLSID\\") + cat + L"\\Instance\\" + id;
  BYTE data[4096];
  DWORD cb = sizeof(data);
  WCHAR name[128];
  DWORD cbName = sizeof(name);
  return RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"FilterData", RRF_RT_REG_BINARY, nullptr, data, &cb) ==
             ERROR_SUCCESS &&
         RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"FriendlyName", RRF_RT_REG_SZ, nullptr, name, &cbName) ==
             ERROR_SUCCESS;
}

}  // namespace

TEST(Registration, SystemClassesAreCreatable) {
  for (const CLSID* clsid : {&CLSID_FileWriter, &CLSID_AviDest, &CLSID_AsyncReader, &CLSID_McMediaSource,
                             &CLSID_AVIDec, &CLSID_Colour, &CLSID_VideoRenderer, &CLSID_DSoundRender,
                             &CLSID_McMjpegCompressor, &CLSID_McMpeg4Compressor, &CLSID_McMp3Compressor,
                             &CLSID_AviSplitter, &CLSID_McAsfReader, &CLSID_McMediaSplitter, &CLSID_McVideoDecoder,
                             &CLSID_McAudioDecoder}) {
    IBaseFilter* f = CreateFilter(*clsid);
    ASSERT_NE(f, nullptr);
    // Zeroed, so a GetClassID that writes nothing fails the comparison.
    CLSID got{};
    f->GetClassID(&got);
    EXPECT_TRUE(IsEqualGUID(got, *clsid));
    f->Release();
  }
}

TEST(Registration, CategoriesAndExtensionsFollowRegistering) {
  WCHAR source[40];
  StringFromGUID2(CLSID_McMediaSource, source, 40);
  EXPECT_EQ(SourceFilterOf(L".mp4"), source);
  EXPECT_EQ(SourceFilterOf(L".png"), source);
  // Extensions come from the demuxers too; text formats stay with their own programs.
  EXPECT_EQ(SourceFilterOf(L".nut"), source);
  EXPECT_EQ(SourceFilterOf(L".mka"), source);
  EXPECT_EQ(SourceFilterOf(L".y4m"), source);
  EXPECT_EQ(SourceFilterOf(L".txt"), L"");
  EXPECT_EQ(SourceFilterOf(L".srt"), L"");
  EXPECT_TRUE(InCategory(CLSID_VideoCompressorCategory, CLSID_McMjpegCompressor));
  EXPECT_TRUE(InCategory(CLSID_VideoCompressorCategory, CLSID_McMpeg4Compressor));
  EXPECT_TRUE(InCategory(CLSID_AudioCompressorCategory, CLSID_McMp3Compressor));
  // Compressors are not picked by intelligent connect.
  EXPECT_FALSE(InCategory(CLSID_LegacyAmFilterCategory, CLSID_McMjpegCompressor));

  // An extension another source claims stays when the library is removed.
  const std::wstring other = L"{00000000-1111-2222-3333-444444444444}";
  // Takes .wav over for a foreign class id. The size covers the terminator: (38 + 1) * 2 = 78
  // bytes.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, L"Media Type\\Extensions\\.wav", L"Source Filter", REG_SZ,
                            other.c_str(), static_cast<DWORD>((other.size() + 1) * sizeof(WCHAR))),
            ERROR_SUCCESS);
  ASSERT_EQ(RunSystemFilterRegsvr(true), 0);
  EXPECT_EQ(SourceFilterOf(L".mp4"), L"");
  EXPECT_EQ(SourceFilterOf(L".nut"), L"");
  EXPECT_EQ(SourceFilterOf(L".wav"), other);
  EXPECT_FALSE(InCategory(CLSID_VideoCompressorCategory, CLSID_McMjpegCompressor));
  // With the class entries gone, creating the filter has to fail, not just its listing.
  EXPECT_EQ(CreateFilter(CLSID_FileWriter), nullptr);

  // Registering again must restore what was removed.
  ASSERT_EQ(RunSystemFilterRegsvr(false), 0);
  EXPECT_EQ(SourceFilterOf(L".mp4"), source);
  EXPECT_TRUE(InCategory(CLSID_AudioCompressorCategory, CLSID_McMp3Compressor));
  IBaseFilter* f = CreateFilter(CLSID_FileWriter);
  EXPECT_NE(f, nullptr);
  if (f) f->Release();
}
