// Every test program of the layer runs with COM initialised, the layer's classes registered and a
// registry of its own in a temporary folder.
#include <DirectShow/FilterGraph.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class DShowEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A child process started by a test shares its parent's registry folder.
    if (const char* dir = std::getenv("MC_REGISTRY_DIR"); dir && std::getenv("MC_DSHOW_CHILD")) {
      m_owned = false;
    } else {
      char pattern[] = "/tmp/mc_dshow_registry_XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      m_dir = pattern;
      setenv("MC_REGISTRY_DIR", m_dir.c_str(), 1);
      m_owned = true;
    }
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // A child that checks the registered server creates the classes through the registry only.
    if (!std::getenv("MC_DSHOW_NO_STREAMING_CLASSES")) ASSERT_TRUE(SUCCEEDED(McRegisterStreamingClasses()));
  }
  void TearDown() override {
    CoUninitialize();
    if (m_owned) {
      std::error_code ec;
      std::filesystem::remove_all(m_dir, ec);
    }
  }

 private:
  std::string m_dir;
  bool m_owned = false;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DShowEnvironment);

}  // namespace
