/*
 * Shows one file or folder dialog and returns its outcome to a caller that waits for it. A hook,
 * when set, answers in place of Qt; otherwise the dialog lives on the Qt GUI thread and reports
 * through a shared DialogState. The dialog's finished handler stores the answer and the done flag
 * under the state's lock, then wakes the caller, which checks the flag between messages. The last
 * dialog error is kept per thread and is not set by RunFileDialog: its callers pass the outcome's
 * error on themselves.
 */
#include "DialogRunner.h"

#include <Gdi/QtGuiThread.h>
#include <User/WinUser.h>
#include <Win32/DebugApi.h>
#include <Win32/ProcessThreads.h>
#include <Shell/CommDlg.h>
#include <Shell/ShlObj.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Created on first use and not deleted, so it works from other globals' constructors and
// destructors in whatever order they run.
std::mutex& HookLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Read and changed under HookLock only.
FileDialogHook& Hook() {
  static auto* hook = new FileDialogHook;
  return *hook;
}

// One value per thread, so a failure on one thread does not change what another reads.
thread_local DWORD dialogError = 0;

// Qt's file dialogs are widgets: the Qt GUI thread starts with a QApplication once this layer is part
// of the program.
QGuiApplication* MakeWidgetApplication(int& argc, char** argv) { return new QApplication(argc, argv); }
// Initialised for its side effect: the factory is registered while globals are constructed.
[[maybe_unused]] const bool widgetApplication = QtGuiThread::SetApplicationFactory(&MakeWidgetApplication);

QString ToQt(const std::wstring& text) { return QString::fromStdWString(text); }

// Held by the waiting caller and by the closures on the GUI thread, so it outlives a caller that
// stops waiting.
struct DialogState {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  FileDialogAnswer answer;
  QPointer<QFileDialog> dialog;  // used on the GUI thread only
};

// Turns "Text" with "*.txt;*.log" into Qt's form "Text (*.txt *.log)". There is one result for
// each request filter, in the same order, so an index means the same in both lists.
QStringList NameFilters(const FileDialogRequest& request) {
  QStringList filters;
  for (const auto& [description, patterns] : request.filters) {
    QString list = ToQt(patterns);
    list.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << ToQt(description) + QStringLiteral(" (") + list.simplified() + QStringLiteral(")");
  }
  return filters;
}

// Builds and opens the dialog on the GUI thread; finishing it fills the state and wakes the caller.
void OpenQtDialog(const FileDialogRequest& request, bool selectInitialFolder, std::shared_ptr<DialogState> state,
                  DWORD callerThread) {
  auto* dialog = new QFileDialog(nullptr, ToQt(request.caption));
  // The dialog has no parent to delete it, so it deletes itself on closing, and the QPointer in
  // the state then becomes null.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The code below reaches into the layout and the name field of Qt's own widgets, which a native
  // dialog would not offer.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setWindowModality(Qt::ApplicationModal);
  const QStringList filters = NameFilters(request);
  switch (request.kind) {
    case FileDialogKind::Open:
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      // Multiple selection is tested first and takes existing files only, even without
      // OFN_FILEMUSTEXIST.
      if (request.flags & OFN_ALLOWMULTISELECT) dialog->setFileMode(QFileDialog::ExistingFiles);
      else if (request.flags & OFN_FILEMUSTEXIST) dialog->setFileMode(QFileDialog::ExistingFile);
      else dialog->setFileMode(QFileDialog::AnyFile);
      break;
    case FileDialogKind::Save:
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      dialog->setFileMode(QFileDialog::AnyFile);
      // Qt's option is the negative of the flag: it is set when the caller did not ask for the
      // prompt.
      dialog->setOption(QFileDialog::DontConfirmOverwrite, !(request.flags & OFN_OVERWRITEPROMPT));
      break;
    case FileDialogKind::Folder:
      dialog->setAcceptMode(QFileDialog::AcceptOpen);
      dialog->setFileMode(QFileDialog::Directory);
      dialog->setOption(QFileDialog::ShowDirsOnly, !(request.flags & BIF_BROWSEINCLUDEFILES));
      if (!request.title.empty()) {
        // The browser's text above the tree goes under the dialog's fields.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
          auto* label = new QLabel(ToQt(request.title), dialog);
          label->setWordWrap(true);
          grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        }
      }
      break;
  }
  if (!filters.isEmpty()) {
    dialog->setNameFilters(filters);
    if (request.filterIndex >= 0 && request.filterIndex < filters.size())
      dialog->selectNameFilter(filters[request.filterIndex]);
  }
  if (!request.defaultExtension.empty()) dialog->setDefaultSuffix(ToQt(request.defaultExtension));
  const QString initial = ToQt(request.initialFolder);
  // To show a folder selected rather than opened, its parent is opened: "/home/docs" opens "/home"
  // with "docs" selected.
  if (request.kind == FileDialogKind::Folder && selectInitialFolder && !initial.isEmpty()) {
    QFileInfo info(initial);
    dialog->setDirectory(info.absolutePath());
    dialog->selectFile(info.fileName());
  } else {
    if (!initial.isEmpty()) dialog->setDirectory(initial);
    if (!request.fileName.empty()) {
      dialog->selectFile(ToQt(request.fileName));
      // The name field shows the proposed name even before the folder's listing has loaded.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name && name->text().isEmpty()) name->setText(ToQt(request.fileName));
    }
  }
  state->dialog = dialog;
  // Runs on the GUI thread for accept and reject alike. The filter list is captured to turn the
  // chosen filter text back into an index; without a match the index is -1.
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, state, filters, callerThread](int result) {
    FileDialogAnswer answer;
    answer.accepted = result == QDialog::Accepted;
    if (answer.accepted) {
      for (const QString& file : dialog->selectedFiles()) answer.paths.push_back(file.toStdWString());
      answer.accepted = !answer.paths.empty();
      int index = filters.indexOf(dialog->selectedNameFilter());
      answer.filterIndex = index;
    }
    {
      // Answer and flag change under one lock, so a caller that sees done also sees the whole
      // answer.
      std::lock_guard<std::mutex> guard(state->lock);
      state->answer = answer;
      state->done = true;
    }
    // Both signals are needed: this one ends the timed wait after a quit message, the posted one
    // ends a blocked GetMessageW.
    state->changed.notify_all();
    PostThreadMessageW(callerThread, WM_NULL, 0, 0);  // wakes the caller's message loop
  });
  // Returns at once; the answer comes later through the finished handler.
  dialog->open();
}

}  // namespace

