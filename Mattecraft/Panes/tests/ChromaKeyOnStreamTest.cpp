// The chroma key pane driving a keyed stream through an owner that hands each record to the stream, as
// the main window does: the keyed set read back changes with the tracks and the colour mode.
#include "CChromaKeyPane.h"
#include "KeyingGlFixture.h"
#include "PaneMessages.h"
#include "PanesTestSupport.h"

#include <Rendering/ChromaKeyVideoStream.h>

#include <Com/Com.h>
#include <MediaRuntime/CDirect3DProvider.h>

#include <OgreCamera.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderTexture.h>
#include <OgreSceneManager.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

#include <atomic>
#include <cstring>

namespace {

// At 2 green per column, 128 columns end at 2 * 127 = 254, so each column has its own green level
// and the ramp still fits a byte.
constexpr int kWidth = 128;
constexpr int kHeight = 32;

// The talent's picture, one row repeated: green growing by 2 per column from black, red and blue 0.
class GradientPicker : public IDirect3DVideoPicker {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IDirect3DVideoPicker ? static_cast<IDirect3DVideoPicker*>(this) : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  // Counts down without deleting at zero, because the picker is a member of the fixture, which
  // sets its lifetime.
  STDMETHODIMP_(ULONG) Release() override { return --m_references; }
  // By COM convention the caller frees this CoTaskMemAlloc block. 400000 units of 100 ns are 40 ms
  // a frame, the same spacing GetFrame stamps.
  STDMETHODIMP GetFormat(VIDEOINFOHEADER** format) override {
    *format = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    std::memset(*format, 0, sizeof(VIDEOINFOHEADER));
    (*format)->AvgTimePerFrame = 400000;
    (*format)->bmiHeader.biWidth = kWidth;
    (*format)->bmiHeader.biHeight = kHeight;
    return S_OK;
  }
  // Each call draws the same picture and only the times move on: 0 to 400000 for the first frame,
  // 400000 to 800000 for the second.
  STDMETHODIMP GetFrame(IDirect3DSurface9* surface, REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, 0))) return E_FAIL;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Rows are stepped by Pitch because a locked surface may have rows longer than kWidth * 4
        // bytes.
        BYTE* p = static_cast<BYTE*>(locked.pBits) + size_t(y) * locked.Pitch + x * 4;
        // Bytes lie in memory as blue, green, red, alpha; column 10 gets 0, 20, 0, 255.
        p[0] = 0, p[1] = BYTE(std::min(255, 2 * x)), p[2] = 0, p[3] = 255;
      }
    surface->UnlockRect();
    *start = m_frames++ * 400000;
    *stop = *start + 400000;
    return S_OK;
  }
  STDMETHODIMP_(D3DPOOL) GetSurfacePool() override { return D3DPOOL_SYSTEMMEM; }
  STDMETHODIMP SetSurfacePool(D3DPOOL) override { return S_OK; }
  STDMETHODIMP HasFrame() override { return S_OK; }
  STDMETHODIMP SetNotifyWindow(HWND, UINT, LONG) override { return S_OK; }
  STDMETHODIMP SetAvgTimePerFrame(REFERENCE_TIME) override { return S_OK; }
  STDMETHODIMP GetAvgTimePerFrame(REFERENCE_TIME* time) override {
    *time = 400000;
    return S_OK;
  }
  STDMETHODIMP SetFlag(LONG) override { return S_OK; }
  STDMETHODIMP GetFlag(LONG* flag) override {
    *flag = 0;
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_references{1};
  long long m_frames = 0;
};

