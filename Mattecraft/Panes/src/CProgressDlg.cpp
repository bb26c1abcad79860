/*
 * Runs a modal progress window on its own thread and turns each loading callback into a step text
 * or a bar position. Start launches the thread, OnInitDialog publishes the window handle in m_hUp,
 * and the callbacks send messages to the controls under that handle. While m_hUp is null they
 * return without effect, so loading never depends on the window. Stop clears the handle, posts
 * WM_CLOSE and waits a limited time for the thread. m_lock guards the thread's start and end,
 * m_shownLock the wait for the window.
 */
#include "CProgressDlg.h"

#include <Com/Com.h>
#include <Shell/ShObjIdl.h>
#include <Stage/Types.h>
#include <Win32/StringApi.h>

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <chrono>

namespace {
// Shared by the dialog's brush and the labels' background, so the labels blend into the window.
const COLORREF kBack = RGB(0x69, 0x69, 0x69);
enum { IDC_STEP = 1133, IDC_BAR = 1134, IDC_TITLE = 1135 };

// Converts UTF-8 in two passes, the first only measuring. The length passed leaves out the
// terminator, so the result holds exactly n characters; empty text gives n = 0 and an empty
// result.
std::wstring Widen(const std::string& text) {
  std::wstring wide;
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  wide.resize(static_cast<size_t>(n));
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}
}  // namespace

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
  ON_WM_CLOSE()
  ON_WM_SHOWWINDOW()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg() : CDialog(IDD, nullptr) {}

CProgressDlg::~CProgressDlg() {
  Stop();
  // A thread that outlived the bounded wait still uses this object: it ends once its loop sees the close.
  if (m_thread.joinable()) m_thread.join();
  // Deleted only after the join, because the progress thread paints with this brush.
  if (m_hBackBrush) ::DeleteObject(m_hBackBrush);
}

void CProgressDlg::Start() {
  std::lock_guard<std::mutex> guard(m_lock);
  // Joins a thread that has already finished, so that m_thread is free to take a new one; a thread
  // still running makes Start return.
  JoinIfEnded(0);
  if (m_thread.joinable()) return;
  // Must be cleared before the thread starts, or OnInitDialog would see the last Stop and close
  // the new window at once.
  m_stopping = false;
  std::promise<void> ended;
  m_ended = ended.get_future();
  // The promise moves into the thread and is fulfilled after Run returns, which lets JoinIfEnded
  // wait with a timeout, something std::thread::join cannot do.
  m_thread = std::thread([this, done = std::move(ended)]() mutable {
    Run();
    done.set_value();
  });
}

void CProgressDlg::Run() {
  ::CoInitialize(nullptr);
  // An exception that left the thread function would terminate the whole process, so it ends here
  // and the thread finishes normally.
  try {
    DoModal();
  } catch (...) {
  }
  m_hUp = nullptr;
  ::CoUninitialize();
}

// Call with m_lock held. Joins only once m_ended is ready, so the join itself is short; a timeout
// of 0 just polls.
void CProgressDlg::JoinIfEnded(DWORD timeoutMs) {
  if (!m_thread.joinable()) return;
  if (m_ended.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready) m_thread.join();
}

BOOL CProgressDlg::Stop(DWORD timeoutMs) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_thread.joinable()) return TRUE;
  // Set before m_hUp is taken, while OnInitDialog publishes m_hUp before it reads the flag.
  // Whichever side comes second sees the other, so a window just coming up still closes.
  m_stopping = true;
  // Taking the handle out cuts off the callbacks at once and keeps a second Stop from posting
  // another close. The message is posted, not sent, so that only the timed wait below can hold up
  // the caller.
  HWND up = m_hUp.exchange(nullptr);
  if (up) ::PostMessageW(up, WM_CLOSE, 0, 0);
  JoinIfEnded(timeoutMs);
  return !m_thread.joinable();
}

