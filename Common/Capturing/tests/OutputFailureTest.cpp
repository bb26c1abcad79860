// The reason line under the messages of a failed recording, for each way a file cannot be written.
#include <Capturing/OutputFailure.h>
#include <Win32/WinError.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Sets up the causes of a failed recording in a temporary folder, such as a missing folder, a lock
// or a folder in the file's place, and compares the line made from path and HRESULT with the
// expected text. A full disk is represented by its error codes alone. The fixture owns the folder
// and undoes mounts and permissions before deleting it. Wide converts byte by byte, which is right
// for ASCII paths only.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class OutputFailureReasonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/mc_output_failure_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The mount has to go before the folder is deleted, since nothing can be removed through it.
    if (!readOnly_.empty()) ::umount2(readOnly_.c_str(), MNT_DETACH);
    std::error_code ec;
    // The ec argument absorbs the error when no closed folder was made, as in a run as root.
    fs::permissions(dir_ / "closed", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  // A folder no one may write into: a read-only mount for root, who may write anywhere else.
  std::string ReadOnlyFolder() {
    if (geteuid() != 0) {
      fs::create_directory(dir_ / "closed");
      fs::permissions(dir_ / "closed", fs::perms::owner_read | fs::perms::owner_exec);
      return (dir_ / "closed").string();
    }
    const fs::path ro = dir_ / "ro";
    fs::create_directory(ro);
    // Even root may be refused a mount, for instance in a container. The empty result then drops
    // this one case instead of failing the test.
    if (::mount("tmpfs", ro.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) return std::string();
    readOnly_ = ro.string();
    return readOnly_;
  }
  fs::path dir_;
  // Set only once the mount has succeeded, which tells TearDown that there is something to
  // unmount.
  std::string readOnly_;
};

TEST_F(OutputFailureReasonTest, EachCauseGetsItsLineNamingTheFileOrFolder) {
  const std::string existing = (dir_ / "existing.mp4").string();
  std::ofstream(existing) << "old";
  const std::string locked = (dir_ / "locked.mp4").string();
  std::ofstream(locked) << "old";
  const int lockFd = ::open(locked.c_str(), O_RDONLY);
  ASSERT_GE(lockFd, 0);
  // A flock lock belongs to this one opening of the file, so another opening conflicts with it
  // even within the same process. The descriptor stays open until all rows are checked.
  ASSERT_EQ(::flock(lockFd, LOCK_EX), 0) << "another writer holds the file";
  fs::create_directory(dir_ / "folder.mp4");

  struct Case {
    std::string file;
    HRESULT hr;
    std::wstring reason;
  };
  const std::string missing = (dir_ / "absent").string();
  std::vector<Case> cases = {
      {existing, STG_E_MEDIUMFULL, L"The disk is full: " + Wide(existing)},
      {existing, HRESULT_FROM_WIN32(ERROR_DISK_FULL), L"The disk is full: " + Wide(existing)},
      {missing + "/out.mp4", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), L"The folder does not exist: " + Wide(missing)},
      {(dir_ / "folder.mp4").string(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
       L"The path is a folder: " + Wide((dir_ / "folder.mp4").string())},
      {locked, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), L"The file is locked: " + Wide(locked)},
      // A cause the program does not know of gets no line.
      {existing, E_FAIL, L""},
  };
  const std::string closed = ReadOnlyFolder();
  if (!closed.empty())
    cases.push_back({closed + "/out.mp4", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                     L"The folder cannot be written: " + Wide(closed)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(OutputFailureReason(Wide(c.file).c_str(), c.hr), c.reason);
  }
  ::close(lockFd);

  // The system's text stays as it is, the reason follows on a line of its own.
  const std::wstring message = L"Unable to start output with specified settings!\nReview your output settings.";
  // E_FAIL names no cause, and for an existing file it gave no line above. The line here must
  // therefore come from looking at the path itself.
  EXPECT_EQ(WithOutputFailureReason(message.c_str(), Wide(missing + "/out.mp4").c_str(), E_FAIL),
            message + L"\nThe folder does not exist: " + Wide(missing));
  // With no reason to add, the message comes back unchanged, without a line break at its end.
  EXPECT_EQ(WithOutputFailureReason(message.c_str(), Wide(existing).c_str(), E_FAIL), message);
}

}  // namespace
