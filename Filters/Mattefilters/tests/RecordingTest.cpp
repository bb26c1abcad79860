// The live sources fed by test providers into the thumbnails picker and into AVI Mux with the File Writer.
#include <DirectShow/BaseClasses/CUnknown.h>
#include <Pickers/PickerInterfaces.h>
#include <Sources/SourceInterfaces.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "FilterTestSupport.h"

using namespace mftest;

namespace {

// The sizes depend on each other: eight bars of 40 pixels fill the 320 pixel width exactly, and
// eight bits can number 256 frames, so the 50 used here fit.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 50;
constexpr int kMarker = 40;  // red square at the top left
constexpr int kBitWidth = 40;
// The bars cover rows 100 to 139, clear of the marker in rows 0 to 39.
constexpr int kBitTop = 100;

// Draws the frame number as eight white or black bars under a red marker at the top left;
// S_FALSE after the last frame.
class TestFiller : public CUnknown, public IDirect3DSurfaceFiller {
 public:
  explicit TestFiller(int frames) : CUnknown(L"Test filler", nullptr), m_frames(frames) {
    // A manual-reset event stays signalled once set, so the test may start waiting after the last
    // frame has already been asked for.
    m_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~TestFiller() override { CloseHandle(m_done); }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IDirect3DSurfaceFiller) return GetInterface(static_cast<IDirect3DSurfaceFiller*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP FillSurface(IDirect3DSurface9* surface) override {
    if (!surface) return E_POINTER;
    // The frame counter stops at m_frames, so further calls give the same answer and merely set
    // the event again. The event therefore means that a request came after the last frame was
    // drawn, not just that the last frame was handed out.
    if (m_next >= m_frames) {
      SetEvent(m_done);
      return S_FALSE;
    }
    D3DLOCKED_RECT rect;
    HRESULT hr = surface->LockRect(&rect, nullptr, 0);
    if (FAILED(hr)) return hr;
    for (int y = 0; y < kHeight; ++y) {
      // Pitch is in bytes, so the row address is worked out on a BYTE pointer before it is treated
      // as 32-bit pixels.
      auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(rect.pBits) + y * rect.Pitch);
      for (int x = 0; x < kWidth; ++x) {
        DWORD colour = 0xFF000000;
        if (x < kMarker && y < kMarker) colour = 0xFFFF0000;
        // Bar n shows bit n of the frame number, with the lowest bit at the left. Frame 5 is
        // binary 101, so x 0 to 39 and 80 to 119 are white and the other bars stay black.
        // FrameNumberOf reads the same layout back, so both must change together.
        if (y >= kBitTop && y < kBitTop + kMarker && x / kBitWidth < 8 && ((m_next >> (x / kBitWidth)) & 1)) {
          colour = 0xFFFFFFFF;
        }
        row[x] = colour;
      }
    }
    surface->UnlockRect();
    // Counts only frames that were really drawn: a failed LockRect returns earlier, and the next
    // call draws the same number again.
    ++m_next;
    return S_OK;
  }
  HANDLE Done() const { return m_done; }