BOOL CProgressDlg::IsRunning() {
  std::lock_guard<std::mutex> guard(m_lock);
  JoinIfEnded(0);
  return m_thread.joinable();
}

BOOL CProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (CCustomStatic* s : {&m_stTitle, &m_stStep}) {
    s->SubclassDlgItem(s == &m_stTitle ? IDC_TITLE : IDC_STEP, this);
    s->SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    s->SetBackColor(kBack);
  }
  // Cancel is disabled and OnOK and OnCancel are empty, so the user's Enter and Escape do not end
  // the window.
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->EnableWindow(FALSE);
  m_progress.SubclassDlgItem(IDC_BAR, this);
  m_progress.SetRange(0, 100);
  m_progress.SetPos(0);
  // Takes the window's button off the taskbar. It relies on Run having initialised COM on this
  // thread; a failure only leaves the button there.
  ITaskbarList* taskbar = nullptr;
  if (SUCCEEDED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                   reinterpret_cast<void**>(&taskbar)))) {
    if (SUCCEEDED(taskbar->HrInit())) taskbar->DeleteTab(m_hWnd);
    taskbar->Release();
  }
  {
    // Publishing under the lock keeps the notification from falling between WaitShown's test and
    // its sleep, where it would be lost.
    std::lock_guard<std::mutex> guard(m_shownLock);
    m_hUp = m_hWnd;
  }
  m_shown.notify_all();
  // Stopped before the window came up: the load it was for is over.
  if (m_stopping) {
    m_hUp = nullptr;
    EndDialog(IDCANCEL);
  }
  return TRUE;
}

void CProgressDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (!show) return;
  // Centres on the owner: with its left edge at 100, a width of 800 and an own width of 300, the
  // new left is 100 + 250 = 350.
  if (m_pOwnerWnd && ::IsWindow(m_pOwnerWnd->GetSafeHwnd())) {
    CRect owner, own;
    m_pOwnerWnd->GetWindowRect(&owner);
    GetWindowRect(&own);
    SetWindowPos(nullptr, owner.left + (owner.Width() - own.Width()) / 2,
                 owner.top + (owner.Height() - own.Height()) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  }
  m_stStep.SetWindowText(L"");
  m_progress.SetPos(0);
}

// Ends the loop itself, since the default handling of WM_CLOSE goes through OnCancel, which is
// empty here.
void CProgressDlg::OnClose() {
  m_hUp = nullptr;
  EndDialog(IDCANCEL);
}

HBRUSH CProgressDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_DLG) {
    if (!m_hBackBrush) m_hBackBrush = ::CreateSolidBrush(kBack);
    return m_hBackBrush;
  }
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

// Reads m_hUp once, since Stop may clear it on another thread at any moment, and checks the handle
// again before use.
HWND CProgressDlg::StepWindow() {
  HWND up = m_hUp;
  if (!up || !::IsWindow(up)) return nullptr;
  HWND step = ::GetDlgItem(up, IDC_STEP);
  return step && ::IsWindow(step) ? step : nullptr;
}

BOOL CProgressDlg::WaitShown(DWORD timeoutMs) {
  std::unique_lock<std::mutex> guard(m_shownLock);
  // The predicate covers a window that is already up as well as spurious wake-ups.
  return m_shown.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return m_hUp.load() != nullptr; });
}

