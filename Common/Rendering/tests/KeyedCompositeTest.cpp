// A chroma-key stream in a small set: a picture of a red square and an asymmetric marker on pure green,
// delivered by a picker, keyed before a blue backdrop and read back from "RttTex".
#include "KeyingGlFixture.h"

#include <Rendering/ChromaKeyVideoStream.h>
#include <Rendering/OverlayVideoStream.h>

#include <Com/Com.h>
#include <MediaRuntime/CDirect3DProvider.h>

#include <OgreCamera.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderTexture.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace KeyingTest {
namespace {

// The quads, the camera's window and the render target below share this size, so picture pixel (x,
// y) lands on target pixel (x, y). The pixel numbers in the tests depend on both constants.
constexpr int kWidth = 128;
constexpr int kHeight = 72;

// Green screen; a red square; a white marker in the upper left, wider than high; a bottom strip whose
// green excess grows by 2 per column.
std::vector<uint8_t> ScreenPicture() {
  std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &bgra[(size_t(y) * kWidth + x) * 4];
      int r = 0, g = 255, b = 0;
      if (x >= 48 && x < 80 && y >= 16 && y < 48) r = 255, g = 0;
      if (x >= 8 && x < 28 && y >= 4 && y < 12) r = g = b = 255;
      if (y >= 56) r = b = 100, g = std::min(255, 100 + 2 * x);
      p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r), p[3] = 255;
    }
  return bgra;
}

// A picker that hands out one picture again and again.
class StillPicker : public IDirect3DVideoPicker {
 public:
  explicit StillPicker(std::vector<uint8_t> picture) : m_picture(std::move(picture)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDirect3DVideoPicker) {
      *ppv = static_cast<IDirect3DVideoPicker*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The count only answers the caller: Release never deletes, because the picker is a fixture
  // member or a local of a test and ends with its scope. It must therefore outlive a stream that
  // was given it.
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  STDMETHODIMP_(ULONG) Release() override { return --m_references; }
  STDMETHODIMP GetFormat(VIDEOINFOHEADER** format) override {
    *format = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    std::memset(*format, 0, sizeof(VIDEOINFOHEADER));
    (*format)->AvgTimePerFrame = 400000;
    (*format)->bmiHeader.biWidth = kWidth;
    (*format)->bmiHeader.biHeight = kHeight;
    return S_OK;
  }
  // Rows are copied one at a time because the surface's Pitch may exceed the 512 bytes of a
  // picture row. Picture n is stamped n * 400000 (40 ms in units of 100 ns), so dividing a
  // position by 400000 tells which picture is shown. A failed lock returns before the count moves,
  // which leaves no gap in the numbering.
  STDMETHODIMP GetFrame(IDirect3DSurface9* surface, REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, 0))) return E_FAIL;
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(static_cast<BYTE*>(locked.pBits) + size_t(y) * locked.Pitch, &m_picture[size_t(y) * kWidth * 4],
                  kWidth * 4);
    surface->UnlockRect();
    *start = m_frames * 400000;
    *stop = *start + 400000;
    ++m_frames;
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
  std::atomic<ULONG> m_references{1};
  long long m_frames = 0;

 private:
  std::vector<uint8_t> m_picture;
};