// A flat quad of the picture's size at depth z.
void AddQuad(Ogre::SceneManager* scene, const char* name, const char* material, float z, const Ogre::ColourValue& colour) {
  Ogre::MaterialPtr flat =
      Ogre::MaterialManager::getSingleton().create(material, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
  flat->getTechnique(0)->getPass(0)->setLightingEnabled(false);
  // White marks the talent's quad: only that one gets a texture unit, which starts without a
  // texture.
  if (colour == Ogre::ColourValue::White) flat->getTechnique(0)->getPass(0)->createTextureUnitState();
  Ogre::ManualObject* quad = scene->createManualObject(std::string(name) + "Quad");
  quad->begin(material, Ogre::RenderOperation::OT_TRIANGLE_LIST);
  const float w = kWidth / 2.0f, h = kHeight / 2.0f;
  // Each corner is x, y, u, v, with v = 0 at the top edge so that the picture's first row is drawn
  // uppermost.
  const float corners[4][4] = {{-w, h, 0, 0}, {w, h, 1, 0}, {w, -h, 1, 1}, {-w, -h, 0, 1}};
  for (const auto& c : corners) quad->position(c[0], c[1], z), quad->textureCoord(c[2], c[3]), quad->colour(colour);
  // Both triangles run counter-clockwise as seen from +z, where the camera stands; Ogre's default
  // culling would drop them the other way round.
  quad->triangle(0, 2, 1);
  quad->triangle(0, 3, 2);
  quad->end();
  scene->getRootSceneNode()->createChildSceneNode(name)->attachObject(quad);
}

struct ChromaKeyOnStreamTest : ::testing::Test {
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(gl.Start(&why)) << why;
    gl.Run([&] {
      Ogre::SceneManager* scene = gl.Scene();
      // The backdrop lies 10 units behind the talent, so its blue reaches the camera only where
      // the key makes the talent transparent.
      AddQuad(scene, "Backdrop", "Backdrop", -10, Ogre::ColourValue::Blue);
      AddQuad(scene, "Talent", "Talent", 0, Ogre::ColourValue::White);
      scene->getRootSceneNode()->createChildSceneNode("Talent16x9-CW90");
      scene->getRootSceneNode()->createChildSceneNode("Talent16x9-CCW90");
      Ogre::Camera* camera = scene->createCamera("Cam");
      camera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
      // The window is as large as the render target, so one unit is one pixel and picture column x
      // lands in target column x.
      camera->setOrthoWindow(kWidth, kHeight);
      camera->setNearClipDistance(1);
      camera->setFarClipDistance(1000);
      Ogre::SceneNode* eye = scene->getRootSceneNode()->createChildSceneNode("CamNode");
      eye->setPosition(0, 0, 100);
      eye->attachObject(camera);
      rtt = Ogre::TextureManager::getSingleton().createManual(
          "RttTex", Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::TEX_TYPE_2D, kWidth, kHeight, 0,
          Ogre::PF_A8R8G8B8, Ogre::TU_RENDERTARGET);
      Ogre::Viewport* viewport = rtt->getBuffer()->getRenderTarget()->addViewport(camera);
      viewport->setBackgroundColour(Ogre::ColourValue::Black);
      viewport->setOverlaysEnabled(false);
      // The target is drawn only when FirstKeyedColumn calls update(), after the new frame is in
      // the texture.
      rtt->getBuffer()->getRenderTarget()->setAutoUpdated(false);
    });
    provider = std::make_unique<CDirect3DProvider>(nullptr);
    stream = std::make_unique<CChromaKeyVideoStream>(provider.get(), "KeyStream", "Talent");
    // The result is carried out of the lambda because a failing ASSERT inside it would leave only
    // the lambda and let SetUp go on.
    HRESULT attached = E_FAIL;
    gl.Run([&] {
      stream->SetPicker(&picker);
      attached = stream->AttachToScene();
    });
    ASSERT_EQ(S_OK, attached);
    ASSERT_TRUE(owner.Make());
    // The record is read through lParam while the message is being handled; messages of other
    // kinds are answered with 0 and ignored.
    owner.answer = [this](UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
      if (msg == WM_KEY_SETTINGS_CHANGED) stream->SetKeySettings(*reinterpret_cast<const CChromakeySettings*>(lParam));
      return 0;
    };
    ASSERT_TRUE(pane.Create(CChromaKeyPane::IDD, &owner));
    pane.ShowWindow(SW_SHOW);
    Pump();
  }
  // The windows go first, since owner.answer reaches into the stream. The stream goes before the
  // picker it was given, which dies with the fixture.
  void TearDown() override {
    pane.DestroyWindow();
    owner.DestroyWindow();
    Pump();
    // gtest calls TearDown even when SetUp stopped at a failed ASSERT, so there may be no stream
    // yet.
    if (stream)
      gl.Run([&] {
        stream.reset();
        rtt.reset();
      });
  }
  // The first column of the keyed set where the blue backdrop shows through.
  int FirstKeyedColumn() {
    // The order matters: queue a frame, move it into the texture, draw the target, then read it
    // back. Settings changed before the call therefore show in the set that is measured.
    stream->FillQueue();
    std::vector<uint8_t> set;
    gl.Run([&] {
      stream->UpdateTexture();
      rtt->getBuffer()->getRenderTarget()->update();
      set = KeyingTest::GlFixture::ReadBack(rtt.get());
    });
    for (int x = 0; x < kWidth; ++x) {
      // One row is enough because the picture's rows are all alike; row 16 lies clear of the
      // quad's top and bottom edges.
      const uint8_t* p = &set[(size_t(kHeight / 2) * kWidth + x) * 4];
      // Byte 0 is blue. In a straight blend, blue above 200 of 255 leaves the talent less than
      // about 22 percent, so half-keyed columns don't count.
      if (p[0] > 200 && p[1] < 40 && p[2] < 40) return x;
    }
    return -1;
  }
  KeyingTest::GlFixture gl;
  Ogre::TexturePtr rtt;
  std::unique_ptr<CDirect3DProvider> provider;
  std::unique_ptr<CChromaKeyVideoStream> stream;
  GradientPicker picker;
  RecordingOwner owner;
  CChromaKeyPane pane;
};

