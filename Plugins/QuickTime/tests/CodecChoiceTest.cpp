// The codec choice of the QuickTime writer: the lists are exactly the movie toolbox's components.
#include <QuickTimeWriter/CQuickTimeWriter.h>

#include <Com/Com.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Holds one reference to a writer made by CLSID. A failed creation only records an EXPECT failure
// here and leaves qt null, so both tests assert qt before they use it.
struct Writer {
  Writer() {
    EXPECT_EQ(CoCreateInstance(CLSID_QuickTimeWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IQuickTimeWriter,
                               reinterpret_cast<void**>(&qt)), S_OK);
  }
  ~Writer() {
    if (qt) qt->Release();
  }
  IQuickTimeWriter* qt = nullptr;
};

std::string Name(const CODEC_INFO& info) {
  std::string name;
  // The name ends at its terminator or after 200 characters, whichever comes first. The narrowing
  // cast suits ASCII names only.
  for (int i = 0; i < 200 && info.szName[i]; ++i) name += char(info.szName[i]);
  return name;
}

// Unpacks the high byte first: 0x696D6134 gives the bytes 69 6D 61 34, which read "ima4".
std::string Code(DWORD code) {
  return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Every entry from the current position, one Next at a time.
std::vector<std::pair<std::string, std::string>> List(IEnumCodecs* codecs) {
  std::vector<std::pair<std::string, std::string>> entries;
  CODEC_INFO* info = nullptr;
  ULONG fetched = 0;
  // Next allocates the entry and the caller frees it. The loop runs until Next stops answering
  // S_OK, so the enumerator is used up afterwards and needs a Reset before it can be listed again.
  while (codecs->Next(1, &info, &fetched) == S_OK && fetched == 1) {
    entries.emplace_back(Code(info->dwCode), Name(*info));
    CoTaskMemFree(info);
  }
  return entries;
}

TEST(QuickTimeCodecChoice, ListsTheToolboxComponents) {
  Writer writer;
  ASSERT_NE(writer.qt, nullptr);
  EXPECT_EQ(writer.qt->GetAudioCodec(), 0x696D6134u);  // 'ima4'
  EXPECT_EQ(writer.qt->GetVideoCodec(), 0x6A706567u);  // 'jpeg'

  IEnumCodecs* audio = nullptr;
  ASSERT_EQ(writer.qt->EnumAudioCodecs(&audio), S_OK);
  using Entries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(List(audio), (Entries{{"NONE", "Not Compressed"}, {"ima4", "IMA 4:1"}, {"twos", "16-bit Big Endian"},
                                  {"sowt", "16-bit Little Endian"}, {"ulaw", "mu-Law 2:1"}}));
  IEnumCodecs* video = nullptr;
  ASSERT_EQ(writer.qt->EnumVideoCodecs(&video), S_OK);
  EXPECT_EQ(List(video), (Entries{{"jpeg", "Motion JPEG"}, {"rle ", "Animation (RLE)"}, {"apcn", "ProRes 422"}}));

  // Next without a count fetches one at most; Skip and Next at the end; a clone keeps its place.
  CODEC_INFO* two[2] = {};
  // Starts at 9 so that the later check for 0 shows that Next wrote the count.
  ULONG fetched = 9;
  EXPECT_EQ(audio->Reset(), S_OK);
  EXPECT_EQ(audio->Next(2, two, nullptr), E_INVALIDARG);
  // Passes NONE and ima4. Listing the clone from twos onwards must not move the original, which
  // still has three entries left when Skip(3) runs.
  EXPECT_EQ(audio->Skip(2), S_OK);
  IEnumCodecs* clone = nullptr;
  ASSERT_EQ(audio->Clone(&clone), S_OK);
  EXPECT_EQ(List(clone), (Entries{{"twos", "16-bit Big Endian"}, {"sowt", "16-bit Little Endian"}, {"ulaw", "mu-Law 2:1"}}));
  EXPECT_EQ(audio->Skip(3), S_FALSE);
  EXPECT_EQ(audio->Next(2, two, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(video->Reset(), S_OK);
  EXPECT_EQ(video->Skip(2), S_OK);
  // Skipping two of three leaves one, so a request for two gives S_FALSE together with one entry
  // that still has to be freed.
  EXPECT_EQ(video->Next(2, two, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(Code(two[0]->dwCode), "apcn");
  CoTaskMemFree(two[0]);
  clone->Release();
  audio->Release();
  video->Release();
}

TEST(QuickTimeCodecChoice, OnlyInstalledCodesAreTaken) {
  Writer writer;
  ASSERT_NE(writer.qt, nullptr);
  const DWORD mp4a = 0x6D703461, rle = 0x726C6520, none = 0x4E4F4E45, twos = 0x74776F73;
  EXPECT_EQ(writer.qt->SetAudioCodec(mp4a), E_INVALIDARG);
  // A refused code leaves the earlier choice in place.
  EXPECT_EQ(writer.qt->GetAudioCodec(), 0x696D6134u);
  EXPECT_EQ(writer.qt->SetAudioCodec(twos), S_OK);
  EXPECT_EQ(writer.qt->GetAudioCodec(), twos);
  EXPECT_EQ(writer.qt->SetAudioCodec(none), S_OK);
  // NONE is accepted but reads back as 0, not as the code that was set.
  EXPECT_EQ(writer.qt->GetAudioCodec(), 0u);
  EXPECT_EQ(writer.qt->SetVideoCodec(none), E_INVALIDARG);  // no meaning for video
  EXPECT_EQ(writer.qt->SetVideoCodec(twos), E_INVALIDARG);  // an audio code
  EXPECT_EQ(writer.qt->SetVideoCodec(rle), S_OK);
  EXPECT_EQ(writer.qt->GetVideoCodec(), rle);
  EXPECT_EQ(writer.qt->EnumAudioCodecs(nullptr), E_POINTER);
}

}  // namespace