Ogre::MaterialPtr FlatMaterial(const std::string& name) {
  Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(
      name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
  material->getTechnique(0)->getPass(0)->setLightingEnabled(false);
  return material;
}

// A quad of the picture's size at depth z, texture coordinates (0, 0) at its upper left.
Ogre::ManualObject* Quad(Ogre::SceneManager* scene, const std::string& name, const std::string& material, float z,
                         const Ogre::ColourValue& colour) {
  Ogre::ManualObject* quad = scene->createManualObject(name);
  quad->begin(material, Ogre::RenderOperation::OT_TRIANGLE_LIST);
  const float w = kWidth / 2.0f, h = kHeight / 2.0f;
  quad->position(-w, h, z), quad->textureCoord(0, 0), quad->colour(colour);
  quad->position(w, h, z), quad->textureCoord(1, 0), quad->colour(colour);
  quad->position(w, -h, z), quad->textureCoord(1, 1), quad->colour(colour);
  quad->position(-w, -h, z), quad->textureCoord(0, 1), quad->colour(colour);
  // Corners are numbered clockwise from the upper left, but both triangles are wound anticlockwise
  // as the camera sees them. OGRE culls clockwise faces by default, so the opposite order would
  // make the quad invisible.
  quad->triangle(0, 2, 1);
  quad->triangle(0, 3, 2);
  quad->end();
  return quad;
}

// Builds the set for each test and drives a chroma-key stream through it. Scene, texture and
// attach calls run inside gl.Run on the rendering thread, while FillQueue runs on the test thread.
// SetUp only constructs the stream, so a test calls SetPicker and AttachToScene before it asks for
// a Frame.
class KeyedCompositeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // GTEST_SKIP leaves SetUp here, but GoogleTest still calls TearDown, which has to cope with a
    // null stream.
    if (!gl.Start(&why)) GTEST_SKIP() << why;
    gl.Run([&] {
      Ogre::SceneManager* scene = gl.Scene();
      FlatMaterial("Backdrop");
      Ogre::MaterialPtr talent = FlatMaterial("Talent");
      talent->getTechnique(0)->getPass(0)->createTextureUnitState();
      scene->getRootSceneNode()->createChildSceneNode("BackdropNode")->attachObject(
          Quad(scene, "BackdropQuad", "Backdrop", -10, Ogre::ColourValue::Blue));
      scene->getRootSceneNode()->createChildSceneNode("Talent")->attachObject(
          Quad(scene, "TalentQuad", "Talent", 0, Ogre::ColourValue::White));
      // Nodes for the turned aspect types, empty.
      scene->getRootSceneNode()->createChildSceneNode("Talent16x9-CW90");
      scene->getRootSceneNode()->createChildSceneNode("Talent16x9-CCW90");
      Ogre::Camera* camera = scene->createCamera("Cam");
      camera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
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
      rtt->getBuffer()->getRenderTarget()->setAutoUpdated(false);
    });
    provider = std::make_unique<CDirect3DProvider>(nullptr);
    stream = std::make_unique<CChromaKeyVideoStream>(provider.get(), "KeyStream", "Talent");
  }
  void TearDown() override {
    if (!stream) return;
    gl.Run([&] {
      stream.reset();
      rtt.reset();
    });
  }

  // One picture through the worker's cycle and the rendering thread's copy; the set read back.
  std::vector<uint8_t> Frame() {
    // The order matters: the queue is filled, UpdateTexture takes the picture, the target is drawn
    // and only then read. The lambda writes to a local by reference, so this relies on Run
    // returning after the task is done.
    stream->FillQueue();
    std::vector<uint8_t> picture;
    gl.Run([&] {
      stream->UpdateTexture();
      rtt->getBuffer()->getRenderTarget()->update();
      picture = GlFixture::ReadBack(rtt.get());
    });
    return picture;
  }

  static bool IsBackdrop(const std::vector<uint8_t>& p, int x, int y) {
    const uint8_t* px = &p[(size_t(y) * kWidth + x) * 4];
    return px[0] > 200 && px[1] < 40 && px[2] < 40;
  }
  static bool IsRed(const std::vector<uint8_t>& p, int x, int y) {
    const uint8_t* px = &p[(size_t(y) * kWidth + x) * 4];
    return px[2] > 200 && px[1] < 40 && px[0] < 40;
  }
  static bool IsWhite(const std::vector<uint8_t>& p, int x, int y) {
    const uint8_t* px = &p[(size_t(y) * kWidth + x) * 4];
    return px[0] > 200 && px[2] > 200;
  }
  // The first column of the bottom strip that is keyed away.
  static int FirstKeyedColumn(const std::vector<uint8_t>& p) {
    // Row 64 lies inside the strip, rows 56 to 71. The scan follows the growing green excess, so
    // the first backdrop pixel is the key's boundary. If nothing is keyed, -1 is too far from the
    // expected columns to pass.
    for (int x = 0; x < kWidth; ++x)
      if (IsBackdrop(p, x, 64)) return x;
    return -1;
  }

  // Members are destroyed from last to first, so gl, whose OGRE root the others use, goes last.
  // The picker goes first, so a stream that holds it has to be reset before that, as TearDown
  // does.
  GlFixture gl;
  Ogre::TexturePtr rtt;
  std::unique_ptr<CDirect3DProvider> provider;
  std::unique_ptr<CChromaKeyVideoStream> stream;
  StillPicker picker{ScreenPicture()};
};

