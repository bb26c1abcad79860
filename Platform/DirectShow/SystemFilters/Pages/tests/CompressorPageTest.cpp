// The video compressor's settings page, shown in the property frame the way the AVI options show it,
// sets the quality and key-frame interval that the compressed stream then has.
#include <DirectShow/FilterGraph.h>
#include <OleDlg/OleCtl.h>
#include <SystemFilters/SystemFilterIds.h>
#include <User/WinDialogs.h>
#include <User/WinUser.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// These must equal the control ids in CVideoCompressorPage, because the test finds and fills the
// page's edits by number.
constexpr int kQualityEdit = 1002;
constexpr int kKeyFrameEdit = 1004;

// Returns what the command writes to standard output; a pipe that cannot be opened gives an empty
// string, and the exit status is not reported.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Registers a library in a child process and returns the tool's exit code, or -1 when the fork or
// wait fails or the child is ended by a signal.
int Regsvr(const char* library) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(MC_REGSVR, "mcregsvr", "/s", library, static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves without running the exit handlers copied from
    // the test process, and 127 makes the caller's comparison with 0 fail.
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A registry of its own with the system filters and their pages, and a clip to compress.
class PagesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/mc_pages_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // Has to come before the registrations: the forked children inherit this variable, and the
    // test process itself uses the same directory when it creates the classes.
    setenv("MC_REGISTRY_DIR", dir.c_str(), 1);
    ASSERT_EQ(Regsvr(MC_SYSFILTERS_LIBRARY), 0);
    ASSERT_EQ(Regsvr(MC_PAGES_LIBRARY), 0);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(McRegisterStreamingClasses(), S_OK);
    clip = dir + "/clip.avi";
    // Two seconds at 25 frames per second make 50 frames, numbered 0 to 49; the key-frame indexes
    // the test expects rest on that count.
    ASSERT_EQ(std::system(("ffmpeg -v error -nostdin -y -f lavfi -i testsrc=s=320x240:r=25 -t 2 -c:v rawvideo "
                           "-pix_fmt yuyv422 '" + clip + "'").c_str()),
              0);
  }
  void TearDown() override {
    CoUninitialize();
    std::filesystem::remove_all(dir);
  }
  static std::string dir;
  static std::string clip;
};
std::string PagesEnvironment::dir;
std::string PagesEnvironment::clip;
// Runs at static initialisation, so the environment is known before the tests start. GoogleTest
// takes ownership of the object and deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new PagesEnvironment);

// The frame's owner: once the frame's modal loop runs out of messages it hands the frame to the
// test, then presses OK (or Cancel when it idles again).
class FrameOwner {
 public:
  FrameOwner() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"McPagesFrameOwner";
    RegisterClassExW(&wc);
    // Passing this as the creation parameter lets Proc find the object from the window handle.
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                           nullptr, this);
  }
  ~FrameOwner() { DestroyWindow(hwnd); }
  HWND hwnd = nullptr;
  std::function<void(HWND)> act;
  // Counts the idle notices of one frame: the first runs act and presses OK, any later one presses
  // Cancel. A new owner is made for each frame, so the count starts from zero.
  int idles = 0;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the creation parameter, which is stored in the window here. Messages
    // that come earlier find a null pointer and fall through to the default handling.
    if (msg == WM_NCCREATE)
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<FrameOwner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_ENTERIDLE && self) {
      HWND frame = reinterpret_cast<HWND>(lParam);
      // The count goes up before act runs, so an idle notice raised while act is working does not
      // start it a second time.
      if (++self->idles == 1 && self->act) self->act(frame);
      // Posted rather than sent, so the frame handles the button in its own loop after this
      // handler has returned. If OK leaves the frame open, the next idle notice cancels it and the
      // test does not hang.
      PostMessageW(frame, WM_COMMAND, self->idles == 1 ? IDOK : IDCANCEL, 0);
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
};

// Finds the property page among the frame's direct children. #32770 is the window class of
// dialogs, and the quality edit tells this page from any other dialog there; null means the page
// is not present.
HWND PageOf(HWND frame) {
  for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[32] = {};
    GetClassNameW(child, name, 32);
    if (std::wstring(name) == L"#32770" && GetDlgItem(child, kQualityEdit)) return child;
  }
  return nullptr;
}

std::wstring TextOf(HWND page, int id) {
  WCHAR text[32] = {};
  GetDlgItemTextW(page, id, text, 32);
  return text;
}

// Opens the compressor's pages in the frame; act runs on the page before OK.
void ShowPages(IBaseFilter* compressor, const std::function<void(HWND page)>& act) {
  ISpecifyPropertyPages* specify = nullptr;
  ASSERT_EQ(compressor->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify)), S_OK);
  CAUUID pages = {};
  ASSERT_EQ(specify->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_McVideoCompressorPage);
  IUnknown* unknown = compressor;
  FrameOwner owner;
  bool acted = false;
  // A failed ASSERT inside the lambda leaves only the lambda, and acted then stays false. The
  // check after the frame closes also catches a frame that never went idle.
  owner.act = [&](HWND frame) {
    HWND page = PageOf(frame);
    ASSERT_NE(page, nullptr);
    acted = true;
    act(page);
  };
  // Blocks until the frame is closed, which is why the page has to be worked from the owner's
  // window procedure.
  EXPECT_EQ(OleCreatePropertyFrame(owner.hwnd, 0, 0, L"MPEG-4 Part 2 Compressor", 1, &unknown, pages.cElems,
                                   pages.pElems, 0, 0, nullptr),
            S_OK);
  EXPECT_TRUE(acted);
  // GetPages allocates the array with the COM task allocator and the caller has to free it.
  CoTaskMemFree(pages.pElems);
  specify->Release();
}

