/*
 * Loads small scenes into a real renderer and checks the pixels that come back, the renderer's
 * state and the messages it records. The renderer draws on a thread of its own, so the tests touch
 * the camera, the textures and the log through Invoke, which runs a task on that thread, and wait
 * for counted frames where the picture has to be up to date. The tests on RenderingFixture need an
 * X display and the marker set it writes; the viewport and log line tests call static functions
 * and need neither.
 */
#include "RenderingTestSupport.h"

#include <Rendering/ColorsInfo.h>
#include <Rendering/RenderingThread.h>

#include <Direct3D9/McDeviceLoss.h>

#include <OgreCamera.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreLogManager.h>
#include <OgreRenderTexture.h>
#include <OgreRoot.h>
#include <OgreViewport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace RenderingTest;

namespace {


// Counts OGRE log lines that report an error.
class ErrorCounter : public Ogre::LogListener {
 public:
  void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level, bool, const Ogre::String&,
                     bool&) override {
    if (level == Ogre::LML_CRITICAL || message.find("Error") != Ogre::String::npos ||
        message.find("GL error") != Ogre::String::npos)
      ++errors;
  }
  // Atomic because lines are logged on the rendering thread while the test's own thread reads the
  // count.
  std::atomic<int> errors{0};
};

// Draws the texture anew on the rendering thread and copies it out. The sizes and the buffer are
// written from inside the task, so Invoke must have finished it by the time it returns.
std::vector<BYTE> ReadTexture(CRendering& rendering, const Ogre::TexturePtr& texture, LONG* width, LONG* height) {
  std::vector<BYTE> pixels;
  rendering.Invoke([&] {
    *width = LONG(texture->getWidth());
    *height = LONG(texture->getHeight());
    pixels.resize(size_t(*width) * *height * 4);
    texture->getBuffer()->getRenderTarget()->update();
    // In memory PF_A8R8G8B8 is B, G, R, A on a little-endian machine, the order PixelAt reads. The
    // box only points at the vector's data, so the resize has to come first.
    Ogre::PixelBox box(*width, *height, 1, Ogre::PF_A8R8G8B8, pixels.data());
    texture->getBuffer()->blitToMemory(box);
  });
  return pixels;
}

}  // namespace

TEST_F(RenderingFixture, PreviewAndRenderTextureAreReadBackUpright) {
  RecordingRendering rendering;
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
  EXPECT_TRUE(rendering.IsSceneLoaded());
  ASSERT_TRUE(WaitForFrames(rendering, 2));

  std::vector<BYTE> preview;
  LONG width = 0, height = 0;
  ASSERT_TRUE(rendering.CopyPreviewPicture(preview, &width, &height));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  ExpectMarkerUpright(preview, width, height);

  std::vector<BYTE> output = ReadTexture(rendering, rendering.GetRenderTexture(), &width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  ExpectMarkerUpright(output, width, height);

  // The scene's camera with a tenth of its near distance; the plane is a scene object.
  rendering.Invoke([&] {
    // A failed ASSERT leaves only the lambda, not the test, but it still keeps the lines after it
    // from using a null camera.
    ASSERT_NE(rendering.GetCamera(), nullptr);
    EXPECT_EQ(rendering.GetCamera()->getName(), "Cam");
    EXPECT_FLOAT_EQ(rendering.GetCamera()->getNearClipDistance(), 0.1f);
  });
  EXPECT_EQ(rendering.GetObjects().GetCount(), 1);

  // The thumbnail is made from the preview picture.
  rendering.UpdateThumbnail();
  ASSERT_NE(rendering.GetThumbnailText(), nullptr);
  EXPECT_EQ(std::wstring(rendering.GetThumbnailText()).rfind(L"iVBOR", 0), 0u) << "PNG as Base64";
}

TEST_F(RenderingFixture, NewOutputSizeRebuildsTheRenderTextureAndTellsTheOwner) {
  RecordingRendering rendering;
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
  Ogre::TexturePtr first = rendering.GetRenderTexture();

  rendering.SetSize(0, 360);
  EXPECT_EQ(rendering.GetWidth(), 640);
  EXPECT_EQ(rendering.GetHeight(), 360);
  Ogre::TexturePtr second = rendering.GetRenderTexture();
  ASSERT_TRUE(second);
  // first still holds the old texture, so the new one cannot have been given the same address, and
  // different pointers mean different textures.
  EXPECT_NE(first.get(), second.get());
  LONG width = 0, height = 0;
  std::vector<BYTE> output = ReadTexture(rendering, second, &width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 360);
  EXPECT_TRUE(rendering.GetRenderingThread()->IsRunning());
  rendering.Invoke([&] { EXPECT_FLOAT_EQ(rendering.GetCamera()->getAspectRatio(), 640.f / 360.f); });

  // The same size again changes nothing.
  const size_t messages = rendering.Messages().size();
  rendering.SetSize(640, 360);
  EXPECT_EQ(rendering.GetRenderTexture().get(), second.get());
  EXPECT_EQ(rendering.Messages().size(), messages);

  // No texture may outlive the engine.
  first.reset();
  second.reset();
  rendering.CloseScene(FALSE);
  EXPECT_FALSE(rendering.IsSceneLoaded());
  const auto all = rendering.Messages();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().first, UINT(WM_RENDER_SIZE_CHANGED));
  EXPECT_EQ(all.back().second, std::make_pair(WPARAM(640), LPARAM(360)));
}

