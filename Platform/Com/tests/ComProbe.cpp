// Helper run by the COM tests as a second process.
//   create   creates the test counter class through the registry and prints its count after two increments
#include <Com/Com.h>

#include "TestInterfaces.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command != "create") {
    std::fprintf(stderr, "usage: mc_com_probe create\n");
    return 1;
  }
  CoInitialize(nullptr);
  ITestCounter* counter = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_McTestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                reinterpret_cast<void**>(&counter));
  std::printf("0x%08X", static_cast<unsigned>(hr));
  if (SUCCEEDED(hr)) {
    LONG value = 0;
    counter->Increment(&value);
    counter->Increment(&value);
    std::printf(" %d", static_cast<int>(value));
    counter->Release();
  }
  std::printf("\n");
  CoFreeUnusedLibraries();
  CoUninitialize();
  return SUCCEEDED(hr) ? 0 : 2;
}
