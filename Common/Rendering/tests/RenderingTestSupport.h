// Test support of the renderer: a temporary folder holding a small set written at test time, and a
// renderer that records its owner messages and error boxes.
#pragma once

#include <Rendering/Rendering.h>
#include <Rendering/RenderingThread.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace RenderingTest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  std::wstring WideFile(const std::string& name) const;
  void Write(const std::string& name, const std::string& text) const;

 private:
  std::string m_path;
};

// The whole file as bytes.
std::string ReadAll(const std::string& path);

// A set seen by the camera "Cam" from z = 10: a red marker plane, wider than high, left of and above
// the camera's axis, nothing elsewhere, so a flipped or mirrored picture shows.
void WriteMarkerSet(const TempDir& dir, const std::string& sceneName = "marker.scene");

struct Pixel {
  int b, g, r;
};

// A pixel of a 32-bit BGRA picture, rows top-down.
inline Pixel PixelAt(const std::vector<BYTE>& picture, LONG width, LONG x, LONG y) {
  const BYTE* p = &picture[(size_t(y) * width + x) * 4];
  return {p[0], p[1], p[2]};
}

// Expects the marker wholly in the upper-left quarter and black everywhere else.
void ExpectMarkerUpright(const std::vector<BYTE>& picture, LONG width, LONG height);

class RecordingRendering : public CRendering {
 public:
  RecordingRendering(int antiAliasing = 0) : CRendering(nullptr, nullptr, antiAliasing, nullptr) {}

  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL Post(UINT msg, WPARAM wParam, LPARAM lParam) override;
  std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> Messages();
  std::vector<std::wstring> errors;
  bool hardwareFails = false;

 protected:
  bool CheckHardware() override { return !hardwareFails && CRendering::CheckHardware(); }
  void ShowError(LPCWSTR text) override { errors.push_back(text); }

 private:
  std::mutex m_mutex;
  std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> m_messages;
};

// Tests of a renderer on the X display, with the marker set written into a temporary folder.
class RenderingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the renderer needs an X display";
    WriteMarkerSet(dir);
  }
  // Waits (bounded) until the renderer's thread has run that many more frames.
  static bool WaitForFrames(CRendering& rendering, unsigned long long frames) {
    CRenderingThread* thread = rendering.GetRenderingThread();
    return thread->WaitForCycles(thread->GetCycles() + frames, 60000);
  }
  TempDir dir;
};

}  // namespace RenderingTest
