/*
 * Tests the Direct3D allocator and the samples it hands out over surfaces. The fixture makes an
 * allocator with a provider, and most tests describe an image with VideoType, let Prepare set the
 * type and properties and commit, then take a sample with GetBuffer. From the sample they query
 * the interfaces that expose its surface, to compare sizes, addresses and lock state. Samples and
 * surfaces are released before TearDown decommits the allocator.
 */
#include <gtest/gtest.h>

#include <DirectShow/BaseClasses/CMediaType.h>
#include <MediaRuntime/CDirect3DAllocator.h>
#include <MediaRuntime/CDirect3DProvider.h>

#include <vector>

namespace {

// A video media type with a VIDEOINFOHEADER (or VIDEOINFOHEADER2) block.
struct VideoType {
  // Its pbFormat points into block, so the VideoType must outlive every use of mt, and a copied
  // VideoType would still point at the first one's block.
  AM_MEDIA_TYPE mt{};
  std::vector<BYTE> block;
  VideoType(const GUID& subtype, DWORD compression, WORD bits, LONG width, LONG height, bool v2 = false) {
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    BITMAPINFOHEADER* bmi;
    if (v2) {
      block.resize(sizeof(VIDEOINFOHEADER2));
      mt.formattype = FORMAT_VideoInfo2;
      bmi = &reinterpret_cast<VIDEOINFOHEADER2*>(block.data())->bmiHeader;
    } else {
      block.resize(sizeof(VIDEOINFOHEADER));
      mt.formattype = FORMAT_VideoInfo;
      bmi = &reinterpret_cast<VIDEOINFOHEADER*>(block.data())->bmiHeader;
    }
    bmi->biSize = sizeof(BITMAPINFOHEADER);
    bmi->biWidth = width;
    bmi->biHeight = height;
    bmi->biBitCount = bits;
    bmi->biCompression = compression;
    // Uses the absolute height, as a top-down image has a negative one: 16 x -8 at 32 bits gives
    // 16 * 8 * 32 / 8 = 512 bytes.
    bmi->biSizeImage = static_cast<DWORD>(width * (height < 0 ? -height : height) * bits / 8);
    mt.cbFormat = static_cast<ULONG>(block.size());
    mt.pbFormat = block.data();
  }
};

class Direct3DSampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = S_OK;
    m_allocator = new CDirect3DAllocator(L"test allocator", nullptr, &hr);
    // Takes the creator's reference, which TearDown gives back.
    m_allocator->NonDelegatingAddRef();
    m_allocator->SetProvider(&m_provider);
  }
  void TearDown() override {
    m_allocator->Decommit();
    m_allocator->NonDelegatingRelease();
  }
  // Runs the steps in the order the allocator needs: SetProperties checks the buffer size against
  // the media type, so the type comes first, and Commit comes last. The first failure is returned,
  // which lets a test expect a given error.
  HRESULT Prepare(VideoType& type, LONG count) {
    HRESULT hr = m_allocator->SetMediaType(&type.mt);
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES want{count, static_cast<LONG>(reinterpret_cast<VIDEOINFOHEADER*>(type.block.data())
                                                           ->bmiHeader.biSizeImage),
                              1, 0},
        got{};
    // In a VIDEOINFOHEADER2 the bitmap header lies further into the block, so the size read above
    // through VIDEOINFOHEADER is replaced.
    if (type.mt.formattype == FORMAT_VideoInfo2)
      want.cbBuffer = static_cast<LONG>(reinterpret_cast<VIDEOINFOHEADER2*>(type.block.data())->bmiHeader.biSizeImage);
    hr = m_allocator->SetProperties(&want, &got);
    if (FAILED(hr)) return hr;
    return m_allocator->Commit();
  }
  // As a member it is destroyed after TearDown, so it outlives the allocator's use of it.
  CDirect3DProvider m_provider{nullptr};
  CDirect3DAllocator* m_allocator = nullptr;
};

