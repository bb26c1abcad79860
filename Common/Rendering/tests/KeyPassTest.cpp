// Each key and colouring shader rendered on the GL render system against its CPU model, for a table of
// constants; and a shader that does not compile fails its material loudly.
#include "KeyPassReference.h"
#include "KeyingGlFixture.h"

#include <Rendering/ColorsInfo.h>
#include <Rendering/KeyShaders.h>
#include <Rendering/ShadowSettings.h>
#include <Rendering/Transparency.h>

#include <OgreCamera.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRectangle2D.h>
#include <OgreRenderTexture.h>
#include <OgreSceneManager.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace KeyingTest {
namespace {

// Inputs and target share this size, so each output pixel centre falls on a texel centre and an
// unshifted sample needs no blending.
constexpr int kSize = 128;

// Green screen with a red square, a skin-like strip, a blue patch and a strip whose green excess
// grows from left to right.
Image ScreenPicture() {
  Image image(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      Vec4 c{0, 1, 0, 1};
      if (x >= 40 && x < 88 && y >= 40 && y < 88) c = {1, 0, 0, 1};
      if (y < 16) c = {180 / 255.f, 140 / 255.f, 120 / 255.f, 1};
      if (y >= 20 && y < 32 && x < 64) c = {0, 0, 1, 1};
      // The green excess runs from 0 at x = 0 through 60 at x = 40 to 175 from x = 117 on, so a
      // threshold in that range cuts the strip at some column.
      if (y >= 100) c = {80 / 255.f, std::min(255, 80 + x * 3 / 2) / 255.f, 80 / 255.f, 1};
      image.At(x, y) = c;
    }
  return image;
}

// A white silhouette, opaque in a tall rectangle, transparent elsewhere.
Image Silhouette() {
  Image image(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      image.At(x, y) = (x >= 50 && x < 80 && y >= 30 && y < 100) ? Vec4{1, 1, 1, 1} : Vec4{1, 1, 1, 0};
  return image;
}

// A keyed picture with alpha bands (1, 0.5, 0.02, 0) from top to bottom.
Image KeyedPicture() {
  Image image(kSize, kSize);
  // 5/255 lies just beyond the 4/255 margin that Check demands, so comparing this band with 0
  // still counts. The index y * 4 / kSize gives each band 32 rows.
  const float alphas[4] = {1, 0.5f, 5 / 255.f, 0};
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) image.At(x, y) = {0.8f, 0.4f, 0.2f, alphas[y * 4 / kSize]};
  return image;
}

// A shadow: black with alpha 0.8 in the right half, white and transparent in the left.
Image ShadowPicture() {
  Image image(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) image.At(x, y) = x >= 64 ? Vec4{0, 0, 0, 0.8f} : Vec4{1, 1, 1, 0};
  return image;
}

// One shader run: inputs go to the texture units in order, constants are keyed by the shader's own
// names, and model returns the expected colour at a texture coordinate. The name also labels the
// material and the input textures.
struct PassCase {
  std::string name;
  int resource;
  std::string defines;
  std::vector<Image> inputs;
  std::map<std::string, float> constants;
  std::function<Vec4(Uv)> model;
};

// The tests share one GL context, target and quad, built once for the suite, and do their GL work
// inside gl->Run. The shader cases go through Check, which builds the material, draws it into the
// target and compares the pixels read back with the model.
class KeyPassTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gl = new GlFixture;
    std::string why;
    if (!gl->Start(&why)) {
      // A reason stored here makes SetUp skip every test; target and quad then stay unset.
      skip = why;
      return;
    }
    gl->Run([] {
      target = Ogre::TextureManager::getSingleton().createManual(
          "PassTarget", Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, Ogre::TEX_TYPE_2D, kSize, kSize,
          0, Ogre::PF_A8R8G8B8, Ogre::TU_RENDERTARGET);
      Ogre::Camera* camera = gl->Scene()->createCamera("PassCamera");
      gl->Scene()->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
      Ogre::Viewport* viewport = target->getBuffer()->getRenderTarget()->addViewport(camera);
      viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 0));
      viewport->setOverlaysEnabled(false);
      // The target is drawn only when Check calls update, after the quad has its material.
      target->getBuffer()->getRenderTarget()->setAutoUpdated(false);
      // The flag asks for texture coordinates, which the passes sample with. The corners span the
      // whole viewport.
      quad = new Ogre::Rectangle2D(true);
      quad->setCorners(-1, 1, 1, -1);
      // An infinite box keeps the quad from being culled, whatever the camera looks at.
      quad->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
      gl->Scene()->getRootSceneNode()->attachObject(quad);
    });
  }
  static void TearDownTestSuite() {
    if (gl && skip.empty())
      gl->Run([] {
        // Quad and target depend on the renderer, so they go before the fixture is deleted; after
        // a failed start they were never made.
        delete quad;
        target.reset();
      });
    delete gl;
    gl = nullptr;
  }
  void SetUp() override {
    if (!skip.empty()) GTEST_SKIP() << skip;
  }

  // Renders the pass over its inputs and compares every pixel whose outcome does not hang on rounding.
  void Check(const PassCase& c) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    // The return inside the lambda leaves only the lambda, so this flag carries a failed build out
    // to the assertion.
    bool built = false;
    gl->Run([&] {
      Ogre::MaterialPtr material =
          KeyShaders::CreatePassMaterial("Pass_" + c.name, c.resource, int(c.inputs.size()), c.defines);
      if (!material) return;
      built = true;
      Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
      std::vector<Ogre::TexturePtr> textures;
      for (size_t i = 0; i < c.inputs.size(); ++i) {
        const std::string name = "Pass_" + c.name + "_in" + std::to_string(i);
        textures.push_back(GlFixture::Upload(name, kSize, kSize, c.inputs[i].Bgra()));
        pass->getTextureUnitState(i)->setTextureName(name);
      }
      for (const auto& constant : c.constants) KeyShaders::SetConstant(material.get(), constant.first.c_str(), constant.second);
      quad->setMaterial(material);
      target->getBuffer()->getRenderTarget()->update();
      out = GlFixture::ReadBack(target.get());
      // The quad is shared and outlives the case, so it must let go of the material before that is
      // removed.
      quad->setMaterial(Ogre::MaterialManager::getSingleton().getDefaultMaterial());
      KeyShaders::RemovePassMaterial("Pass_" + c.name);
      for (auto& texture : textures) Ogre::TextureManager::getSingleton().remove(texture);
    });
    ASSERT_TRUE(built);
    int compared = 0, wrong = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // Margin keeps its lowest value across calls; without this reset one close pixel would
        // exclude all that follow.
        Margin() = 1.0f;
        Vec4 expected = c.model({(x + 0.5f) / kSize, (y + 0.5f) / kSize});
        // A decision within four 8-bit steps could fall the other way on the GPU: an excess of
        // 60/255 against a threshold of 62/255 is left out.
        if (Margin() < 4 / 255.f) continue;
        ++compared;
        const uint8_t* p = &out[(size_t(y) * kSize + x) * 4];
        // A one-pixel image puts the expected colour through the same clamping and rounding as an
        // 8-bit target: 1.3 becomes 255 and -0.1 becomes 0.
        const Image one = [&] {
          Image i(1, 1);
          i.At(0, 0) = expected;
          return i;
        }();
        const std::vector<uint8_t> e = one.Bgra();
        bool same = true;
        for (int k = 0; k < 4; ++k) same = same && std::abs(int(p[k]) - int(e[k])) <= 3;
        // Every mismatch is counted, because ++wrong runs before the comparison, but only the
        // first five are printed.
        if (!same && ++wrong <= 5)
          ADD_FAILURE() << "pixel (" << x << "," << y << ") BGRA " << int(p[0]) << "," << int(p[1]) << ","
                        << int(p[2]) << "," << int(p[3]) << " expected " << int(e[0]) << "," << int(e[1]) << ","
                        << int(e[2]) << "," << int(e[3]);
      }
    EXPECT_EQ(0, wrong);
    // More than 8192 of the 16384 pixels must have been compared, so a case cannot pass by
    // skipping nearly all of them.
    EXPECT_GT(compared, kSize * kSize / 2) << "too few pixels clear of a boundary to judge the pass";
  }

  static GlFixture* gl;
  static std::string skip;
  static Ogre::TexturePtr target;
  static Ogre::Rectangle2D* quad;
};

