/*
 * Gives the renderer tests a temporary folder, a small scene to draw, a check of the drawn picture
 * and a renderer that records its messages instead of sending them. The scene and the check belong
 * together: WriteMarkerSet places the marker where ExpectMarkerUpright looks for it. Messages may
 * come from more than one thread, so Send, Post and Messages share one mutex.
 */
#include "RenderingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace RenderingTest {

TempDir::TempDir() {
  // mkdtemp replaces the six X in place, so it needs a writable buffer with the X at the very end.
  std::string pattern = (std::filesystem::temp_directory_path() / "mc-rendering-XXXXXX").string();
  m_path = mkdtemp(&pattern[0]);
}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(m_path, error);
}

std::wstring TempDir::WideFile(const std::string& name) const {
  const std::string file = File(name);
  return std::wstring(file.begin(), file.end());
}

void TempDir::Write(const std::string& name, const std::string& text) const {
  std::ofstream out(File(name), std::ios::binary);
  out << text;
}

// A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Ambient and diffuse are black and only emissive is red, so the marker shows pure red although
// the scene has no lamp.
void WriteMarkerSet(const TempDir& dir, const std::string& sceneName) {
  // One property per line: OGRE's script compiler drops the rest of a line.
  dir.Write("marker.material", R"(material MarkerRed
{
  technique
  {
    pass
    {
      ambient 0 0 0
      diffuse 0 0 0
      emissive 1 0 0
    }
  }
}
)");
  dir.Write(sceneName, R"(<scene>
  <nodes>
    <node name="CamNode"><position x="0" y="0" z="10"/><camera name="Cam"><clipping near="1" far="100"/></camera></node>
    <node name="MarkNode"><position x="-2" y="1.5" z="0"/>
      <plane name="Marker" material="MarkerRed" width="2" height="1" movablePlane="false">
        <normal x="0" y="0" z="1"/><upVector x="0" y="1" z="0"/>
      </plane>
    </node>
  </nodes>
</scene>
)");
}

void ExpectMarkerUpright(const std::vector<BYTE>& picture, LONG width, LONG height) {
  ASSERT_EQ(picture.size(), size_t(width) * height * 4);
  // The red marker lies left of and above the camera's axis: its box must be in the upper-left quarter.
  LONG left = width, right = -1, top = height, bottom = -1;
  for (LONG y = 0; y < height; ++y) {
    for (LONG x = 0; x < width; ++x) {
      const Pixel p = PixelAt(picture, width, x, y);
      if (p.r > 200 && p.g < 40 && p.b < 40) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      } else {
        EXPECT_LT(p.r + p.g + p.b, 40) << "only the marker is drawn, at " << x << "," << y;
        // Stops at the first stray pixel; a wrong 640x480 picture could otherwise report up to
        // 307200 failures.
        if (p.r + p.g + p.b >= 40) return;
      }
    }
  }
  // Has to come first: without a marker, right and bottom are still -1 and would pass the next two
  // checks.
  ASSERT_GE(right, 0) << "no marker in the picture";
  EXPECT_LT(right, width / 2) << "marker left of the middle";
  EXPECT_LT(bottom, height / 2) << "marker above the middle";
  EXPECT_GT(right - left, bottom - top) << "marker wider than high";
}

LRESULT RecordingRendering::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_messages.push_back({msg, {wParam, lParam}});
  return 0;
}

BOOL RecordingRendering::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_messages.push_back({msg, {wParam, lParam}});
  return TRUE;
}

// Returns a copy, so the caller can walk it while the renderer goes on recording.
std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> RecordingRendering::Messages() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_messages;
}

}  // namespace RenderingTest