TEST_F(KeyedCompositeTest, GreenGivesWayToTheBackdropAndTheRestStaysUpright) {
  // An ASSERT inside a lambda leaves only the lambda, not the test. The result is therefore
  // carried out in this variable, preset to a failure, and asserted again outside.
  HRESULT attached = E_FAIL;
  gl.Run([&] {
    ASSERT_EQ(S_OK, stream->SetPicker(&picker));
    attached = stream->AttachToScene();
  });
  ASSERT_EQ(S_OK, attached);
  EXPECT_TRUE(stream->IsAttached());
  const std::vector<uint8_t> set = Frame();
  EXPECT_TRUE(IsBackdrop(set, 2, 2)) << "green corner";
  EXPECT_TRUE(IsBackdrop(set, 100, 30)) << "green right of the square";
  EXPECT_TRUE(IsRed(set, 64, 32)) << "red square";
  // The marker: upper left, wider than high, nowhere mirrored.
  EXPECT_TRUE(IsWhite(set, 18, 8));
  // These two points are the marker's centre mirrored left to right, (109, 8), and top to bottom,
  // (18, 63). The third, (18, 14), lies below the marker's last row, 11, so a marker stretched
  // downwards would show there.
  EXPECT_FALSE(IsWhite(set, kWidth - 1 - 18, 8));
  EXPECT_FALSE(IsWhite(set, 18, kHeight - 1 - 8));
  EXPECT_FALSE(IsWhite(set, 8 + 10, 4 + 10));

  // The threshold boundary in the strip follows the level: k = 2x/255 is keyed where it exceeds it.
  for (int level : {10, 100, 200}) {
    CChromakeySettings key;
    key.ThresholdLevel = uint8_t(level);
    stream->SetKeySettings(key);
    const std::vector<uint8_t> keyed = Frame();
    // For level 100 the threshold is 100 / 255 * 0.6 + 0.05 = 0.285, and 2x / 255 reaches that at
    // x = 36.4, so column 37 is the first above it. Levels 10 and 200 give columns 10 and 67. All
    // three lie left of column 78, where green reaches 255 and the excess stops growing.
    const float threshold = level / 255.0f * 0.6f + 0.05f;
    const int expected = int(std::floor(threshold * 255 / 2)) + 1;
    EXPECT_NEAR(expected, FirstKeyedColumn(keyed), 1) << "level " << level;
  }
  EXPECT_TRUE(gl.Errors().empty()) << gl.Errors().front();

  // Detached, the scene material gets its own texture back and keeps alpha blending.
  gl.Run([&] { EXPECT_EQ(S_OK, stream->DetachFromScene()); });
  EXPECT_FALSE(stream->IsAttached());

  // Attached again (as after a device reset), the key is rebuilt and works as before; so does a new
  // stream of the same name once the first is gone.
  gl.Run([&] { attached = stream->AttachToScene(); });
  ASSERT_EQ(S_OK, attached);
  gl.Run([&] {
    // The old stream goes before the new one is built. Assigning alone would construct the second
    // while the first still existed under the same name.
    stream.reset();
    stream = std::make_unique<CChromaKeyVideoStream>(provider.get(), "KeyStream", "Talent");
    ASSERT_EQ(S_OK, stream->SetPicker(&picker));
    attached = stream->AttachToScene();
  });
  ASSERT_EQ(S_OK, attached);
  const std::vector<uint8_t> again = Frame();
  EXPECT_TRUE(IsBackdrop(again, 2, 2));
  EXPECT_TRUE(IsRed(again, 64, 32));
}

TEST_F(KeyedCompositeTest, ShadowSwitchedOnAfterAttachShowsAndGoesAgain) {
  gl.Run([&] {
    ASSERT_EQ(S_OK, stream->SetPicker(&picker));
    ASSERT_EQ(S_OK, stream->AttachToScene());
  });
  const std::vector<uint8_t> plain = Frame();
  CShadowSettings shadow;
  shadow.Enabled = 1;
  stream->SetShadowSettings(shadow);
  const std::vector<uint8_t> shadowed = Frame();
  size_t darker = 0;
  // The index steps over whole pixels and lands on the blue byte. A pixel counts when its blue
  // fell by more than 40, and more than 50 of the 9216 pixels must do so.
  for (size_t i = 0; i < plain.size(); i += 4)
    darker += shadowed[i] + 40 < plain[i];  // the blue backdrop darkened by the shadow
  EXPECT_GT(darker, 50u);
  // The shadow follows its settings on every frame.
  shadow.XOffset += 20;
  stream->SetShadowSettings(shadow);
  EXPECT_NE(shadowed, Frame()) << "the shadow moved";
  shadow.Enabled = 0;
  stream->SetShadowSettings(shadow);
  EXPECT_EQ(plain, Frame());
  EXPECT_TRUE(gl.Errors().empty()) << gl.Errors().front();
}