TEST_F(RenderingFixture, FailedLoadsLeaveTheRendererClosed) {
  struct Case {
    const char* name;
    bool hardwareFails;
    const char* file;
    const char* pluginDir;
  };
  TempDir empty;
  // Has to outlive the cases, which keep only a pointer to its characters. The folder is empty, so
  // OGRE finds no render system to load there.
  const std::string noPlugins = empty.File("");
  const Case cases[] = {
      {"missing scene file", false, "absent.scene", nullptr},
      {"hardware check fails", true, "marker.scene", nullptr},
      {"no render system", false, "marker.scene", noPlugins.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* saved = std::getenv("MC_OGRE_PLUGIN_DIR");
    // The text is copied because setenv may change or free what getenv pointed to; afterwards
    // saved only tells whether the variable was set at all.
    const std::string savedText = saved ? saved : "";
    if (c.pluginDir) setenv("MC_OGRE_PLUGIN_DIR", c.pluginDir, 1);
    RecordingRendering rendering;
    rendering.hardwareFails = c.hardwareFails;
    EXPECT_FALSE(rendering.LoadScene(dir.WideFile(c.file).c_str()));
    EXPECT_FALSE(rendering.IsSceneLoaded());
    EXPECT_EQ(rendering.GetRoot(), nullptr);
    EXPECT_FALSE(rendering.GetRenderingThread()->IsRunning());
    EXPECT_EQ(rendering.errors.size(), c.hardwareFails ? 1u : 0u);
    // Put back within the same round, or the loads after the loop would find no render system
    // either. A variable that was unset is removed again, not left empty.
    if (c.pluginDir) {
      if (saved) setenv("MC_OGRE_PLUGIN_DIR", savedText.c_str(), 1);
      else unsetenv("MC_OGRE_PLUGIN_DIR");
    }
  }
  // After the failures a load works again.
  RecordingRendering rendering;
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str())) << "a second load closes the first";
  ASSERT_TRUE(WaitForFrames(rendering, 1));
}