TEST_F(Direct3DSampleTest, AcceptsTheVideoTypesItCanHold) {
  VideoType rgb555(MEDIASUBTYPE_RGB555, BI_RGB, 16, 8, 8), nv12(MEDIASUBTYPE_NV12, D3DFMT_NV12, 12, 8, 8);
  EXPECT_EQ(m_allocator->SetMediaType(&rgb555.mt), VFW_E_TYPE_NOT_ACCEPTED);
  // Starts as a non-null dummy, to prove that GetMediaType writes null when the only type offered
  // was refused.
  AM_MEDIA_TYPE* stored = reinterpret_cast<AM_MEDIA_TYPE*>(1);
  m_allocator->GetMediaType(&stored);
  EXPECT_EQ(stored, nullptr);
  // cbFormat still gives a size here, so the null pointer alone must be enough for a refusal.
  nv12.mt.pbFormat = nullptr;
  EXPECT_EQ(m_allocator->SetMediaType(&nv12.mt), VFW_E_TYPE_NOT_ACCEPTED);
  nv12.mt.pbFormat = nv12.block.data();
  EXPECT_EQ(m_allocator->SetMediaType(&nv12.mt), S_OK);
  ASSERT_EQ(m_allocator->GetMediaType(&stored), S_OK);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->subtype, MEDIASUBTYPE_NV12);
  // The type handed back belongs to the caller, who must free it.
  DeleteMediaType(stored);
  // Too small a buffer, or a prefix.
  ALLOCATOR_PROPERTIES want{2, 8 * 8 * 12 / 8 - 1, 1, 0}, got{};
  // An 8 x 8 image at 12 bits takes 96 bytes, so a request for 95 is one too few.
  EXPECT_EQ(m_allocator->SetProperties(&want, &got), E_INVALIDARG);
  want.cbBuffer = 8 * 8 * 12 / 8;
  want.cbPrefix = 4;
  EXPECT_EQ(m_allocator->SetProperties(&want, &got), E_INVALIDARG);
  // A null type is accepted and clears the stored one, so the request below fails although its 96
  // bytes would have been enough.
  EXPECT_EQ(m_allocator->SetMediaType(nullptr), S_OK);
  want.cbPrefix = 0;
  EXPECT_EQ(m_allocator->SetProperties(&want, &got), VFW_E_NOT_CONNECTED);
}