// Uses the same set with a plain CVideoTextureStream in place of the chroma-key stream, already
// attached when a test begins. The chroma-key stream is dropped first, so the two do not share the
// "Talent" material.
class PlainStreamTest : public KeyedCompositeTest {
 protected:
  void SetUp() override {
    KeyedCompositeTest::SetUp();
    // The skip in the base class returned only from the base SetUp, so it is checked again here;
    // going on would use a fixture that never started.
    if (IsSkipped()) return;
    gl.Run([&] {
      stream.reset();
      plain = std::make_unique<CVideoTextureStream>(provider.get(), "PlainStream", "Talent");
      ASSERT_EQ(S_OK, plain->SetPicker(&picker));
      ASSERT_EQ(S_OK, plain->AttachToScene());
    });
  }
  void TearDown() override {
    if (plain) gl.Run([&] { plain.reset(); });
    KeyedCompositeTest::TearDown();
  }
  // With newPicture false nothing is fetched, and UpdateTexture works from what is queued or from
  // the picture shown last. A test can so change crop or colours and see the effect on the same
  // picture.
  std::vector<uint8_t> Show(bool newPicture) {
    if (newPicture) plain->FillQueue();
    std::vector<uint8_t> picture;
    gl.Run([&] {
      plain->UpdateTexture();
      rtt->getBuffer()->getRenderTarget()->update();
      picture = GlFixture::ReadBack(rtt.get());
    });
    return picture;
  }
  static bool IsGreen(const std::vector<uint8_t>& p, int x, int y) {
    const uint8_t* px = &p[(size_t(y) * kWidth + x) * 4];
    return px[1] > 200 && px[0] < 40 && px[2] < 40;
  }
  static bool IsBlack(const std::vector<uint8_t>& p, int x, int y) {
    const uint8_t* px = &p[(size_t(y) * kWidth + x) * 4];
    return px[0] < 30 && px[1] < 30 && px[2] < 30;
  }
  std::unique_ptr<CVideoTextureStream> plain;
};

TEST_F(PlainStreamTest, ShowsThePictureUnkeyedCroppedAndColourCorrected) {
  std::vector<uint8_t> set = Show(true);
  EXPECT_TRUE(IsGreen(set, 2, 2)) << "a plain stream keys nothing";
  EXPECT_TRUE(IsRed(set, 64, 32));
  EXPECT_TRUE(IsWhite(set, 18, 8));

  // Stretch: the right half fills the texture; the last picture is shown again with the new crop.
  const RECT rightHalf = {50, 0, 0, 0};
  plain->SetCropRect(&rightHalf);
  set = Show(false);
  EXPECT_TRUE(IsRed(set, 10, 32)) << "source column 69";
  EXPECT_TRUE(IsGreen(set, 100, 32)) << "source column 114";
  EXPECT_FALSE(IsWhite(set, 18, 8)) << "the marker is cropped away";

  // Crop: outside the rectangle the blank picture, inside the picture where it was.
  plain->SetCropMode(CVideoTextureStream::CropCrop);
  plain->SetCropRect(&rightHalf);
  set = Show(false);
  EXPECT_TRUE(IsBlack(set, 10, 32));
  EXPECT_TRUE(IsRed(set, 70, 32));
  EXPECT_TRUE(IsGreen(set, 100, 32));

  // Saturation -100: the red square becomes the grey of its luminance.
  plain->SetCropRect(nullptr);
  CColorsInfo grey;
  grey.Saturation = -100;
  plain->SetColors(&grey);
  set = Show(false);
  // Pure red has a luminance of about 0.2126 * 255 = 54, and without saturation blue, green and
  // red must all agree on it. Alpha is left out of the loop.
  const uint8_t* px = &set[(size_t(32) * kWidth + 64) * 4];
  for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(54, px[channel], 3) << channel;
  EXPECT_TRUE(gl.Errors().empty()) << gl.Errors().front();
}