// Hands back the previous hook so the caller can restore it. A call that has already copied the
// old hook still uses it.
FileDialogHook SetFileDialogHook(FileDialogHook hook) {
  std::lock_guard<std::mutex> guard(HookLock());
  FileDialogHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

extern "C" DWORD CommDlgExtendedError() { return dialogError; }

namespace shell {

void SetDialogError(DWORD error) { dialogError = error; }

DialogOutcome RunFileDialog(const FileDialogRequest& request, bool selectInitialFolder) {
  DialogOutcome outcome;
  FileDialogHook hook;
  {
    // The hook is copied under the lock and called outside it, so it may itself call
    // SetFileDialogHook without a deadlock.
    std::lock_guard<std::mutex> guard(HookLock());
    hook = Hook();
  }
  if (hook) {
    outcome.answer = hook(request);
    return outcome;
  }
  if (!QtGuiThread::Ensure() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    OutputDebugStringW(L"File dialog: Qt runs without widgets (a QApplication is needed)\n");
    outcome.error = CDERR_INITIALIZATION;
    return outcome;
  }
  // Runs once per process, at the first dialog that gets as far as Qt.
  static const bool stopRegistered = [] {
    QtGuiThread::StopBeforeLaterGlobals();
    return true;
  }();
  (void)stopRegistered;

  auto state = std::make_shared<DialogState>();
  // Waiting here for posted work would block the very thread that has to do it, so the dialog is
  // opened directly and a nested event loop runs until it finishes.
  if (QtGuiThread::IsGuiThread()) {
    OpenQtDialog(request, selectInitialFolder, state, GetCurrentThreadId());
    QEventLoop loop;
    if (state->dialog) QObject::connect(state->dialog.data(), &QDialog::finished, &loop, &QEventLoop::quit);
    // If the dialog finished before the connection was made, quit would not come, so the loop is
    // entered only while it is open.
    if (state->dialog && !state->done) loop.exec();
  } else {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before the dialog can answer
    const DWORD caller = GetCurrentThreadId();
    // An owner that was already disabled is left alone, so it is not enabled by mistake
    // afterwards.
    const bool ownerEnabled = request.owner && IsWindowEnabled(request.owner);
    if (ownerEnabled) EnableWindow(request.owner, FALSE);
    // Captures copies, since the closure may still be pending when this function gives up waiting
    // and returns.
    QtGuiThread::Post([request, selectInitialFolder, state, caller] {
      OpenQtDialog(request, selectInitialFolder, state, caller);
    });
    bool quit = false;
    int quitCode = 0;
    while (true) {
      {
        // The dialog may finish just after this check. Its WM_NULL then waits in the queue,
        // GetMessageW returns, and the flag is read again.
        std::lock_guard<std::mutex> guard(state->lock);
        if (state->done) break;
      }
      BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0 || got == -1) {
        // Quitting: close the dialog, then hand the quit message on.
        quit = got == 0;
        quitCode = static_cast<int>(message.wParam);
        // The dialog may be touched on the GUI thread only, so closing it is posted there too.
        QtGuiThread::Post([state] {
          if (state->dialog) state->dialog->reject();
        });
        std::unique_lock<std::mutex> guard(state->lock);
        if (!state->changed.wait_for(guard, std::chrono::seconds(10), [&] { return state->done; }))
          OutputDebugStringW(L"File dialog did not close after the quit message\n");
        // Whatever was chosen is dropped, so the caller sees a cancel. After a timeout a late
        // finish still writes into the state, which the closures keep alive.
        state->answer = FileDialogAnswer{};
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (ownerEnabled) EnableWindow(request.owner, TRUE);
    // GetMessageW has taken WM_QUIT off the queue, so it is posted again for the caller's outer
    // message loop, with the same exit code.
    if (quit) PostQuitMessage(quitCode);
  }
  std::lock_guard<std::mutex> guard(state->lock);
  outcome.answer = state->answer;
  return outcome;
}

}  // namespace shell