 private:
  int m_frames;
  int m_next = 0;
  HANDLE m_done;
};

// Hands out 0.1 s blocks of a 16-bit counter; after the last one it answers E_FAIL like a stopped graph.
class TestProvider : public CUnknown, public IDataProvider {
 public:
  explicit TestProvider(int blocks) : CUnknown(L"Test provider", nullptr), m_blocks(blocks) {
    m_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~TestProvider() override {
    CloseHandle(m_done);
    CloseHandle(m_stop);
  }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IDataProvider) return GetInterface(static_cast<IDataProvider*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  // On entry *size is the room in the buffer, on return the bytes written. A call past the last
  // block signals Done and then holds the calling thread until Stop is called, so it must not be
  // made on the thread that is to call Stop.
  STDMETHODIMP GetAudioData(BYTE** buffer, LONG* size) override {
    if (m_given >= m_blocks) {
      // Like the program's provider: no more data until the recording stops.
      SetEvent(m_done);
      while (WaitForSingleObject(m_stop, 10) != WAIT_OBJECT_0) {
      }
      return E_FAIL;
    }
    const LONG count = std::min<LONG>(*size, kBlock);
    auto* samples = reinterpret_cast<short*>(*buffer);
    // The counter runs on from block to block, so a lost, repeated or swapped block changes the
    // byte sequence. It wraps to 16 bits through the cast.
    for (LONG i = 0; i < count / 2; ++i) samples[i] = static_cast<short>(m_counter++);
    // Keeps a copy of exactly what was delivered, as the reference for the recorded sound. It
    // grows during the calls, and the test reads it only after the graph has stopped.
    supplied.insert(supplied.end(), *buffer, *buffer + count);
    *size = count;
    ++m_given;
    return S_OK;
  }
  HANDLE Done() const { return m_done; }
  // Lets a GetAudioData call that waits past the last block return. The test calls it before
  // stopping the graph.
  void Stop() { SetEvent(m_stop); }
  std::vector<unsigned char> supplied;
  // A tenth of a second at 176400 bytes per second, the rate the recording test sets: 44100
  // samples * 2 channels * 2 bytes = 176400.
  static constexpr LONG kBlock = 17640;

 private:
  int m_blocks;
  int m_given = 0;
  unsigned m_counter = 0;
  HANDLE m_done;
  HANDLE m_stop;
};

// Sets size, frame time and filler while the source is still unconnected, which both tests rely on
// by connecting afterwards. The returned interface carries a reference that the caller releases.
IBrixD3DVideoSource* ConfigureVideoSource(IBaseFilter* source, TestFiller* filler) {
  IBrixD3DVideoSource* video = nullptr;
  EXPECT_EQ(source->QueryInterface(IID_IBrixD3DVideoSource, reinterpret_cast<void**>(&video)), S_OK);
  EXPECT_EQ(video->SetSize(kWidth, kHeight), S_OK);
  // In units of 100 ns this is 40 ms a frame, the 25 frames per second that ffprobe must later
  // report.
  EXPECT_EQ(video->SetAvgTimePerFrame(400000), S_OK);
  EXPECT_EQ(video->SetPixelFormat(4), S_OK);
  EXPECT_EQ(video->SetSurfaceFiller(filler), S_OK);
  IPin* out = FindPin(source, PINDIR_OUTPUT);
  if (out) out->Release();
  IExternalSyncSupport* sync = nullptr;
  source->QueryInterface(IID_IExternalSyncSupport, reinterpret_cast<void**>(&sync));
  EXPECT_EQ(sync->SetExternalSync(TRUE), S_OK);
  sync->Release();
  return video;
}

// The picture decoded by ffmpeg as RGB24 rows, top first.
std::vector<unsigned char> DecodePicture(const std::string& path) {
  // The added suffix makes 00000007.png.rgb, whose extension is .rgb, so decoded files don't count
  // as pictures in the folder.
  const std::string raw = path + ".rgb";
  int status = 0;
  RunCommand("ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'", &status);
  // An ffmpeg failure becomes an empty vector, which the caller's size check catches before any
  // pixel is read.
  return status == 0 ? ReadFile(raw) : std::vector<unsigned char>();
}

// Needs a complete kWidth x kHeight picture, since pixels are indexed without a bounds check.
// Returns -1 when the marker is missing or the picture is upside down, otherwise the number from
// the bars.
int FrameNumberOf(const std::vector<unsigned char>& rgb) {
  auto pixel = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * kWidth + x) * 3]; };
  // Upright: the marker is red at the top left and absent at the bottom left.
  const unsigned char* top = pixel(kMarker / 2, kMarker / 2);
  const unsigned char* bottom = pixel(kMarker / 2, kHeight - kMarker / 2);
  // The samples are at (20, 20) and (20, 220). The thresholds leave room for small colour errors
  // from conversion, so exact red and black are not required.
  if (!(top[0] > 200 && top[1] < 50 && top[2] < 50) || bottom[0] > 50) return -1;
  int number = 0;
  for (int bit = 0; bit < 8; ++bit) {
    // Samples the middle of each bar, x = 20, 60, up to 300 at y = 120, away from edges that may
    // blur. White at 20 and 100 alone gives 1 + 4 = 5.
    if (pixel(bit * kBitWidth + kBitWidth / 2, kBitTop + kMarker / 2)[1] > 128) number |= 1 << bit;
  }
  return number;
}

}  // namespace

