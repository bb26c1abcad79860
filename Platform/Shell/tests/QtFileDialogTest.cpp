// The real Qt dialogs, driven offscreen: an event filter on the GUI thread finds the modal file dialog
// when it is shown, picks an entry in a temporary folder and accepts.
#include <Shell/CommDlg.h>
#include <Shell/ShlObj.h>

#include <Gdi/QtGuiThread.h>
#include <User/WinUser.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "TempFolder.h"

namespace {

// What the dialog looked like at the moment it was shown. The GUI thread writes it and the test
// reads it after the dialog call, both under the lock.
struct Seen {
  std::mutex lock;
  QString title;
  QString folder;
  QStringList filters;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  QString name;  // the name field when shown
  bool modal = false;
  bool ownerEnabled = true;
};

// Installed on the application object, so it sees the events of every object there and picks out
// file dialogs by their type. On the show event it records the dialog's state in Seen, then queues
// the answer that closes the dialog. It must be created, installed and deleted on the GUI thread.
class Answerer : public QObject {
 public:
  Answerer(QString pick, HWND owner, Seen* seen) : pick_(std::move(pick)), owner_(owner), seen_(seen) {}

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* dialog = qobject_cast<QFileDialog*>(object);
    if (dialog && event->type() == QEvent::Show) {
      {
        std::lock_guard<std::mutex> guard(seen_->lock);
        seen_->title = dialog->windowTitle();
        seen_->folder = dialog->directory().absolutePath();
        seen_->filters = dialog->nameFilters();
        seen_->mode = dialog->fileMode();
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) seen_->name = edit->text();
        seen_->modal = dialog->isModal();
        // Without an owner this records false, the same as for a disabled one, so the check means
        // something only in tests that pass an owner.
        seen_->ownerEnabled = owner_ && IsWindowEnabled(owner_);
      }
      // A local copy goes into the closure, so the queued call does not need this filter to be
      // alive when it runs.
      QString pick = pick_;
      // The dialog is still in the middle of being shown here, so the answer is queued and runs
      // later from the event loop. With the dialog as context object, Qt drops the call if the
      // dialog is destroyed first.
      QMetaObject::invokeMethod(
          dialog,
          [dialog, pick] {
            // Typed into the name field, as a user would.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(pick);
            // The cast is needed because accept is protected in QFileDialog but public in QDialog;
            // the call is virtual and still reaches the override.
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the choice
          },
          Qt::QueuedConnection);
    }
    // The event is passed on in every case, so the dialog shows and behaves as it would without
    // the filter.
    return false;
  }

 private:
  QString pick_;
  HWND owner_;
  Seen* seen_;
};

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Runs once per test, so the class may already be registered from an earlier one. The result of
// RegisterClassExW is ignored for that reason: the existing class serves just as well.
HWND MakeOwner() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = L"ShellTestOwner";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, L"ShellTestOwner", L"owner", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                         nullptr, nullptr);
}

// Gives each test an enabled owner window, a temporary folder and a place for the observations. A
// test calls Answer once, before it opens the dialog, because the dialog call blocks until
// something accepts it.
class QtDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QtGuiThread::Ensure());
    // Widget dialogs need a full QApplication; a plain QCoreApplication would not do.
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    owner_ = MakeOwner();
    ASSERT_NE(owner_, nullptr);
  }
  void TearDown() override {
    // The filter is taken out on the GUI thread, where it receives its events, and before seen_,
    // which it points to, is destroyed. A test that never called Answer has nothing to remove.
    if (answerer_) QtGuiThread::Invoke([this] {
        qApp->removeEventFilter(answerer_);
        delete answerer_;
      });
    DestroyWindow(owner_);
  }
  void Answer(const std::string& pick) {
    // Creating the filter inside Invoke gives it the GUI thread as its home, which Qt requires of
    // a filter on the application object. The captures by reference need Invoke to return only
    // after the lambda has run.
    QtGuiThread::Invoke([&] {
      answerer_ = new Answerer(QString::fromStdString(pick), owner_, &seen_);
      qApp->installEventFilter(answerer_);
    });
  }

  HWND owner_ = nullptr;
  Answerer* answerer_ = nullptr;
  Seen seen_;
  TempFolder temp_;
};

