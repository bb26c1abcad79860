// The panes driving a running renderer through an owner that does what the main window does with their
// messages: the colour correction and the keyed source's shadow reach the preview's pixels, the output
// size the render texture.
#include "CColorCorrectionPane.h"
#include "COutputPane.h"
#include "CShadowsPane.h"
#include "PaneMessages.h"
#include "PanesTestSupport.h"
#include "RenderingTestSupport.h"

#include <Rendering/ChromaKeyVideoStream.h>
#include <Rendering/RenderingThread.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace RenderingTest;

namespace {

struct PanesOnRendererTest : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    WriteMarkerSet(dir);
    ASSERT_TRUE(rendering.LoadScene(dir.WideFile("marker.scene").c_str()));
    ASSERT_TRUE(rendering.HasColorCompositor());
    ASSERT_TRUE(owner.Make());
    owner.answer = [this](UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
      if (msg == WM_COLOR_CORRECTION_CHANGED) {
        auto* target = reinterpret_cast<CColorCorrectionTarget*>(lParam);
        target->Holder->SetColors(&target->Colors);
      }
      if (msg == WM_OUTPUT_SIZE_CHANGED) {
        const INT* size = reinterpret_cast<const INT*>(lParam);
        rendering.SetSize(size[0], size[1]);
      }
      return 1;
    };
  }
  void TearDown() override {
    owner.DestroyWindow();
    Pump();
  }
  // The preview after the renderer drew it anew, at the marker's middle.
  Pixel Marker() {
    CRenderingThread* thread = rendering.GetRenderingThread();
    EXPECT_TRUE(thread->WaitForCycles(thread->GetCycles() + 2, 20000));
    std::vector<BYTE> preview;
    LONG width = 0, height = 0;
    EXPECT_TRUE(rendering.CopyPreviewPicture(preview, &width, &height));
    if (preview.empty()) return {-1, -1, -1};
    return PixelAt(preview, width, width * 42 / 100, height * 42 / 100);
  }
  TempDir dir;
  RecordingRendering rendering;
  RecordingOwner owner;
};

TEST_F(PanesOnRendererTest, ColourTracksChangeThePreview) {
  CColorCorrectionPane pane;
  ASSERT_TRUE(pane.Create(CColorCorrectionPane::IDD, &owner));
  pane.ShowWindow(SW_SHOW);
  pane.AddTarget(rendering.CopyColors(), L"Scene", &rendering);
  Pump();
  const Pixel plain = Marker();
  EXPECT_GT(plain.r, 200);
  EXPECT_LT(plain.g, 40);

  struct Row {
    UINT track;
    bool right;
    std::function<bool(const Pixel&)> expect;
    const char* what;
  };
  const Row rows[] = {
      {1227, false, [](const Pixel& p) { return std::abs(p.r - p.g) < 8 && std::abs(p.r - 54) < 8; },
       "saturation -100: the red marker turns into its grey"},
      {1215, true, [](const Pixel& p) { return p.r > 150 && std::abs(p.r - p.g) < 8; }, "brightness 100: a lighter grey"},
      {1221, true, [](const Pixel& p) { return p.g > p.r + 40; }, "green 100: green outweighs red"},
  };
  for (const Row& row : rows) {
    PressTrackEnd(::GetDlgItem(pane.m_hWnd, static_cast<int>(row.track)), row.right);
    const Pixel p = Marker();
    EXPECT_TRUE(row.expect(p)) << row.what << ": " << p.r << " " << p.g << " " << p.b;
  }
  const CColorsInfo held = rendering.CopyColors();
  EXPECT_EQ(100, held.Brightness);
  EXPECT_EQ(100, held.Green);
  EXPECT_EQ(-100, held.Saturation);
  SaveScreenshot(pane.m_hWnd, "color_correction_on_renderer");
  pane.DestroyWindow();
}

