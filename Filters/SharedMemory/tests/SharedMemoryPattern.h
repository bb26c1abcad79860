// The samples both sides of the shared-memory tests agree on.
#pragma once

#include <SharedMemory/CSharedMemory.h>

#include <vector>

constexpr LONGLONG kSampleBytes = 1000;

// Sample i: a byte pattern of varying length, times of 40 ms frames and flags in the user value.
inline ULONG SampleLength(int i) { return 100 + ULONG(i % 7) * 100; }
inline WORD SampleFlags(int i) { return WORD((i % 3 == 0 ? 1 : 0) | (i % 5 == 0 ? 2 : 0)); }

inline void FillSample(ISharedStream2* stream, int i) {
  std::vector<BYTE> data(SampleLength(i));
  for (size_t k = 0; k < data.size(); ++k) data[k] = BYTE(i * 31 + k);
  ULONG written = 0;
  stream->Write(data.data(), ULONG(data.size()), &written);
  stream->SetTimes(LONGLONG(i) * 400000, LONGLONG(i + 1) * 400000);
  stream->SetUserValue(SampleFlags(i));
}

inline bool CheckSample(ISharedStream2* stream, int i) {
  if (stream->GetLength() != LONGLONG(SampleLength(i))) return false;
  std::vector<BYTE> data(SampleLength(i));
  ULONG read = 0;
  if (FAILED(stream->Read(data.data(), ULONG(data.size()), &read)) || read != data.size()) return false;
  for (size_t k = 0; k < data.size(); ++k)
    if (data[k] != BYTE(i * 31 + k)) return false;
  LONGLONG start = 0, stop = 0;
  stream->GetTimes(&start, &stop);
  WORD flags = 0xFFFF;
  stream->GetUserValue(&flags);
  return start == LONGLONG(i) * 400000 && stop == LONGLONG(i + 1) * 400000 && flags == SampleFlags(i);
}

// The reader clears the stopped flag once it is ready to take samples.
inline bool WaitUntilStarted(CSharedMemory* memory) {
  for (int i = 0; i < 10000 && memory->IsStopped(); ++i) Sleep(1);
  return !memory->IsStopped();
}