// Compresses the clip into an AVI file; the indexes of its key frames and the bytes of all frames.
std::vector<int> Compress(IBaseFilter* compressor, const std::string& path, LONG* bytes) {
  std::vector<int> keys;
  IGraphBuilder* graph = nullptr;
  ICaptureGraphBuilder2* builder = nullptr;
  IBaseFilter* source = nullptr;
  IBaseFilter* mux = nullptr;
  const std::wstring clip(PagesEnvironment::clip.begin(), PagesEnvironment::clip.end());
  const std::wstring out(path.begin(), path.end());
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph));
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                          reinterpret_cast<void**>(&builder));
  // The builder must have its graph before it is asked for the output file or for rendering, since
  // both add filters to that graph.
  if (SUCCEEDED(hr)) hr = builder->SetFiltergraph(graph);
  if (SUCCEEDED(hr)) hr = graph->AddSourceFilter(clip.c_str(), L"Source", &source);
  if (SUCCEEDED(hr)) hr = builder->SetOutputFileName(&MEDIASUBTYPE_Avi, out.c_str(), &mux, nullptr);
  if (SUCCEEDED(hr)) hr = graph->AddFilter(compressor, L"Compressor");
  // Connects the source's video through the compressor to the multiplexer, so the file holds what
  // this compressor instance produced.
  if (SUCCEEDED(hr)) hr = builder->RenderStream(nullptr, &MEDIATYPE_Video, source, compressor, mux);
  EXPECT_EQ(hr, S_OK);
  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;
  if (SUCCEEDED(hr)) {
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    // Waits at most 20 seconds for the graph to finish; the code then has to be EC_COMPLETE, so a
    // stream that ended through an error or a user abort fails here.
    EXPECT_EQ(events->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    events->Release();
    control->Release();
  }
  // The compressor belongs to the caller and is used again for the next take, so it leaves this
  // graph before the graph is released.
  graph->RemoveFilter(compressor);
  for (IUnknown* p : std::initializer_list<IUnknown*>{mux, source, builder, graph})
    if (p) p->Release();
  // ffprobe prints one line per packet, its size and then its flags, as in 5321,K__. stoi stops at
  // the comma and yields 5321, and ",K" marks a key frame, whose index is the line's position from
  // 0.
  std::istringstream lines(
      Shell("ffprobe -v error -select_streams v:0 -show_entries packet=size,flags -of csv=p=0 '" + path + "'"));
  std::string line;
  *bytes = 0;
  for (int index = 0; std::getline(lines, line); ++index) {
    *bytes += std::stoi(line);
    if (line.find(",K") != std::string::npos) keys.push_back(index);
  }
  return keys;
}

}  // namespace

TEST(CompressorPageTest, PageSetsWhatTheCompressedStreamShows) {
  IBaseFilter* compressor = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_McMpeg4Compressor, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&compressor)),
            S_OK);
  IAMVideoCompression* compression = nullptr;
  ASSERT_EQ(compressor->QueryInterface(IID_IAMVideoCompression, reinterpret_cast<void**>(&compression)), S_OK);

  // With 50 frames, an interval of 10 puts key frames at 0, 10, 20, 30 and 40, and an interval of
  // 25 at 0 and 25.
  struct Take {
    const wchar_t* quality;
    const wchar_t* keyFrames;
    std::vector<int> keys;
    LONG bytes = 0;
  } takes[] = {{L"100", L"10", {0, 10, 20, 30, 40}}, {L"0", L"25", {0, 25}}};
  bool first = true;
  // Both takes use the same compressor, so the second also shows that new page values replace
  // earlier ones. Only the first can see the defaults, as the page later shows what was applied
  // before.
  for (Take& take : takes) {
    SCOPED_TRACE(std::string(take.quality, take.quality + wcslen(take.quality)));
    ShowPages(compressor, [&](HWND page) {
      if (first) {
        // A new compressor shows its defaults.
        EXPECT_EQ(TextOf(page, kQualityEdit), L"93");
        EXPECT_EQ(TextOf(page, kKeyFrameEdit), L"12");
      }
      SetDlgItemTextW(page, kQualityEdit, take.quality);
      SetDlgItemTextW(page, kKeyFrameEdit, take.keyFrames);
    });
    first = false;
    double quality = -1;
    LONG keyFrames = -1;
    compression->get_Quality(&quality);
    compression->get_KeyFrameRate(&keyFrames);
    // The page divides the same whole number by 100.0, so the expected value comes from the same
    // arithmetic.
    EXPECT_DOUBLE_EQ(quality, std::wcstol(take.quality, nullptr, 10) / 100.0);
    EXPECT_EQ(keyFrames, std::wcstol(take.keyFrames, nullptr, 10));
    const std::string path = PagesEnvironment::dir + "/take" + (take.quality[0] == L'0' ? "0" : "100") + ".avi";
    EXPECT_EQ(Compress(compressor, path, &take.bytes), take.keys);
  }
  // The finest quantiser writes far more than the coarsest.
  EXPECT_GT(takes[0].bytes, 3 * takes[1].bytes) << takes[0].bytes << " against " << takes[1].bytes;

  compression->Release();
  compressor->Release();
}