TEST_F(RenderingFixture, OtherThreadsCallWhileFramesRender) {
  RecordingRendering rendering;
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
  ErrorCounter errors;
  rendering.Invoke([&] { Ogre::LogManager::getSingleton().getDefaultLog()->addListener(&errors); });

  std::atomic<bool> done{false};
  std::thread caller([&] {
    for (int i = 0; i < 20; ++i) {
      // The widths run 320, 336, 352, 368 and start over, so no round asks for the size already in
      // use, and each one rebuilds the render texture under the running thread.
      rendering.SetSize(320 + 16 * (i % 4), 240);
      rendering.UpdateViewport();
      EXPECT_TRUE(rendering.IsSceneLoaded());
      // Holding the cycle lock while a task runs on the rendering thread must not deadlock.
      EnterCriticalSection(rendering.GetCycleLock());
      // Invoke waits for the rendering thread while this thread holds the lock. If the rendering
      // thread wanted that lock before running the task, both would wait forever.
      rendering.Invoke([&] { rendering.GetCamera()->setAspectRatio(1.5f); });
      LeaveCriticalSection(rendering.GetCycleLock());
    }
    done = true;
  });
  const unsigned long long start = rendering.GetRenderingThread()->GetCycles();
  caller.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(WaitForFrames(rendering, 3));
  EXPECT_GT(rendering.GetRenderingThread()->GetCycles(), start);
  // The listener lives on this test's stack and was declared after the renderer, so it is
  // destroyed first and must be off the log before that.
  rendering.Invoke([&] { Ogre::LogManager::getSingleton().getDefaultLog()->removeListener(&errors); });
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(RenderingFixture, LostDeviceIsRestoredAndFramesGoOn) {
  RecordingRendering rendering;
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(rendering.GetDevice(&device), S_OK);
  EXPECT_EQ(rendering.RestoreDevice(), 0) << "nothing to do for a usable device";
  IMcDeviceLoss* loss = nullptr;
  ASSERT_EQ(device->QueryInterface(IID_IMcDeviceLoss, reinterpret_cast<void**>(&loss)), S_OK);
  // Puts the device into the lost state without a real loss: TestCooperativeLevel then answers
  // D3DERR_DEVICENOTRESET, which means lost but ready for a reset.
  loss->MarkLost();
  loss->Release();
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(rendering.RestoreDevice(), 0);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_TRUE(rendering.GetRenderingThread()->IsRunning());
  EXPECT_TRUE(WaitForFrames(rendering, 1));
  device->Release();
}

TEST(RenderingViewport, FitModeKeepsTheOutputInsideTheWindow) {
  struct Case {
    int mode;
    LONG windowWidth, windowHeight;
    int width, height;
    float right, bottom;
  };
  // right and bottom are shares of the window. At 1600x600 the output is 600 * 1280 / 720 =
  // 1066.67 wide at full height, and 1066.67 / 1600 = 0.6667. At 800x800 it is 800 * 720 / 1280 =
  // 450 high, and 450 / 800 = 0.5625.
  const Case cases[] = {
      {1, 1600, 600, 1280, 720, 0.6666667f, 1.0f},   // wider window: bars at the side
      {1, 800, 800, 1280, 720, 1.0f, 0.5625f},       // taller window: bars below
      {1, 1280, 720, 1280, 720, 1.0f, 1.0f},         // same aspect
      {2, 1600, 600, 1280, 720, 1.0f, 1.0f},         // fill
      {0, 800, 800, 1280, 720, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const Ogre::FloatRect fit = CRendering::FitViewport(c.mode, c.windowWidth, c.windowHeight, c.width, c.height);
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " window " << c.windowWidth << "x" << c.windowHeight);
    EXPECT_FLOAT_EQ(fit.left, 0);
    EXPECT_FLOAT_EQ(fit.top, 0);
    EXPECT_NEAR(fit.right, c.right, 1e-5);
    EXPECT_NEAR(fit.bottom, c.bottom, 1e-5);
    // EXPECT_NEAR accepts values up to 1e-5 too large; this holds the viewport to the window
    // exactly.
    EXPECT_LE(fit.right, 1.0f);
    EXPECT_LE(fit.bottom, 1.0f);
  }
}

TEST(RenderingLog, OgreLinesLoseSpacesStarsAndDashesAtTheirEnds) {
  // The second case consists of trimmed characters alone and must come out empty. In the last one
  // the dash and the star stand inside the line and stay.
  const std::pair<const char*, const char*> cases[] = {
      {"--**  Texture loaded *  \n", "Texture loaded"},
      {"-*- \t\r\n", ""},
      {"plain line", "plain line"},
      {"  Größe – fertig  ", "Größe – fertig"},  // UTF-8 stays whole
      {"a-b*c", "a-b*c"},
  };
  for (const auto& c : cases) EXPECT_EQ(CRendering::TrimLogLine(c.first), c.second) << c.first;
}

TEST_F(RenderingFixture, SceneColourCorrectionReachesPreviewAndRecordingAlsoAfterANewSize) {
  RecordingRendering rendering;
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
  ASSERT_TRUE(rendering.HasColorCompositor()) << "the colouring program compiled and the compositor was built";
  EXPECT_EQ(rendering.CreateColorCompositor(), 0) << "a second build does nothing";

  // All values 0 leave the picture as rendered (the upright test of the same set sees pure red).
  LONG width = 0, height = 0;
  std::vector<BYTE> plain = ReadTexture(rendering, rendering.GetRenderTexture(), &width, &height);
  ExpectMarkerUpright(plain, width, height);

  // Saturation -100 turns the red marker into its luminance; brightness 200 then makes everything white.
  struct Case {
    int brightness, saturation;
    int marker, background;
  };
  // 54 is 255 * 0.2126, the weight of red in Rec. 709 luminance. Grey has three equal channels,
  // hence one marker value for r, g and b. The black background has no luminance and stays 0 until
  // the brightness is raised.
  const Case cases[] = {{0, -100, 54, 0}, {200, -100, 255, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "brightness " << c.brightness << " saturation " << c.saturation);
    CColorsInfo colors;
    colors.Brightness = c.brightness;
    colors.Saturation = c.saturation;
    ASSERT_EQ(rendering.SetColors(&colors), S_OK);
    // The size change rebuilds the render texture after the colours were set, so the correction
    // has to act on the new texture too.
    rendering.SetSize(320, 240);
    std::vector<BYTE> output = ReadTexture(rendering, rendering.GetRenderTexture(), &width, &height);
    ASSERT_EQ(width, 320);
    // The marker's middle and a corner of the background.
    const Pixel marker = PixelAt(output, width, width * 42 / 100, height * 42 / 100);
    const Pixel corner = PixelAt(output, width, 2, height - 3);
    EXPECT_NEAR(marker.r, c.marker, 3);
    EXPECT_NEAR(marker.g, c.marker, 3);
    EXPECT_NEAR(marker.b, c.marker, 3);
    EXPECT_NEAR(corner.r, c.background, 3);
    // The preview is drawn by the rendering thread, and a frame already under way may still show
    // the old state, so two are awaited.
    ASSERT_TRUE(WaitForFrames(rendering, 2));
    std::vector<BYTE> preview;
    ASSERT_TRUE(rendering.CopyPreviewPicture(preview, &width, &height));
    EXPECT_NEAR(PixelAt(preview, width, 2, height - 3).g, c.background, 3) << "the preview is corrected too";
    // Back to the first size, or the next round's SetSize would ask for the size already in use
    // and rebuild nothing.
    rendering.SetSize(640, 480);
  }
}

TEST_F(RenderingFixture, PngTexturedSetWithStencilShadowsLoadsAndDraws) {
  // A blue PNG on a wall that fills the view, a lamp, and a quad in front of the wall casting a stencil
  // shadow: PNG needs the image codec, stencil shadows OGRE's shadow-volume programs.
  ASSERT_EQ(std::system(("ffmpeg -v error -nostdin -y -f lavfi -i color=c=0x0000ff:s=16x16 -frames:v 1 '" +
                         dir.File("blue.png") + "'")
                            .c_str()),
            0);
  dir.Write("wall.material", R"(material BlueWall
{
  technique
  {
    pass
    {
      lighting off
      texture_unit
      {
        texture blue.png
      }
    }
  }
}
)");
  // MarkerRed comes from the marker set that the fixture wrote into the same folder. The wall
  // casts no shadow itself, which leaves the Caster plane as the one thing that does.
  dir.Write("shadow.scene", R"(<scene>
  <environment><shadows technique="stencilmodulative"/></environment>
  <nodes>
    <node name="CamNode"><position x="0" y="0" z="10"/><camera name="Cam"><clipping near="1" far="100"/></camera></node>
    <node name="LampNode"><position x="0" y="0" z="8"/><light name="Lamp" type="point" castShadows="true"/></node>
    <node name="WallNode"><position x="0" y="0" z="-1"/>
      <plane name="Wall" material="BlueWall" width="40" height="40" castShadows="false">
        <normal x="0" y="0" z="1"/><upVector x="0" y="1" z="0"/>
      </plane>
    </node>
    <node name="CasterNode"><position x="2" y="-2" z="2"/>
      <plane name="Caster" material="MarkerRed" width="1" height="1" castShadows="true">
        <normal x="0" y="0" z="1"/><upVector x="0" y="1" z="0"/>
      </plane>
    </node>
  </nodes>
</scene>
)");
  RecordingRendering rendering;
  ErrorCounter errors;
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("shadow.scene").c_str()));
  rendering.Invoke([&] { Ogre::LogManager::getSingleton().getDefaultLog()->addListener(&errors); });
  ASSERT_TRUE(WaitForFrames(rendering, 3));
  rendering.Invoke([&] { Ogre::LogManager::getSingleton().getDefaultLog()->removeListener(&errors); });
  EXPECT_EQ(errors.errors, 0);

  std::vector<BYTE> preview;
  LONG width = 0, height = 0;
  ASSERT_TRUE(rendering.CopyPreviewPicture(preview, &width, &height));
  // Lies in the upper left, clear of the shadow: the line from the lamp at z = 8 through the
  // caster at (2, -2, 2) meets the wall at (3, -3, -1), in the lower right.
  const Pixel corner = PixelAt(preview, width, width / 8, height / 8);
  EXPECT_GT(corner.b, 200) << "the wall shows its PNG";
  EXPECT_LT(corner.r + corner.g, 40);
}
