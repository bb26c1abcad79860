// Zip archives from outside: an archive is opened and extracted into a folder of the scratch folder,
// which is emptied after each run. Nothing may be written outside that folder, and an extraction that
// reports a damaged or unsafe archive must leave it empty.
#include "FuzzSupport.h"

#include <Content/CZipFile.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Entries of the folder, recursively.
size_t CountEntries(const fs::path& folder) {
  std::error_code error;
  size_t count = 0;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, error), end; !error && it != end;
       it.increment(error))
    ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setlocale(LC_CTYPE, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path scratch = fuzz::ScratchFolder();
  const fs::path archive = scratch / "archive.zip";
  const fs::path jail = scratch / "jail";
  const fs::path out = jail / "out";
  std::error_code error;
  fs::remove_all(jail, error);
  fs::create_directories(out, error);
  fuzz::WriteFile(archive.string(), data, size);

  HRESULT result = E_FAIL;
  {
    CZipFile zip;
    if (zip.Open(fuzz::Widen(archive.string()).c_str()) == S_OK) {
      result = zip.ExtractAll(nullptr, fuzz::Widen(out.string()).c_str());
      zip.Close();
    }
  }
  // Only the destination may have been written: the jail holds it alone, the scratch folder holds the
  // archive and the jail.
  FUZZ_CHECK(CountEntries(jail) == 1 + CountEntries(out));
  for (const auto& entry : fs::directory_iterator(scratch, error)) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == "archive.zip" || name == "jail");
  }
  if (result == ZIP_E_CRC || result == ZIP_E_UNSAFE_NAME) FUZZ_CHECK(CountEntries(out) == 0);
  fs::remove_all(jail, error);
  return 0;
}