std::wstring CProgressDlg::GetStepText() {
  HWND step = StepWindow();
  if (!step) return std::wstring();
  // Room for 511 characters and the terminator; longer text is cut.
  WCHAR text[512] = {};
  ::SendMessageW(step, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
  return text;
}

void CProgressDlg::ShowStep(const std::string& text) {
  HWND step = StepWindow();
  if (!step) return;
  std::wstring wide = Widen(text);
  ::SendMessageW(step, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// The format is a plain prefix, not a printf pattern: "Loading entity: " with "Cube" shows
// "Loading entity: Cube ".
void CProgressDlg::ShowStep(const std::string& format, const std::string& name) {
  ShowStep(format + name + " ");
}

void CProgressDlg::StartedLoad(Stage::StageScene*) { ShowStep("Starting Loading the scene"); }
// For a null object the prefix shows with an empty name, as in the Created callbacks below that
// take a pointer.
void CProgressDlg::CreatedSceneManager(Stage::StageScene*, Ogre::SceneManager* manager) {
  ShowStep("Created Scene Manager: ", manager ? manager->getName() : std::string());
}
void CProgressDlg::LoadingResourceLocations(Stage::StageScene*) { ShowStep("Loading resource locations"); }
void CProgressDlg::LoadingRenderTexture(Stage::StageScene*, Stage::RenderTextureParameters& parameters) {
  ShowStep("Loading render texture: ", parameters.name);
}
void CProgressDlg::LoadingSceneFile(Stage::StageScene*, const std::string& fileName, const std::string&) {
  ShowStep("Loading scene file: ", fileName);
}
void CProgressDlg::LoadingSkyBox(Stage::StageScene*, Stage::SkyBoxParameters&) { ShowStep("Loading sky box"); }
void CProgressDlg::LoadingSkyPlane(Stage::StageScene*, Stage::SkyPlaneParameters&) {
  ShowStep("Loading sky plane");
}
void CProgressDlg::LoadingEntity(Stage::StageScene*, Stage::Types::EntityParameters& parameters) {
  ShowStep("Loading entity: ", parameters.name);
}
void CProgressDlg::LoadingPlane(Stage::StageScene*, Stage::Types::PlaneParameters& parameters) {
  ShowStep("Loading plane: ", parameters.name);
}
void CProgressDlg::CreatedLight(Stage::StageScene*, Ogre::Light* light) {
  ShowStep("Creating Light: ", light ? light->getName() : std::string());
}
void CProgressDlg::CreatedCamera(Stage::StageScene*, Ogre::Camera* camera) {
  ShowStep("Creating Camera: ", camera ? camera->getName() : std::string());
}
void CProgressDlg::CreatedMesh(Stage::StageScene*, Ogre::MeshPtr mesh) {
  ShowStep("Creating Mesh: ", mesh ? mesh->getName() : std::string());
}
void CProgressDlg::CreatedEntity(Stage::StageScene*, Ogre::Entity* entity) {
  ShowStep("Creating Entity: ", entity ? entity->getName() : std::string());
}
void CProgressDlg::CreatedNode(Stage::StageScene*, Ogre::SceneNode* node) {
  ShowStep("Creating Node: ", node ? node->getName() : std::string());
}
void CProgressDlg::CreatedTerrain(Stage::StageScene*, const std::string& dataFile) {
  ShowStep("Creating Terrain: ", dataFile);
}
// Takes progress as a fraction and drops the decimals of the percentage: 0.5 sets the bar to 50.
void CProgressDlg::UpdatedLoadProgress(Stage::StageScene*, float progress) {
  HWND up = m_hUp;
  HWND bar = up && ::IsWindow(up) ? ::GetDlgItem(up, IDC_BAR) : nullptr;
  if (!bar) return;
  ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(static_cast<int>(progress * 100.0f)), 0);
}
void CProgressDlg::FinishedLoad(Stage::StageScene*, bool) { ShowStep("Finishing Loading the scene"); }

void CProgressDlg::InitializingGraphicsEngine() { ShowStep("Initialize graphics engine"); }
void CProgressDlg::StartedProjectLoad() { ShowStep("Start loading project file"); }
void CProgressDlg::LoadingVideoStreams() { ShowStep("Loading video streams"); }
void CProgressDlg::LoadingOutputSettings() { ShowStep("Loading output settings"); }
void CProgressDlg::LoadingAnimationSettings() { ShowStep("Loading animations settings"); }
void CProgressDlg::FinishedProjectLoad() { ShowStep("Finishing"); }