GlFixture* KeyPassTest::gl = nullptr;
std::string KeyPassTest::skip;
Ogre::TexturePtr KeyPassTest::target;
Ogre::Rectangle2D* KeyPassTest::quad = nullptr;

TEST_F(KeyPassTest, ThresholdFollowsItsConstants) {
  // Rounded to 8 bits first, so the model samples the same values as the uploaded texture.
  const Image picture = ScreenPicture().Quantised();
  struct Settings {
    int level, curve, softness, shrink, mode;
  } table[] = {{10, 0, 0, 0, 0}, {100, 51, 25, 255, 0}, {10, 0, 0, 128, 1}, {255, 200, 0, 0, 0}};
  for (const Settings& s : table) {
    CTransparency key;
    key.ThresholdLevel = s.level;
    key.ColorCurve = s.curve;
    key.Softness = s.softness;
    key.ShrinkMatte = s.shrink;
    key.ColorMode = s.mode;
    // Shader and model receive the same converted constants, so this compares the pass itself and
    // does not check the conversion from settings.
    const float curve = key.ColorCurveConstant(), softness = key.SoftnessConstant(),
                threshold = key.ThresholdConstant(), shrink = key.ShrinkConstant(), blue = key.BlueConstant();
    Check({"Threshold" + std::to_string(s.level) + "_" + std::to_string(s.shrink) + "_" + std::to_string(s.mode),
           KeyShaders::Threshold, "", {picture},
           {{"fColorCurve", curve}, {"fSoftness", softness}, {"_threshold", threshold}, {"_shrink", shrink}, {"bBlue", blue}},
           [&](Uv p) { return ThresholdPixel(picture, p, curve, softness, threshold, shrink, blue); }});
  }
}

