// The library registered into a temporary registry serves every class of its table to another process.
#include <Aac/CACCEncoderFilter.h>
#include <AviWriter/CBrixAVIWriter.h>
#include <ColorSpace/CBrixColorSpace.h>
#include <H264/CH264EncVideoFilter.h>
#include <Mp4/Mpeg4Mux.h>
#include <Pickers/PickerInterfaces.h>
#include <Sources/SourceInterfaces.h>
#include <StreamDelay/IStreamDelay.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "FilterTestSupport.h"

namespace {

struct ClassRow {
  const CLSID* clsid;
  const wchar_t* name;
};

// The classes of the table that exist today; a new row of the table joins here.
const ClassRow kRows[] = {
    {&CLSID_AudioPickerFilter, L"Brix Audio Picker Filter"},
    {&CLSID_BrixAudioSource, L"Brix Audio Source Dynamic"},
    {&CLSID_Direct3DVideoPicker, L"Brix Direct3D Video Picker"},
    {&CLSID_BrixD3DVideoSource, L"Brix Direct3D Video Source"},
    {&CLSID_ThumbnailsFilter, L"Brix Thumbnails Picker Filter Ex"},
    {&CLSID_ACCEncoderFilter, L"Brix AAC Encoder Filter"},
    {&CLSID_BrixColorSpace, L"Brix ColorSpace Converter"},
    {&CLSID_BrixStreamDelay, L"Brix Stream Delay"},
    {&CLSID_BrixMp4Muxer, L"Brix Mp4 Muxer"},
    {&CLSID_H264EncVideoFilter, L"Brix MFX H.264 Encoder"},
    {&CLSID_BrixImageSource, L"Brix Image Source"},
    {&CLSID_BrixAVIWriter, L"Brix AVI Writer"},
};

int RunChild() {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("MC_FILTERS_CHILD", "1", 1);
    execl("/proc/self/exe", "child", "--gtest_filter=MattefiltersChild.*", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Mattefilters, RegisteredClassesAreCreatedInAnotherProcess) { EXPECT_EQ(RunChild(), 0); }

TEST(MattefiltersChild, CreatesEveryClassByClsid) {
  if (!std::getenv("MC_FILTERS_CHILD")) GTEST_SKIP() << "runs as the second process of the registration test";
  for (const ClassRow& row : kRows) {
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&filter)),
              S_OK)
        << row.name;
    CLSID clsid{};
    filter->GetClassID(&clsid);
    EXPECT_EQ(clsid, *row.clsid) << row.name;
    filter->Release();
  }
}

TEST(Mattefilters, UnknownClassIsNotAvailable) {
  void* module = dlopen(MC_MATTEFILTERS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr);
  typedef HRESULT (*GetClassObject)(REFCLSID, REFIID, void**);
  auto entry = reinterpret_cast<GetClassObject>(dlsym(module, "DllGetClassObject"));
  ASSERT_NE(entry, nullptr);
  IClassFactory* factory = nullptr;
  // {0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}
  const CLSID unknown = {0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};
  EXPECT_EQ(entry(unknown, IID_IClassFactory, reinterpret_cast<void**>(&factory)), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(entry(CLSID_BrixImageSource, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  if (factory) factory->Release();
  dlclose(module);
}
