/*
 * The tests drive CSharedMemory from both ends: as a writer whose reader is another process, as
 * the reader of a writer that exits without closing, and with writer and reader side by side in
 * one process. The other process is the peer program, started through a pipe that brings back its
 * output and exit code. Both sides fill and check samples with the same pattern functions. The
 * stopped flag is the start signal: the writing side waits until the reader has cleared it.
 */
#include <gtest/gtest.h>

#include <DirectShow/BaseClasses/CMediaType.h>
#include <SharedMemory/CSharedMemory.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "SharedMemoryPattern.h"

namespace {

// The process id keeps test runs at the same time apart, and the tag keeps the tests of one run
// apart: "Carry" in process 1234 gives McTestCarry1234.
std::wstring UniqueName(const char* what) {
  std::string name = std::string("McTest") + what + std::to_string(getpid());
  return std::wstring(name.begin(), name.end());
}

// Cuts each character to one byte, which is enough for the ASCII names UniqueName builds.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Holds one reference for the length of a test, so the object is released even when an ASSERT
// leaves the test early.
struct Provider {
  Provider() {
    HRESULT hr = S_OK;
    memory = new CSharedMemory(nullptr, &hr);
    memory->NonDelegatingAddRef();
  }
  ~Provider() { memory->NonDelegatingRelease(); }
  CSharedMemory* memory;
};

// Runs the peer program; its output and exit code come back from Finish.
struct Peer {
  // The command goes through the shell unquoted, so the name must not contain spaces. The peer
  // runs alongside the test as soon as popen returns.
  Peer(const char* role, const std::wstring& name, int count) {
    const std::string command = std::string(MC_SHARED_MEMORY_PEER) + " " + role + " " + Narrow(name) + " " +
                                std::to_string(count);
    pipe = popen(command.c_str(), "r");
  }
  // Reads to the end of the output first, because pclose then waits for the peer to exit. Clearing
  // the pipe keeps the destructor from closing it twice. The result is -1 if the peer did not
  // start or was ended by a signal.
  int Finish(std::string* output) {
    char buffer[256];
    while (pipe && fgets(buffer, sizeof(buffer), pipe)) *output += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    pipe = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Peer() {
    if (pipe) pclose(pipe);
  }
  FILE* pipe = nullptr;
};

TEST(SharedMemory, CarriesSamplesToAnotherProcess) {
  const std::wstring name = UniqueName("Carry");
  Provider writer;
  ASSERT_EQ(writer.memory->Open(name.c_str(), kSampleBytes, 4, SHARED_MEMORY_CREATE), S_OK);
  ASSERT_TRUE(writer.memory->IsWriter());
  Peer reader("reader", name, 1000);
  ASSERT_TRUE(WaitUntilStarted(writer.memory));
  EXPECT_EQ(writer.memory->GetClientCount(), 1u);
  // A thousand samples pass through 4 slots, so each slot is reused many times and the write has
  // to wait whenever the reader falls behind.
  for (int i = 0; i < 1000; ++i) {
    ISharedStream2* stream = nullptr;
    ASSERT_EQ(writer.memory->GetWriteStream(&stream, SHARED_STREAM_WAIT), S_OK) << "sample " << i;
    FillSample(stream, i);
    stream->Release();
  }
  std::string output;
  EXPECT_EQ(reader.Finish(&output), 0) << output;
  EXPECT_NE(output.find("received 1000"), std::string::npos) << output;
  // Finish has waited for the peer to exit, and the peer closes its mapping before that, so the
  // count must be back at zero.
  EXPECT_EQ(writer.memory->GetClientCount(), 0u);
  EXPECT_EQ(writer.memory->Close(), S_OK);
}

TEST(SharedMemory, ReaderDetectsAWriterThatDied) {
  const std::wstring name = UniqueName("Died");
  Peer writer("writer", name, 2);
  Provider reader;
  HRESULT hr = E_FAIL;
  // The peer creates the mapping in its own time, so opening is retried for about ten seconds.
  for (int i = 0; i < 10000 && FAILED(hr); ++i) {
    hr = reader.memory->OpenExisting(name.c_str());
    if (FAILED(hr)) Sleep(1);
  }
  ASSERT_EQ(hr, S_OK);
  ISharedStream2* stream = nullptr;
  // Nothing can be ready yet, since the writer holds back until ClearStopped below. Swapping the
  // two calls would make this result depend on timing.
  EXPECT_EQ(reader.memory->GetReadStream(&stream, SHARED_STREAM_NO_WAIT), E_PENDING);
  reader.memory->ClearStopped();
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(reader.memory->GetReadStream(&stream, SHARED_STREAM_WAIT), S_OK);
    EXPECT_TRUE(CheckSample(stream, i));
    stream->Release();
  }
  // The writer ends without closing; a waiting read gives up instead of waiting for ever.
  EXPECT_EQ(reader.memory->GetReadStream(&stream, SHARED_STREAM_WAIT), HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE));
  EXPECT_FALSE(reader.memory->IsWriterPresent());
  EXPECT_TRUE(reader.memory->IsStopped());
  std::string output;
  // Exit code 0 shows that the writer got through both samples, as its failures return 2, 3 or 4.
  EXPECT_EQ(writer.Finish(&output), 0) << output;
}