TEST_F(KeyPassTest, ChromaSoftensOnlyTheBorder) {
  const Image picture = ScreenPicture().Quantised();
  for (int mode : {0, 1})
    for (int soften : {0, 255}) {
      CTransparency key;
      key.ColorMode = mode;
      key.SoftenMatte = soften;
      key.Softness = 20;
      Image threshold(kSize, kSize);
      // The threshold image comes from the CPU model, so an error in the threshold shader cannot
      // spill into this test. It uses no curve and no shrink and is evaluated at pixel centres.
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
          threshold.At(x, y) = ThresholdPixel(picture, {(x + 0.5f) / kSize, (y + 0.5f) / kSize}, 0,
                                              key.SoftnessConstant(), key.ThresholdConstant(), 0, key.BlueConstant());
      // Softness can push channels below 0; this clamps them as the upload does, so model and
      // shader start from equal inputs.
      threshold = threshold.Quantised();
      const float blue = key.BlueConstant(), soft = key.SoftenConstant();
      Check({"Chroma" + std::to_string(mode) + "_" + std::to_string(soften), KeyShaders::ChromaKey, "",
             {picture, threshold}, {{"_soften", soft}, {"bBlue", blue}},
             [&](Uv p) { return ChromaPixel(picture, threshold, p, soft, blue); }});
    }
}

