// Session files from outside ("Session.xml" of a failed run's folder), as the next start opens them to
// offer the backed-up project: parameters, recorded files and the target are read, the session is
// saved again and opens once more with the same parameters, files and target.
#include "ComFuzzSupport.h"
#include "FuzzSupport.h"

#include <Recovery/RecoverySession.h>

#include <sys/stat.h>

#include <cwchar>
#include <string>

namespace {

const wchar_t kId[] = L"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

bool Same(LPCWSTR a, LPCWSTR b) { return (a ? a : std::wstring()) == std::wstring(b ? b : L""); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartComWithOwnRegistry(fuzz::ScratchFolder());
  mkdir((fuzz::ScratchFolder() + "/Recovery").c_str(), 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring folder = fuzz::Widen(fuzz::ScratchFolder() + "/Recovery/");
  const std::string sessionFolder = fuzz::ScratchFolder() + "/Recovery/" + std::string(kId, kId + wcslen(kId));
  mkdir(sessionFolder.c_str(), 0700);
  fuzz::WriteFile(sessionFolder + "/Session.xml", data, size);
  CRecoverySession session(folder.c_str());
  if (!session.Open(kId)) return 0;
  FUZZ_CHECK(Same(session.GetID(), kId));
  FUZZ_CHECK(session.GetBackupFile() != nullptr);
  FUZZ_CHECK(session.SaveSessionFile());

  CRecoverySession again(folder.c_str());
  FUZZ_CHECK(again.Open(kId));
  const CNamedList& read = session.GetParams();
  const CNamedList& reread = again.GetParams();
  FUZZ_CHECK(read.GetCount() == reread.GetCount());
  for (int i = 0; i < read.GetCount(); ++i) FUZZ_CHECK(Same(read.GetName(i), reread.GetName(i)));
  // Empty paths are not written.
  int kept = 0;
  for (int i = 0; i < session.GetFiles().GetCount(); ++i) {
    LPCWSTR path = session.GetFiles().GetAt(i);
    if (!path || !*path) continue;
    FUZZ_CHECK(kept < again.GetFiles().GetCount() && Same(path, again.GetFiles().GetAt(kept)));
    ++kept;
  }
  FUZZ_CHECK(kept == again.GetFiles().GetCount());
  FUZZ_CHECK(Same(session.GetTarget(), again.GetTarget()));
  return 0;
}