TEST_F(PlainStreamTest, CropRectangleFollowsAspectAndNeverInverts) {
  // In mode 0, 10 percent of 72 rows is 7.2, taken as 7, and 50 percent puts the bottom edge at 72
  // - 36 = 36. When opposite sides exceed 100 the second gives way: 80 and 70 become 80 and 20, so
  // left is 102 and right is 128 - 25 = 103. A side of -5 counts as 0 and one of 150 as 100, which
  // leaves an empty rectangle at row 72.
  struct Case {
    int aspect;
    RECT percentages;
    RECT pixels;
  } cases[] = {
      {0, {25, 10, 0, 50}, {32, 7, 128, 36}},
      {3, {25, 10, 0, 50}, {12, 0, 64, 54}},
      {4, {25, 10, 0, 50}, {64, 18, 116, 72}},
      // Opposite sides over 100 are clamped, so the rectangle stays the right way round.
      {0, {80, 0, 70, 0}, {102, 0, 103, 72}},
      {0, {-5, 150, 0, 0}, {0, 72, 128, 72}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aspect);
    // Modes 3 and 4 move the percentages to other sides. In mode 3 the top's 10 cuts the left edge
    // (12 columns), the bottom's 50 the right, and the left's 25 the bottom, 72 - 18 = 54. In mode
    // 4 the top's share cuts the right, 128 - 12 = 116, the bottom's the left and the left's the
    // top.
    gl.Run([&] { plain->SetAspectMode(c.aspect); });
    ASSERT_EQ(c.aspect, plain->GetAspectMode());
    plain->SetCropRect(&c.percentages);
    RECT rect;
    ASSERT_TRUE(plain->GetCropRect(&rect));
    EXPECT_EQ(c.pixels.left, rect.left);
    EXPECT_EQ(c.pixels.top, rect.top);
    EXPECT_EQ(c.pixels.right, rect.right);
    EXPECT_EQ(c.pixels.bottom, rect.bottom);
    EXPECT_LE(rect.left, rect.right);
    EXPECT_LE(rect.top, rect.bottom);
  }
  plain->SetCropRect(nullptr);
  RECT rect;
  EXPECT_FALSE(plain->GetCropRect(&rect));
}

TEST_F(PlainStreamTest, ScaleWidensTheNodeButNotItsDepth) {
  gl.Run([&] {
    Ogre::SceneNode* node = plain->GetSceneNode();
    ASSERT_NE(nullptr, node);
    EXPECT_EQ("Talent", node->getName());
    // The node starts from a scale of one and the stream is attached again, so the scales below
    // are known. Setting 0.5 after 2 must give 0.5 and not 1: a new scale replaces the former one
    // instead of multiplying it.
    node->setScale(1, 1, 1);
    node->setInitialState();
    plain->DetachFromScene();
    ASSERT_EQ(S_OK, plain->AttachToScene());
    plain->SetScale(2.0f);
    EXPECT_EQ(Ogre::Vector3(2, 2, 1), plain->GetSceneNode()->getScale());
    plain->SetScale(0.5f);
    EXPECT_EQ(Ogre::Vector3(0.5f, 0.5f, 1), plain->GetSceneNode()->getScale());
  });
}

TEST_F(PlainStreamTest, PreviewShowsTheNewestPictureAndKeepsTheLastOne) {
  // The queue ends up exactly full after five calls. The fifth picture starts at 4 * 400000 =
  // 1600000, so a position of at least that shows that the newest picture got in.
  for (int i = 0; i < 5; ++i) plain->FillQueue();
  EXPECT_EQ(CVideoTextureStream::kQueueLength, plain->QueuedPictures());
  Show(false);
  // Without a graph clock every queued picture is due: the newest is shown, the older ones are freed.
  EXPECT_GE(plain->GetLastPosition(), 4 * 400000);
  EXPECT_EQ(0u, plain->QueuedPictures());
  const LONGLONG shown = plain->GetLastPosition();
  const std::vector<uint8_t> set = Show(false);
  EXPECT_GE(plain->GetLastPosition(), shown);
  EXPECT_TRUE(IsRed(set, 64, 32)) << "an empty queue keeps the last picture";
}

