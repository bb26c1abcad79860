// The other process of the shared-memory tests.
//   reader NAME COUNT: takes COUNT samples and checks their bytes, times and flags; prints "received N".
//   writer NAME COUNT: writes COUNT samples and ends without closing, as a crashed writer would.
#include <SharedMemory/CSharedMemory.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "SharedMemoryPattern.h"

namespace {

std::wstring Wide(const char* text) {
  std::string s(text);
  return std::wstring(s.begin(), s.end());
}

int Reader(const std::wstring& name, int count) {
  HRESULT hr = S_OK;
  CSharedMemory* memory = new CSharedMemory(nullptr, &hr);
  memory->NonDelegatingAddRef();
  if (FAILED(memory->OpenExisting(name.c_str()))) {
    std::printf("cannot open\n");
    return 2;
  }
  ISharedStream2* stream = nullptr;
  memory->GetReadStream(&stream, SHARED_STREAM_NO_WAIT);  // starts the reader's time line
  memory->ClearStopped();                                  // tells the writer to begin
  int received = 0;
  for (int i = 0; i < count; ++i) {
    hr = memory->GetReadStream(&stream, SHARED_STREAM_WAIT);
    if (FAILED(hr)) {
      std::printf("read %d failed %08x\n", i, unsigned(hr));
      break;
    }
    if (!CheckSample(stream, i)) {
      std::printf("sample %d differs\n", i);
      stream->Release();
      break;
    }
    stream->Release();
    ++received;
  }
  std::printf("received %d\n", received);
  memory->Close();
  memory->NonDelegatingRelease();
  return received == count ? 0 : 1;
}

int Writer(const std::wstring& name, int count) {
  HRESULT hr = S_OK;
  CSharedMemory* memory = new CSharedMemory(nullptr, &hr);
  memory->NonDelegatingAddRef();
  if (FAILED(memory->Open(name.c_str(), kSampleBytes, 4, SHARED_MEMORY_CREATE))) return 2;
  if (!WaitUntilStarted(memory)) return 3;
  for (int i = 0; i < count; ++i) {
    ISharedStream2* stream = nullptr;
    if (FAILED(memory->GetWriteStream(&stream, SHARED_STREAM_WAIT))) return 4;
    FillSample(stream, i);
    stream->Release();
  }
  std::fflush(stdout);
  _exit(0);  // no Close: the readers must notice on their own
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 64;
  const std::string role = argv[1];
  const std::wstring name = Wide(argv[2]);
  const int count = std::atoi(argv[3]);
  if (role == "reader") return Reader(name, count);
  if (role == "writer") return Writer(name, count);
  return 64;
}