TEST_F(KeyPassTest, ColoringMatchesItsFormula) {
  const Image picture = ScreenPicture().Quantised();
  // Brightness and saturation make up the case name, so each row needs its own pair.
  struct Values {
    int brightness, red, green, blue, saturation;
  } table[] = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, -100}, {200, 0, 0, 0, 0}, {-40, 50, -30, 10, 60}};
  for (const Values& v : table) {
    CColorsInfo colors;
    colors.Brightness = v.brightness;
    colors.Red = v.red;
    colors.Green = v.green;
    colors.Blue = v.blue;
    colors.Saturation = v.saturation;
    const struct {
      float brightness, red, green, blue, saturation;
    } k = {colors.BrightnessConstant(), colors.RedConstant(), colors.GreenConstant(), colors.BlueConstant(),
           colors.SaturationConstant()};
    Check({"Coloring" + std::to_string(v.brightness) + "_" + std::to_string(v.saturation), KeyShaders::Coloring, "",
           {picture},
           {{"_brightness", k.brightness}, {"_red", k.red}, {"_green", k.green}, {"_blue", k.blue}, {"_saturation", k.saturation}},
           [&](Uv p) { return ColoringPixel(picture, p, k.brightness, k.red, k.green, k.blue, k.saturation); }});
  }
}

TEST_F(KeyPassTest, SaturationAndBrightnessExtremes) {
  // Grey is the luminance; brightness 200 saturates every channel.
  const Image picture = ScreenPicture().Quantised();
  // Checks the model itself, with no rendering. The centre lies in the red square, so only the red
  // weight counts: 1 * 0.2125, the same in each channel at saturation 0.
  const Vec4 red = ColoringPixel(picture, {0.5f, 0.5f}, 0, 1, 1, 1, 0);
  EXPECT_NEAR(0.2125f, red.r, 1e-6);
  EXPECT_NEAR(0.2125f, red.g, 1e-6);
  EXPECT_NEAR(0.2125f, red.b, 1e-6);
  const Vec4 bright = ColoringPixel(picture, {0.5f, 0.5f}, 1, 1, 1, 1, 1);
  EXPECT_GE(bright.g, 1.0f);
  EXPECT_GE(bright.b, 1.0f);
}

TEST_F(KeyPassTest, ShadowPlacesTheSilhouette) {
  const Image silhouette = Silhouette();
  struct Shape {
    int skew, yScale, xOffset, yOffset, raise;
    ShadowAspect aspect;
    const char* defines;
  } table[] = {
      {-25, 14, 5, 8, 31, ShadowAspect::Upright, "DOUBLE_BLUR=1"},
      {0, 100, 0, 0, 0, ShadowAspect::Upright, "DOUBLE_BLUR=1"},
      {20, 60, 10, -5, 50, ShadowAspect::Clockwise90, "DOUBLE_BLUR=1"},
      {20, 0, 10, -5, 100, ShadowAspect::CounterClockwise90, "DOUBLE_BLUR=1"},
      {0, 100, 0, 0, 100, ShadowAspect::Upright, ""},
  };
  int index = 0;
  for (const Shape& s : table) {
    CShadowSettings settings;
    settings.XSkew = s.skew;
    settings.YScale = s.yScale;
    settings.XOffset = s.xOffset;
    settings.YOffset = s.yOffset;
    settings.Raise = s.raise;
    const ShadowPassConstants k = settings.ShadowConstants(s.aspect);
    // The model's sampling step must follow the define: 0.03 with DOUBLE_BLUR and 0.015 without,
    // which is 3.84 against 1.92 texels per unit of raise at 128 texels.
    const float h = *s.defines ? 0.03f : 0.015f;
    Check({"Shadow" + std::to_string(index++), KeyShaders::Shadow, s.defines, {silhouette},
           {{"_skewX", k.skewX}, {"_skewY", k.skewY}, {"_scaleX", k.scaleX}, {"_scaleY", k.scaleY},
            {"_offsetX", k.offsetX}, {"_offsetY", k.offsetY}, {"_raise", k.raise}},
           [&](Uv p) {
             return ShadowPixel(silhouette, p, k.skewX, k.skewY, k.scaleX, k.scaleY, k.offsetX, k.offsetY, k.raise, h);
           }});
  }
}