TEST(VideoSource, FramesBecomeNumberedUprightPngFiles) {
  ScratchDir dir;
  Graph graph;
  auto* filler = new TestFiller(kFrames);
  // A CUnknown object starts with a count of zero. This reference belongs to the test and keeps
  // the filler alive until the matching release at the end, whatever the source does with its own.
  filler->NonDelegatingAddRef();
  IBaseFilter* source = graph.Add(CLSID_BrixD3DVideoSource, L"Video source");
  IBaseFilter* thumbs = graph.Add(CLSID_ThumbnailsFilter, L"Thumbnails");
  ASSERT_TRUE(source && thumbs);
  IBrixD3DVideoSource* video = ConfigureVideoSource(source, filler);
  IThumbsPicker* picker = nullptr;
  ASSERT_EQ(thumbs->QueryInterface(IID_IThumbsPicker, reinterpret_cast<void**>(&picker)), S_OK);
  EXPECT_EQ(picker->SetFormat(2), S_OK);
  // The trailing slash makes the name a pure folder prefix; the files in it are then expected to
  // be named by number alone.
  EXPECT_EQ(picker->SetFileName(Wide(dir.path + "/").c_str()), S_OK);

  IPin* out = FindPin(source, PINDIR_OUTPUT);
  IPin* in = FindPin(thumbs, PINDIR_INPUT);
  // ConnectDirect inserts no converter between the pins, so the two filters must agree on a format
  // themselves.
  ASSERT_EQ(graph.builder->ConnectDirect(out, in, nullptr), S_OK);
  ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
  EXPECT_TRUE(graph.WaitForEvent(EC_COMPLETE, 30000));
  EXPECT_EQ(picker->IsComplete(), S_OK);
  graph.control->Stop();

  int files = 0;
  // The comparison adds 1 for each .png file and 0 for anything else.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) files += entry.path().extension() == ".png";
  EXPECT_EQ(files, kFrames);
  for (int i = 0; i < kFrames; ++i) {
    char name[32];
    // Names count from zero with eight digits, so frame 7 is 00000007.png. The number drawn in the
    // picture must equal the one in its name, which exposes dropped, repeated or reordered frames
    // even when the total is right.
    std::snprintf(name, sizeof(name), "%08d.png", i);
    const std::vector<unsigned char> rgb = DecodePicture(dir.Path(name));
    ASSERT_EQ(rgb.size(), static_cast<size_t>(kWidth * kHeight * 3)) << name;
    EXPECT_EQ(FrameNumberOf(rgb), i) << name;
  }
  out->Release();
  in->Release();
  picker->Release();
  video->Release();
  source->Release();
  thumbs->Release();
  filler->NonDelegatingRelease();
}

