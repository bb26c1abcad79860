// The four plug-in libraries registered by mcregsvr into a temporary registry serve every class of
// their tables to another process, and export what each is meant to.
#include <Avchd/CTsMuxer.h>
#include <Avi/CAC3Encoder.h>
#include <Avi/CMp3Encoder.h>
#include <Avi/CXvidVideoEncoder.h>
#include <Flv/CFlvMuxer.h>
#include <Mkv/CMKVMuxer.h>
#include <Vc1/CMCVC1Encoder.h>
#include <Vc1/CMCWMV9Encoder.h>

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Checks the registered plug-in classes from a second process and the exported symbols of the
// libraries in this one. The first test forks and runs this same program again, limited to the
// PluginsChild test, which creates each class of kRows by its CLSID; the child's exit code carries
// the verdict back. The export test stands apart and loads each library by path.
struct ClassRow {
  const CLSID* clsid;
  const char* name;
};
const ClassRow kRows[] = {{&CLSID_FlvMuxer, "FLV writer"},  {&CLSID_MKVMuxer, "Matroska muxer"},
                          {&CLSID_TSMuxer, "TS muxer"},     {&CLSID_Mp3Encoder, "MP3 encoder"},
                          {&CLSID_AC3Encoder, "AC-3 encoder"}, {&CLSID_XvidVideoEncoder, "MPEG-4 encoder"},
                          {&CLSID_MCVC1Encoder, "VC-1 encoder"}, {&CLSID_MCWMV9Encoder, "WMV9 encoder"}};

int RunChild() {
  pid_t pid = fork();
  if (pid == 0) {
    // Set in the child alone, and kept across execl, so the parent's own run still skips
    // PluginsChild.
    setenv("MC_PLUGINS_CHILD", "1", 1);
    execl("/proc/self/exe", "child", "--gtest_filter=PluginsChild.*", static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves without running the exit handlers or flushing the
    // buffers copied from the parent, and 127 makes the parent's comparison with 0 fail.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code, so it counts as -1 and fails too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Plugins, RegisteredClassesAreCreatedInAnotherProcess) { EXPECT_EQ(RunChild(), 0); }

TEST(PluginsChild, CreatesEveryClassByClsid) {
  if (!std::getenv("MC_PLUGINS_CHILD")) GTEST_SKIP() << "runs as the second process of the registration test";
  for (const ClassRow& row : kRows) {
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
              S_OK) << row.name;
    CLSID clsid{};
    // Asking the object for its class catches a CLSID that is registered but served by another
    // row's filter.
    filter->GetClassID(&clsid);
    EXPECT_EQ(clsid, *row.clsid) << row.name;
    filter->Release();
  }
}

TEST(Plugins, ExportsOfEachLibrary) {
  struct Library {
    const char* path;
    bool pluginInfo;  // GetPluginInfo and DllMain by name
  } libraries[] = {{MC_AVI_PLUGIN, true}, {MC_FLV_PLUGIN, true}, {MC_MKV_PLUGIN, false}, {MC_AVCHD_PLUGIN, false}};
  for (const Library& library : libraries) {
    void* module = dlopen(library.path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << library.path;
    for (const char* name : {"DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow"})
      EXPECT_NE(dlsym(module, name), nullptr) << library.path << " " << name;
    // The comparison works both ways: a library marked false must not export these names.
    for (const char* name : {"GetPluginInfo", "DllMain"})
      EXPECT_EQ(dlsym(module, name) != nullptr, library.pluginInfo) << library.path << " " << name;
    EXPECT_EQ(dlsym(module, "g_Templates"), nullptr) << library.path;  // module state stays private
  }
}

}  // namespace