TEST_F(KeyPassTest, BlurSpreadsTheShadowAlpha) {
  Image shadow(kSize, kSize);
  const Image silhouette = Silhouette();
  // Shaped like the output of the shadow pass: black where covered, white and clear elsewhere. 0.6
  // is 153/255, so rounding keeps it.
  for (size_t i = 0; i < shadow.pixels.size(); ++i)
    shadow.pixels[i] = silhouette.pixels[i].a > 0 ? Vec4{0, 0, 0, 0.6f} : Vec4{1, 1, 1, 0};
  shadow = shadow.Quantised();
  for (int raise : {0, 31, 100}) {
    CShadowSettings settings;
    settings.Raise = raise;
    const float blur = settings.BlurConstant();
    Check({"Blur" + std::to_string(raise), KeyShaders::Blur, "", {shadow}, {{"_blur", blur}},
           [&](Uv p) { return BlurPixel(shadow, p, blur); }});
  }
}

TEST_F(KeyPassTest, PostProcessingLaysTheShadowAndRejectsWeakAlpha) {
  const Image picture = KeyedPicture().Quantised();
  const Image shadow = ShadowPicture().Quantised();
  // The rows lay the shadow, switch it off, and then combine other opacities with other
  // Transparency values. The four alpha bands cross the two shadow halves, so each row meets eight
  // combinations.
  struct Settings {
    int enabled, opacity, transparency;
  } table[] = {{1, 82, 0}, {0, 82, 0}, {1, 0, 255}, {1, 130, 100}};
  for (const Settings& s : table) {
    CShadowSettings settings;
    settings.Enabled = s.enabled;
    settings.Opacity = s.opacity;
    CTransparency key;
    key.Transparency = s.transparency;
    const float enabled = settings.EnabledConstant(), opacity = settings.OpacityConstant(),
                reject = key.RejectConstant();
    Check({"Post" + std::to_string(s.enabled) + "_" + std::to_string(s.opacity) + "_" + std::to_string(s.transparency),
           KeyShaders::PostProcessing, "", {picture, shadow},
           {{"_enabled", enabled}, {"_opacity", opacity}, {"_reject", reject}},
           [&](Uv p) { return PostProcessPixel(picture, shadow, p, enabled, opacity, reject); }});
  }
}

TEST_F(KeyPassTest, ConstantsTheCompilerRemovedAreIgnored) {
  gl->Run([] {
    // A compiler may drop a uniform that has no effect on the result, so setting a name the
    // program lacks must be harmless.
    Ogre::MaterialPtr material = KeyShaders::CreatePassMaterial("Pass_Missing", KeyShaders::Blur, 1);
    ASSERT_TRUE(material);
    EXPECT_NO_THROW(KeyShaders::SetConstant(material.get(), "_noSuchConstant", 1.0f));
    KeyShaders::RemovePassMaterial("Pass_Missing");
  });
}

TEST_F(KeyPassTest, ProgramThatDoesNotCompileFailsItsMaterial) {
  gl->Run([] {
    // Failure is reported by an empty pointer, which Check relies on too.
    EXPECT_FALSE(KeyShaders::CreatePassMaterial("Pass_Broken", 9001, 1));
    EXPECT_FALSE(KeyShaders::CreatePassMaterial("Pass_NoResource", 9002, 1));
    // A material left behind under this name would get in the way of the next one made with it.
    EXPECT_FALSE(Ogre::MaterialManager::getSingleton().resourceExists(
        "Pass_Broken", Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME));
    // Made again after the failure, a good program still builds under the same name.
    Ogre::MaterialPtr good = KeyShaders::CreatePassMaterial("Pass_Broken", KeyShaders::Blur, 1);
    EXPECT_TRUE(good);
    KeyShaders::RemovePassMaterial("Pass_Broken");
  });
}

}  // namespace
}  // namespace KeyingTest