// Samples over 4:2:0 surfaces hold 1.5 bytes a pixel: never more than the surface's memory.
TEST_F(Direct3DSampleTest, SampleSizesMatchTheSurfaceMemory) {
  struct Case {
    GUID subtype;
    DWORD compression;
    WORD bits;
    LONG expected;
  } cases[] = {
      {MEDIASUBTYPE_YV12, D3DFMT_YV12, 12, 640 * 480 * 3 / 2},
      {MEDIASUBTYPE_NV12, D3DFMT_NV12, 12, 640 * 480 * 3 / 2},
      {MEDIASUBTYPE_YUY2, D3DFMT_YUY2, 16, 640 * 480 * 2},
      {MEDIASUBTYPE_RGB24, BI_RGB, 24, 640 * 480 * 3},
      {MEDIASUBTYPE_RGB32, BI_RGB, 32, 640 * 480 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    VideoType type(c.subtype, c.compression, c.bits, 640, 480);
    ASSERT_EQ(Prepare(type, 2), S_OK);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(sample->GetSize(), c.expected);
    IDirect3DMediaSample* d3d = nullptr;
    ASSERT_EQ(sample->QueryInterface(IID_IDirect3DMediaSample, reinterpret_cast<void**>(&d3d)), S_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(d3d->GetSurface(&surface), S_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(surface->LockRect(&lr, nullptr, 0), S_OK);
    // The last byte a sample reports is the surface's last byte.
    BYTE* bits = nullptr;
    // The address in lr is kept only for comparison. The surface has to be unlocked first because
    // GetPointer locks it itself.
    surface->UnlockRect();
    ASSERT_EQ(sample->GetPointer(&bits), S_OK);
    EXPECT_EQ(bits, lr.pBits);
    // Planar 4:2:0 formats have half as many chroma rows below the image, so the rows count 3 / 2
    // times; for the others the factor is 2 / 2. With a pitch of 640, YV12 gives 640 * 480 * 3 / 2
    // = 460800 bytes.
    const LONG memory = lr.Pitch * 480 * (c.bits == 12 ? 3 : 2) / 2;
    EXPECT_LE(sample->GetSize(), memory);
    surface->Release();
    d3d->Release();
    sample->Release();
    // The sample is back by now, so the next case can set another type and commit again.
    m_allocator->Decommit();
  }
}

TEST_F(Direct3DSampleTest, LocksOnceAndUnlocksForTheSurface) {
  VideoType type(MEDIASUBTYPE_ARGB32, BI_RGB, 32, 16, -8, true);  // VIDEOINFOHEADER2, top-down
  ASSERT_EQ(Prepare(type, 1), S_OK);
  IMediaSample* sample = nullptr;
  ASSERT_EQ(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  IVMRSurface9* vmr = nullptr;
  ASSERT_EQ(sample->QueryInterface(IID_IVMRSurface9, reinterpret_cast<void**>(&vmr)), S_OK);
  EXPECT_EQ(vmr->IsSurfaceLocked(), S_FALSE);
  BYTE *first = nullptr, *second = nullptr;
  ASSERT_EQ(sample->GetPointer(&first), S_OK);
  ASSERT_EQ(sample->GetPointer(&second), S_OK);
  // The second call returns the address of the lock already held and does not lock again.
  EXPECT_EQ(first, second);
  EXPECT_EQ(vmr->IsSurfaceLocked(), S_OK);
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(vmr->GetSurface(&surface), S_OK);
  // GetSurface gave up the lock taken by GetPointer, so whoever receives the surface can lock it;
  // pointers from GetPointer must not be used after that.
  EXPECT_EQ(vmr->IsSurfaceLocked(), S_FALSE);
  D3DSURFACE_DESC d;
  surface->GetDesc(&d);
  EXPECT_EQ(d.Height, 8u);  // the absolute height
  EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
  surface->Release();
  vmr->Release();
  sample->Release();
}

TEST_F(Direct3DSampleTest, OtherFormatBlocksAreRefusedAtCommit) {
  VideoType type(MEDIASUBTYPE_RGB32, BI_RGB, 32, 8, 8);
  // The subtype is still acceptable, so neither SetMediaType nor SetProperties objects; Commit is
  // the step that needs a format block it can read. The 256 bytes below are 8 * 8 * 4.
  type.mt.formattype = GUID_NULL;
  ASSERT_EQ(m_allocator->SetMediaType(&type.mt), S_OK);
  ALLOCATOR_PROPERTIES want{1, 256, 1, 0}, got{};
  ASSERT_EQ(m_allocator->SetProperties(&want, &got), S_OK);
  EXPECT_EQ(m_allocator->Commit(), VFW_E_INVALIDMEDIATYPE);
}

TEST_F(Direct3DSampleTest, AllocFailsWithoutAProvider) {
  m_allocator->SetProvider(nullptr);
  VideoType type(MEDIASUBTYPE_RGB32, BI_RGB, 32, 8, 8);
  EXPECT_EQ(Prepare(type, 1), E_FAIL);
  IMemAllocator* made = nullptr;
  ASSERT_EQ(CreateDirect3DAllocator(&made), S_OK);
  IDirect3DAllocator* face = nullptr;
  ASSERT_EQ(made->QueryInterface(IID_IDirect3DAllocator, reinterpret_cast<void**>(&face)), S_OK);
  face->Release();
  // The queried interface has been released, so this is the last reference and the count reaches
  // 0.
  EXPECT_EQ(made->Release(), 0u);
  EXPECT_EQ(CreateDirect3DAllocator(nullptr), E_POINTER);
}

}  // namespace