TEST(LiveSources, RecordIntoAviWithTheSoundAsSupplied) {
  ScratchDir dir;
  const std::string file = dir.Path("recording.avi");
  Graph graph;
  auto* filler = new TestFiller(kFrames);
  filler->NonDelegatingAddRef();
  // Twenty blocks of 0.1 s make 2 s of sound, as long as the 50 video frames of 40 ms.
  auto* provider = new TestProvider(20);
  provider->NonDelegatingAddRef();

  IBaseFilter* videoSource = graph.Add(CLSID_BrixD3DVideoSource, L"Video source");
  IBaseFilter* audioSource = graph.Add(CLSID_BrixAudioSource, L"Audio source");
  IBaseFilter* mux = graph.Add(CLSID_AviDest, L"AVI Mux");
  IBaseFilter* writer = graph.Add(CLSID_FileWriter, L"File writer");
  ASSERT_TRUE(videoSource && audioSource && mux && writer);
  IBrixD3DVideoSource* video = ConfigureVideoSource(videoSource, filler);
  IBrixAudioSource* audio = nullptr;
  ASSERT_EQ(audioSource->QueryInterface(IID_IBrixAudioSource, reinterpret_cast<void**>(&audio)), S_OK);
  EXPECT_EQ(audio->SetByteRate(176400), S_OK);
  EXPECT_EQ(audio->SetDataProvider(provider), S_OK);
  IFileSinkFilter* sink = nullptr;
  ASSERT_EQ(writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)), S_OK);
  ASSERT_EQ(sink->SetFileName(Wide(file).c_str(), nullptr), S_OK);
  sink->Release();

  IPin* muxOut = FindPin(mux, PINDIR_OUTPUT);
  IPin* writerIn = FindPin(writer, PINDIR_INPUT);
  ASSERT_EQ(graph.builder->ConnectDirect(muxOut, writerIn, nullptr), S_OK);
  for (IBaseFilter* source : {videoSource, audioSource}) {
    IPin* out = FindPin(source, PINDIR_OUTPUT);
    // FindPin returns an unconnected pin, so the second round gets a different input of the
    // multiplexer from the one the video took.
    IPin* in = FindPin(mux, PINDIR_INPUT);
    ASSERT_TRUE(out && in);
    ASSERT_EQ(graph.builder->ConnectDirect(out, in, nullptr), S_OK);
    out->Release();
    in->Release();
  }
  const HRESULT run = graph.control->Run();
  ASSERT_TRUE(SUCCEEDED(run)) << std::hex << run;
  // Each source asks once more after its last delivery: then everything has reached the multiplexer.
  HANDLE done[2] = {filler->Done(), provider->Done()};
  // TRUE waits for both events together; either source alone is not enough.
  EXPECT_EQ(WaitForMultipleObjects(2, done, TRUE, 30000), WAIT_OBJECT_0);
  // The provider has to be let go first: its last GetAudioData call is still waiting on the
  // source's thread, and stopping the graph could otherwise wait for that thread without end.
  provider->Stop();
  graph.control->Stop();
  muxOut->Release();
  writerIn->Release();

  const std::string rate = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" +
                               file + "'");
  EXPECT_EQ(rate.substr(0, 4), "25/1") << rate;
  const std::string sound = RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,"
                                "channels -of csv=p=0 '" + file + "'");
  // The 18 characters include the newline, so the channel count must be exactly 2 and not merely
  // begin with that digit.
  EXPECT_EQ(sound.substr(0, 18), "pcm_s16le,44100,2\n") << sound;
  int status = 0;
  RunCommand("ffmpeg -v error -y -i '" + file + "' -map 0:a -f s16le -c:a pcm_s16le '" + dir.Path("sound.raw") + "'",
      &status);
  EXPECT_EQ(status, 0);
  // The sound is extracted in the sample format it was recorded in, so nothing is converted and
  // the bytes must match from first to last.
  EXPECT_TRUE(ReadFile(dir.Path("sound.raw")) == provider->supplied);
  // 20 * 17640 = 352800 bytes. A smaller buffer from the source would have shortened a block, so
  // this also shows that each request had room for a full one.
  EXPECT_EQ(provider->supplied.size(), static_cast<size_t>(20 * TestProvider::kBlock));

  audio->Release();
  video->Release();
  for (IBaseFilter* f : {videoSource, audioSource, mux, writer}) f->Release();
  filler->NonDelegatingRelease();
  provider->NonDelegatingRelease();
}