TEST(SharedMemory, LayoutAndSlotCycle) {
  const std::wstring name = UniqueName("Cap");
  Provider writer;
  ASSERT_EQ(writer.memory->Open(name.c_str(), 1000000, 4, SHARED_MEMORY_CREATE), S_OK);
  EXPECT_EQ(CSharedMemory::SlotOffset(1000000, 0, 0), 40);
  // The expected value is 40 + 3 * (1000000 + 40) = 3000160.
  EXPECT_EQ(CSharedMemory::SlotOffset(1000000, 0, 3), 3000160);
  EXPECT_EQ(writer.memory->GetStreamCount(), 4u);
  EXPECT_EQ(writer.memory->GetStreamSize(), 1000000);
  EXPECT_TRUE(writer.memory->IsStopped());

  // A second creation under the same name is refused.
  Provider second;
  EXPECT_EQ(second.memory->Open(name.c_str(), 10, 1, SHARED_MEMORY_CREATE), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(second.memory->IsOpen());

  Provider reader;
  ASSERT_EQ(reader.memory->OpenExisting(name.c_str()), S_OK);
  ISharedStream2* stream = nullptr;
  EXPECT_EQ(reader.memory->GetReadStream(&stream, SHARED_STREAM_NO_WAIT), E_PENDING);
  EXPECT_EQ(reader.memory->GetReadStream(&stream, SHARED_STREAM_ANY), E_INVALIDARG);

  ASSERT_EQ(writer.memory->GetWriteStream(&stream, SHARED_STREAM_NO_WAIT), S_OK);
  std::vector<BYTE> bytes(500, 7);
  ULONG written = 0;
  EXPECT_EQ(stream->Write(bytes.data(), 500, &written), S_OK);
  // Releasing the write stream is what hands the slot to the reader.
  stream->Release();
  EXPECT_TRUE(writer.memory->HasReadyStream());

  ASSERT_EQ(reader.memory->GetReadStream(&stream, SHARED_STREAM_NO_WAIT), S_OK);
  EXPECT_EQ(stream->GetLength(), 500);
  // Writes stop at the end of the slot.
  LARGE_INTEGER at;
  // Only 4 bytes are left from here, so a write of 10 succeeds with 4 written, and the next one,
  // at the very end, fails.
  at.QuadPart = 1000000 - 4;
  stream->Seek(at, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(stream->Write(bytes.data(), 10, &written), S_OK);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(stream->Write(bytes.data(), 10, &written), E_FAIL);
  stream->Release();
  EXPECT_FALSE(writer.memory->HasReadyStream());
  EXPECT_TRUE(writer.memory->HasEmptyStream());

  WORD major = 0, minor = 0;
  EXPECT_EQ(writer.memory->GetVersion(&major, &minor), S_OK);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 2);
  EXPECT_EQ(reader.memory->SetSeveralReaders(TRUE), E_ACCESSDENIED);
}

TEST(SharedMemory, MediaTypeTravelsWithTheMapping) {
  const std::wstring name = UniqueName("Type");
  Provider writer;
  CMediaType type;
  type.SetType(&MEDIATYPE_Video);
  type.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER vih{};
  vih.bmiHeader.biWidth = 320;
  type.SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof(vih));
  // The type has to be set before Open; the same call afterwards is refused.
  ASSERT_EQ(writer.memory->SetMediaType(&type), S_OK);
  ASSERT_EQ(writer.memory->Open(name.c_str(), 64, 2, SHARED_MEMORY_CREATE), S_OK);
  EXPECT_EQ(writer.memory->SetMediaType(nullptr), VFW_E_ALREADY_CONNECTED);
  Provider reader;
  ASSERT_EQ(reader.memory->OpenExisting(name.c_str()), S_OK);
  AM_MEDIA_TYPE* got = nullptr;
  ASSERT_EQ(reader.memory->GetMediaType(&got), S_OK);
  EXPECT_EQ(got->majortype, MEDIATYPE_Video);
  ASSERT_EQ(got->cbFormat, sizeof(VIDEOINFOHEADER));
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(got->pbFormat)->bmiHeader.biWidth, 320);
  // The type handed out belongs to the caller, format block included.
  DeleteMediaType(got);
}

}  // namespace
