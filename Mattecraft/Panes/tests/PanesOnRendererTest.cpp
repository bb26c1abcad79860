// The panes driving a running renderer through an owner that does what the main window does with their
// messages: the colour correction reaches the preview's pixels, the output size the render texture.
#include "CColorCorrectionPane.h"
#include "COutputPane.h"
#include "PaneMessages.h"
#include "PanesTestSupport.h"
#include "RenderingTestSupport.h"

#include <Rendering/RenderingThread.h>

#include <cstdlib>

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

}  // namespace