TEST_F(PanesOnRendererTest, ResolutionChoiceSizesTheRenderTexture) {
  COutputPane pane;
  ASSERT_TRUE(pane.Create(COutputPane::IDD, &owner));
  pane.ShowWindow(SW_SHOW);
  Pump();
  const std::pair<UINT, SIZE> rows[] = {{VK_DOWN, {1600, 900}}, {VK_END, {320, 240}}, {VK_HOME, {1920, 1080}}};
  for (const auto& row : rows) {
    PressKey(::GetDlgItem(pane.m_hWnd, 1046), row.first);
    EXPECT_EQ(row.second.cx, rendering.GetWidth());
    EXPECT_EQ(row.second.cy, rendering.GetHeight());
    EXPECT_EQ(static_cast<size_t>(row.second.cx), rendering.GetRenderTexture()->getWidth());
  }
  pane.DestroyWindow();
}


// The keyed source's picture: a red figure on pure green, 128 x 72.
constexpr int kPictureWidth = 128, kPictureHeight = 72;
constexpr int kFigureLeft = 48, kFigureRight = 80, kFigureTop = 16, kFigureBottom = 56;

class FigurePicker : public IDirect3DVideoPicker {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IDirect3DVideoPicker ? static_cast<IDirect3DVideoPicker*>(this) : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  STDMETHODIMP_(ULONG) Release() override { return --m_references; }
  STDMETHODIMP GetFormat(VIDEOINFOHEADER** format) override {
    *format = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    std::memset(*format, 0, sizeof(VIDEOINFOHEADER));
    (*format)->AvgTimePerFrame = 400000;
    (*format)->bmiHeader.biWidth = kPictureWidth;
    (*format)->bmiHeader.biHeight = kPictureHeight;
    return S_OK;
  }
  STDMETHODIMP GetFrame(IDirect3DSurface9* surface, REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, 0))) return E_FAIL;
    for (int y = 0; y < kPictureHeight; ++y)
      for (int x = 0; x < kPictureWidth; ++x) {
        BYTE* p = static_cast<BYTE*>(locked.pBits) + size_t(y) * locked.Pitch + x * 4;
        const bool figure = x >= kFigureLeft && x < kFigureRight && y >= kFigureTop && y < kFigureBottom;
        p[0] = 0, p[1] = figure ? 0 : 255, p[2] = figure ? 255 : 0, p[3] = 255;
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

// A lit studio: a grey floor and back wall under a lamp, and the keyed source's screen "Talent" standing
// on the floor, square to the camera.
void WriteStudio(const TempDir& dir) {
  dir.Write("studio.material", R"(material Lit
{
  technique
  {
    pass
    {
      ambient 0.5 0.5 0.5
      diffuse 0.8 0.8 0.8
    }
  }
}
material Talent
{
  technique
  {
    pass
    {
      lighting off
    }
  }
}
)");
  dir.Write("studio.scene", R"(<scene>
  <environment><colourAmbient r="0.5" g="0.5" b="0.5"/></environment>
  <nodes>
    <node name="CamNode"><position x="0" y="0" z="10"/><camera name="Cam"><clipping near="1" far="100"/></camera></node>
    <node name="LampNode"><position x="0" y="3" z="6"/><light name="Lamp" type="point" castShadows="false"/></node>
    <node name="FloorNode"><position x="0" y="-1.8" z="0"/>
      <plane name="Floor" material="Lit" width="40" height="40" movablePlane="false">
        <normal x="0" y="1" z="0"/><upVector x="0" y="0" z="-1"/></plane></node>
    <node name="WallNode"><position x="0" y="0" z="-2"/>
      <plane name="Wall" material="Lit" width="40" height="40" movablePlane="false">
        <normal x="0" y="0" z="1"/><upVector x="0" y="1" z="0"/></plane></node>
    <node name="Talent"><position x="0" y="0" z="0"/>
      <plane name="TalentPlane" material="Talent" width="6.4" height="3.6" movablePlane="false">
        <normal x="0" y="0" z="1"/><upVector x="0" y="1" z="0"/></plane></node>
  </nodes>
</scene>
)");
}

double Luma(const Pixel& p) { return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b; }

// Where the shadow of the figure falls on the screen's picture (texture coordinates, (0, 0) at the upper
// left), from the record: the silhouette skewed by XSkew degrees, shifted by the offsets in percent and
// squashed to YScale percent. Core: surely in the shadow; hull: possibly, counting its softening.
struct ShadowShape {
  double k, s, ox, oy;
  explicit ShadowShape(const CShadowSettings& r)
      : k(std::tan(r.XSkew * M_PI / 180)), s(std::clamp(r.YScale / 100.0, 0.01, 1.0)), ox(r.XOffset / 100.0),
        oy(r.YOffset / 100.0) {}
  // How far inside the figure the silhouette point of (u, v) lies (negative: outside), in figure units.
  double Inside(double u, double v) const {
    const double px = u - v * k - ox, py = (v - oy) / s;
    const double l = double(kFigureLeft) / kPictureWidth, r = double(kFigureRight) / kPictureWidth;
    const double t = double(kFigureTop) / kPictureHeight, b = double(kFigureBottom) / kPictureHeight;
    return std::min({px - l, r - px, (py - t) * s, (b - py) * s});
  }
  bool Core(double u, double v) const { return Inside(u, v) > 0.02; }
  bool Hull(double u, double v) const { return Inside(u, v) > -0.03; }
};

TEST_F(PanesOnRendererTest, ShadowsPaneShapesTheKeyedSourcesShadowInThePreview) {
  WriteStudio(dir);
  ASSERT_TRUE(rendering.LoadScene(dir.WideFile("studio.scene").c_str()));
  static FigurePicker picker;  // outlives the renderer's streams
  auto* stream = new CChromaKeyVideoStream(&rendering, "KeyA", "Talent");
  HRESULT taken = E_FAIL;
  rendering.Invoke([&] { taken = stream->SetPicker(&picker); });
  ASSERT_EQ(S_OK, taken);
  ASSERT_TRUE(rendering.SetMainStream(stream));
  ASSERT_TRUE(stream->IsAttached());
  stream->FillQueue();  // a previewing source keeps showing its last picture

  CShadowsPane pane;
  owner.answer = [&](UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
    if (msg == WM_SHADOW_SETTINGS_CHANGED) stream->SetShadowSettings(*reinterpret_cast<const CShadowSettings*>(lParam));
    return 1;
  };
  ASSERT_TRUE(pane.Create(CShadowsPane::IDD, &owner));
  pane.ShowWindow(SW_SHOW);
  Pump();

  LONG width = 0, height = 0;
  auto picture = [&] {
    CRenderingThread* thread = rendering.GetRenderingThread();
    EXPECT_TRUE(thread->WaitForCycles(thread->GetCycles() + 3, 20000));
    std::vector<BYTE> preview;
    EXPECT_TRUE(rendering.CopyPreviewPicture(preview, &width, &height));
    return preview;
  };
  const std::vector<BYTE> plain = picture();
  ASSERT_EQ(size_t(width) * height * 4, plain.size());

  // The screen's place in the preview, from the figure's box (the green around it is keyed away).
  LONG left = width, right = -1, top = height, bottom = -1;
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      const Pixel p = PixelAt(plain, width, x, y);
      if (p.r > 200 && p.g < 40 && p.b < 40)
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  ASSERT_GT(right - left, 20) << "the figure is shown";
  const double unitsX = (right + 1 - left) / (double(kFigureRight - kFigureLeft) / kPictureWidth);
  const double unitsY = (bottom + 1 - top) / (double(kFigureBottom - kFigureTop) / kPictureHeight);
  const double screenLeft = left - unitsX * kFigureLeft / kPictureWidth;
  const double screenTop = top - unitsY * kFigureTop / kPictureHeight;
  const Pixel beside = PixelAt(plain, width, left - 8, (top + bottom) / 2);
  ASSERT_GT(Luma(beside), 60) << "the lit studio shows through the keyed green";
  ASSERT_LT(std::abs(beside.g - beside.r), 20);

  // Compares a picture with the plain one where the record says the shadow falls: the mean darkening of
  // the core, and the pixels that darkened outside the hull (or on the figure).
  struct Change {
    double coreDarkening = 0;
    long corePixels = 0, strayPixels = 0;
  };
  auto compare = [&](const std::vector<BYTE>& shown, const CShadowSettings& record) {
    const ShadowShape shape(record);
    Change change;
    for (LONG y = 0; y < height; ++y)
      for (LONG x = 0; x < width; ++x) {
        const double u = (x + 0.5 - screenLeft) / unitsX, v = (y + 0.5 - screenTop) / unitsY;
        const bool onScreen = u > 0 && u < 1 && v > 0 && v < 1;
        // The screen's edges found from the figure may be a pixel or two off.
        const double mu = 2 / unitsX, mv = 2 / unitsY;
        const bool nearScreen = u > -mu && u < 1 + mu && v > -mv && v < 1 + mv;
        const bool onFigure = x >= left && x <= right && y >= top && y <= bottom;
        const double darkening = Luma(PixelAt(plain, width, x, y)) - Luma(PixelAt(shown, width, x, y));
        if (onScreen && !onFigure && shape.Core(u, v)) {
          change.coreDarkening += darkening;
          ++change.corePixels;
        } else if (darkening > 6 && !(nearScreen && !onFigure && shape.Hull(u, v))) {
          ++change.strayPixels;
        }
      }
    if (change.corePixels) change.coreDarkening /= change.corePixels;
    return change;
  };

  // "Shadow 1" with the start values: the shadow darkens the studio where it falls, and only there.
  Click(::GetDlgItem(pane.m_hWnd, 1208));
  const CShadowSettings first = pane.GetShadowSettings();
  ASSERT_TRUE(first.Enabled);
  const Change on = compare(picture(), first);
  EXPECT_GT(on.corePixels, 30);
  EXPECT_GT(on.coreDarkening, 20) << "a dark shadow at opacity 82";
  EXPECT_EQ(0, on.strayPixels);
  SaveScreenshot(pane.m_hWnd, "shadows_pane_on_renderer");

  // X Offset at its right end (50 percent): the shadow moves right by half the screen's width.
  PressTrackEnd(::GetDlgItem(pane.m_hWnd, 1092), true);
  const CShadowSettings moved = pane.GetShadowSettings();
  ASSERT_EQ(50, moved.XOffset);
  const Change away = compare(picture(), moved);
  EXPECT_GT(away.corePixels, 30);
  EXPECT_GT(away.coreDarkening, 20);
  EXPECT_EQ(0, away.strayPixels) << "nothing is left where the shadow was";

  // Opacity at its right end (100): the same shadow, lighter; the darkening falls with 1 - opacity / 130.
  PressTrackEnd(::GetDlgItem(pane.m_hWnd, 1210), true);
  ASSERT_EQ(100, pane.GetShadowSettings().Opacity);
  const Change light = compare(picture(), pane.GetShadowSettings());
  EXPECT_EQ(0, light.strayPixels);
  EXPECT_NEAR(light.coreDarkening / away.coreDarkening, (1 - 100 / 130.0) / (1 - 82 / 130.0), 0.15);

  // Unticked: the studio as it was.
  Click(::GetDlgItem(pane.m_hWnd, 1208));
  ASSERT_FALSE(pane.GetShadowSettings().Enabled);
  const Change off = compare(picture(), pane.GetShadowSettings());
  EXPECT_EQ(0, off.strayPixels);
  EXPECT_LT(std::abs(off.coreDarkening), 2);
  pane.DestroyWindow();
}

}  // namespace