TEST_F(QtDialogs, OpenDialogPicksAFileModallyOverTheDisabledOwner) {
  const std::string file = temp_.Write("pick me.set", "project");
  temp_.Write("other.txt", "text");
  Answer("pick me.set");
  wchar_t buffer[1024] = {};
  const std::wstring folder = temp_.WidePath();
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner_;
  // Pairs of label and pattern, each ended by a null. The literal's own terminator follows the
  // last written one and gives the double null that ends the list.
  ofn.lpstrFilter = L"Project files(*.set)\0*.set\0All files (*.*)\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = 1024;
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrTitle = L"Open project...";
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
  // Returns only after the queued answer has closed the dialog, so the observations are complete
  // when they are read below.
  ASSERT_TRUE(GetOpenFileNameW(&ofn)) << CommDlgExtendedError();
  EXPECT_EQ(std::filesystem::path(buffer), std::filesystem::path(file));
  EXPECT_EQ(ofn.nFilterIndex, 1u);
  std::lock_guard<std::mutex> guard(seen_.lock);
  EXPECT_EQ(seen_.title, QStringLiteral("Open project..."));
  EXPECT_EQ(seen_.folder, QString::fromStdString(temp_.Path()));
  // Each pattern is appended to its label in parentheses of its own, even when the label already
  // shows it: "Project files(*.set)" with "*.set" becomes "Project files(*.set) (*.set)".
  EXPECT_EQ(seen_.filters, (QStringList{"Project files(*.set) (*.set)", "All files (*.*) (*.*)"}));
  EXPECT_EQ(seen_.mode, QFileDialog::ExistingFile);
  EXPECT_TRUE(seen_.modal);
  // The owner is disabled while the dialog is up and has to be usable again once the call has
  // returned.
  EXPECT_FALSE(seen_.ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(QtDialogs, SaveDialogProposesTheNameAndAddsTheExtension) {
  Answer("new take");
  wchar_t buffer[1024] = {};
  // No initial folder is set in this test, so the dialog has to split this path: the temporary
  // folder becomes its directory and "old take.mp4" the proposed name.
  const std::wstring proposed = temp_.WidePath() + L"/old take.mp4";
  // Copies the characters without a terminator; the zeroed buffer supplies it.
  std::copy(proposed.begin(), proposed.end(), buffer);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner_;
  ofn.lpstrFilter = L"Movie files(*.mp4)\0*.mp4\0All files (*.*)\0*.*\0";
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = 1024;
  // The leading dot must not be doubled: the typed "new take" has to come back as "new take.mp4".
  ofn.lpstrDefExt = L".mp4";
  ofn.lpstrTitle = L"Select an output file...";
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_NOCHANGEDIR;
  ASSERT_TRUE(GetSaveFileNameW(&ofn)) << CommDlgExtendedError();
  EXPECT_EQ(std::wstring(buffer), temp_.WidePath() + L"/new take.mp4");
  std::lock_guard<std::mutex> guard(seen_.lock);
  EXPECT_EQ(seen_.name, QStringLiteral("old take.mp4"));
  EXPECT_EQ(seen_.folder, QString::fromStdString(temp_.Path()));
}

// Here the callback data is the wide folder text itself, not a structure, and it is passed on as
// it came.
int CALLBACK ExpandTo(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    SetWindowTextW(hwnd, L"Browse for folder");
    SendMessageW(hwnd, BFFM_SETEXPANDED, TRUE, data);
  }
  return 0;
}

TEST_F(QtDialogs, FolderBrowserPicksAFolder) {
  std::filesystem::create_directories(temp_.Path() + "/out put");
  Answer("out put");
  const std::wstring folder = temp_.WidePath();
  BROWSEINFOW info{};
  info.hwndOwner = owner_;
  info.lpszTitle = L"Select output folder";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_USENEWUI;
  info.lpfn = ExpandTo;
  // The browser gets only a pointer, so the string has to live until SHBrowseForFolderW returns.
  info.lParam = reinterpret_cast<LPARAM>(folder.c_str());
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
  ASSERT_NE(list, nullptr);
  wchar_t path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(list, path));
  EXPECT_EQ(std::wstring(path), folder + L"/out put");
  ILFree(list);
  std::lock_guard<std::mutex> guard(seen_.lock);
  // The window title is the caption set by the callback, not the text given in lpszTitle.
  EXPECT_EQ(seen_.title, QStringLiteral("Browse for folder"));
  EXPECT_EQ(seen_.folder, QString::fromStdString(temp_.Path()));
  EXPECT_EQ(seen_.mode, QFileDialog::Directory);
}

}  // namespace
