/*
 * Exercises CMediaType and the free functions around it, without filters or a graph. The video
 * types come from testfilters::MakeRgb32Type, and each test builds its own values, so the tests
 * can run in any order.
 */
#include <DirectShow/BaseClasses/CMediaType.h>
#include <gtest/gtest.h>

#include "TestFilters.h"

TEST(MediaType, CopiesOwnFormatAndComparesItsBytes) {
  CMediaType a = testfilters::MakeRgb32Type(8, 6, 333333);
  CMediaType b(a);
  ASSERT_NE(a.Format(), b.Format());
  EXPECT_TRUE(a == b);
  // Only the copy's height changes, from 6 to -6. If both types shared one format block, the
  // change would show in both and they would still compare equal.
  reinterpret_cast<VIDEOINFOHEADER*>(b.Format())->bmiHeader.biHeight = -6;
  EXPECT_FALSE(a == b);

  AM_MEDIA_TYPE* pmt = CreateMediaType(&a);
  ASSERT_NE(pmt, nullptr);
  EXPECT_EQ(pmt->cbFormat, sizeof(VIDEOINFOHEADER));
  EXPECT_NE(pmt->pbFormat, a.Format());
  EXPECT_TRUE(CMediaType(*pmt) == a);
  DeleteMediaType(pmt);
}

TEST(MediaType, PartialMatchTable) {
  CMediaType full = testfilters::MakeRgb32Type(8, 6, 333333);
  // GUID_NULL in the partial type acts as a wildcard, so video with a null subtype matches RGB32,
  // while audio fails on the major type alone.
  struct Case {
    const GUID* major;
    const GUID* sub;
    bool matches;
  } cases[] = {
      {&GUID_NULL, &GUID_NULL, true},
      {&MEDIATYPE_Video, &GUID_NULL, true},
      {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32, true},
      {&MEDIATYPE_Audio, &GUID_NULL, false},
      {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, false},
  };
  for (const Case& c : cases) {
    CMediaType partial;
    partial.SetType(c.major);
    partial.SetSubtype(c.sub);
    EXPECT_EQ(full.MatchesPartial(&partial) != FALSE, c.matches);
    EXPECT_TRUE(partial.IsPartiallySpecified());
  }
  EXPECT_FALSE(full.IsPartiallySpecified());
}

TEST(MediaType, ReallocKeepsBytesAndSubtypeFollowsBitmapHeader) {
  CMediaType mt;
  BYTE* p = mt.AllocFormatBuffer(4);
  std::memcpy(p, "abcd", 4);
  // Growing may move the block, so p is taken again and the old pointer must not be used.
  p = mt.ReallocFormatBuffer(8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  EXPECT_EQ(mt.FormatLength(), 8u);

  BITMAPINFOHEADER bih{};
  bih.biCompression = BI_RGB;
  bih.biBitCount = 24;
  EXPECT_EQ(GetBitmapSubtype(&bih), MEDIASUBTYPE_RGB24);
  bih.biCompression = MAKEFOURCC('Y', 'U', 'Y', '2');
  bih.biBitCount = 16;
  EXPECT_EQ(GetBitmapSubtype(&bih), MEDIASUBTYPE_YUY2);
  EXPECT_EQ(GetBitCount(&MEDIASUBTYPE_RGB32), 32);
}