TEST_F(ChromaKeyOnStreamTest, ThresholdTrackAndColourModeMoveTheKeyedEdge) {
  // What the pane holds from the start goes to the stream as the operator's first change would.
  stream->SetKeySettings(pane.GetKeySettings());
  const int start = FirstKeyedColumn();
  // Level 10 gives 10 / 255 * 0.6 + 0.05 = 0.0735, or green 18.75. Column 9 has 18 and column 10
  // has 20, so the edge is expected at 10, give or take one.
  EXPECT_NEAR(int(std::floor((10 / 255.0f * 0.6f + 0.05f) * 255 / 2)) + 1, start, 1) << "level 10";

  // The threshold at its largest keys only the greenest columns.
  PressTrackEnd(::GetDlgItem(pane.m_hWnd, 1091), true);
  EXPECT_EQ(255, pane.GetKeySettings().ThresholdLevel);
  const int high = FirstKeyedColumn();
  // 0.65 * 255 = 165.75, which column 83 with green 166 is the first to exceed.
  EXPECT_NEAR(int(std::floor(0.65f * 255 / 2)) + 1, high, 1) << "level 255";
  // Back at the left end: level 0 keys more than the start.
  PressTrackEnd(::GetDlgItem(pane.m_hWnd, 1091), false);
  // By the same formula level 0 leaves 0.05, or green 12.75, which puts the edge near column 7.
  EXPECT_LT(FirstKeyedColumn(), start);

  // Blue screen: the green talent stays whole.
  PressKey(::GetDlgItem(pane.m_hWnd, 1164), VK_DOWN);
  EXPECT_EQ(1, pane.GetKeySettings().ColorMode);
  // The picture's blue is 0 in every column, so keying on blue finds nothing to remove even at
  // threshold level 0, and no backdrop shows.
  EXPECT_EQ(-1, FirstKeyedColumn());
  EXPECT_TRUE(gl.Errors().empty());
}

}  // namespace
