// Every test program runs with a registry of its own in a temporary folder, into which the system
// filters and the filter library are registered with mcregsvr, as an installation would.
#include <DirectShow/FilterGraph.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"

// Defined here so that other test programs that share this environment need nothing else.
namespace captest {

int RunRegsvr(const char* library) {
  pid_t pid = fork();
  if (pid == 0) {
    execl(MC_REGSVR, "mcregsvr", "/s", library, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace captest

namespace {

using captest::RunRegsvr;

class CapturingEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/mc_capturing_registry_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    setenv("MC_REGISTRY_DIR", m_dir.c_str(), 1);
    ASSERT_EQ(RunRegsvr(MC_SYSFILTERS_LIBRARY), 0) << MC_SYSFILTERS_LIBRARY;
    ASSERT_EQ(RunRegsvr(MC_MATTEFILTERS_LIBRARY), 0) << MC_MATTEFILTERS_LIBRARY;
#ifdef MC_EXTRA_COM_LIBRARIES
    // Further servers a test program needs, separated by commas.
    std::string libraries = MC_EXTRA_COM_LIBRARIES;
    for (size_t start = 0; start <= libraries.size();) {
      size_t end = libraries.find(',', start);
      if (end == std::string::npos) end = libraries.size();
      const std::string library = libraries.substr(start, end - start);
      if (!library.empty()) ASSERT_EQ(RunRegsvr(library.c_str()), 0) << library;
      start = end + 1;
    }
#endif
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_TRUE(SUCCEEDED(McRegisterStreamingClasses()));
  }
  void TearDown() override {
    CoUninitialize();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

 private:
  std::string m_dir;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new CapturingEnvironment);

}  // namespace