// Twelve ticks of 333333 units of 100 ns last 0.4 s, the time of ten pictures, so two ticks repeat
// one (4 and 9). Ten ticks of 500000 last 0.5 s and step over pictures 4 and 10.
TEST_F(PlainStreamTest, SynchronisedStreamMatchesTheOutputRate) {
  // Source at 25 pictures per second; output at 30 repeats every sixth picture, at 20 passes one over.
  struct Case {
    REFERENCE_TIME output;
    std::vector<int> shown;  // picture index after each tick
  } cases[] = {
      {333333, {0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 9}},
      {500000, {0, 1, 2, 3, 5, 6, 7, 8, 9, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // The picker's count returns to 0 while synchronising is off, so the pictures queued
    // afterwards are stamped from 0 again in each case and the indices can be compared directly.
    gl.Run([&] { plain->SetPosition(0); });
    plain->SetSynchronised(FALSE);
    picker.m_frames = 0;
    plain->SetSynchronised(TRUE);
    for (int i = 0; i < 3; ++i) plain->FillQueue();
    gl.Run([&] { plain->SetOutputFrameDuration(c.output); });
    std::vector<int> shown;
    // The queue is topped up before each tick, so a repeated picture comes from matching the rates
    // and not from an empty queue.
    for (size_t tick = 0; tick < c.shown.size(); ++tick) {
      while (plain->QueuedPictures() < CVideoTextureStream::kQueueLength) plain->FillQueue();
      gl.Run([&] { plain->UpdateTexture(); });
      shown.push_back(int(plain->GetLastPosition() / 400000));
    }
    EXPECT_EQ(c.shown, shown);
    plain->SetSynchronised(FALSE);
  }
}

TEST_F(KeyedCompositeTest, OverlayDrawsOnlyOpaquePixelsUpright) {
  // Opaque red with the white marker on the left; half-transparent red on the right.
  std::vector<uint8_t> logo = ScreenPicture();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &logo[(size_t(y) * kWidth + x) * 4];
      // White has blue and green at 255 and is left alone; every other pixel, the green screen
      // included, becomes red.
      if (p[0] != 255 || p[1] != 255) p[0] = 0, p[1] = 0, p[2] = 255;
      p[3] = x < kWidth / 2 ? 255 : 200;
    }
  StillPicker logoPicker(logo);
  std::unique_ptr<COverlayVideoStream> overlay;
  std::vector<uint8_t> set;
  gl.Run([&] {
    // With the keyed stream gone, red read back later comes from the overlay alone. The viewport's
    // overlays were switched off in SetUp and have to be switched on here.
    stream.reset();
    rtt->getBuffer()->getRenderTarget()->getViewport(0)->setOverlaysEnabled(true);
    overlay = std::make_unique<COverlayVideoStream>(provider.get(), "LogoStream", "Logo");
    ASSERT_EQ(S_OK, overlay->SetPicker(&logoPicker));
    ASSERT_EQ(S_OK, overlay->AttachToScene());
    ASSERT_EQ(S_OK, overlay->AttachToScene()) << "a second attach makes nothing new";
  });
  overlay->FillQueue();
  gl.Run([&] {
    overlay->UpdateTexture();
    rtt->getBuffer()->getRenderTarget()->update();
    set = GlFixture::ReadBack(rtt.get());
  });
  EXPECT_TRUE(IsRed(set, 40, 40)) << "opaque overlay pixel";
  EXPECT_TRUE(IsWhite(set, 18, 8)) << "marker upper left";
  EXPECT_FALSE(IsWhite(set, 18, kHeight - 1 - 8)) << "not flipped";
  EXPECT_FALSE(IsRed(set, 100, 40)) << "a pixel with any transparency shows the set";
  EXPECT_TRUE(gl.Errors().empty()) << gl.Errors().front();
  gl.Run([&] {
    EXPECT_EQ(S_OK, overlay->DetachFromScene());
    rtt->getBuffer()->getRenderTarget()->update();
    set = GlFixture::ReadBack(rtt.get());
    overlay.reset();
  });
  EXPECT_FALSE(IsRed(set, 40, 40)) << "a detached overlay shows nothing";
}

}  // namespace
}  // namespace KeyingTest
