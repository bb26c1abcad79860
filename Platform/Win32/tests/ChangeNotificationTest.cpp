/*
 * Tests folder change notifications against real changes in a temporary folder that SetUp creates,
 * with one subfolder, and TearDown removes. The tests open watches, change files through ordinary
 * system calls and then look at whether the watch handle is signalled. Waits of 0 only poll, while
 * 10000 ms is an upper limit for a change that is expected to arrive.
 */
#include <Win32/FileApi.h>
#include <Win32/Synch.h>
#include <Win32/WinError.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class ChangeNotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mcwatchXXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
    m_root = mkdtemp(pattern);
    mkdir((m_root + "/sub").c_str(), 0700);
  }
  void TearDown() override { std::system(("rm -rf " + m_root).c_str()); }
  // Widens byte by byte, which is right only for ASCII paths.
  std::wstring Wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }
  void Touch(const std::string& path, const char* text = "x") { std::ofstream(path) << text; }

  std::string m_root;
};

TEST_F(ChangeNotificationTest, SignalsChangesWithinItsWaitAndRearms) {
  HANDLE watch = FindFirstChangeNotificationW(Wide(m_root).c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(watch, INVALID_HANDLE_VALUE);
  EXPECT_EQ(WaitForSingleObject(watch, 0), (DWORD)WAIT_TIMEOUT);
  Touch(m_root + "/new.txt");
  EXPECT_EQ(WaitForSingleObject(watch, 10000), (DWORD)WAIT_OBJECT_0);
  // Rearming clears the signal, so the poll that follows must time out again.
  ASSERT_TRUE(FindNextChangeNotification(watch));
  EXPECT_EQ(WaitForSingleObject(watch, 0), (DWORD)WAIT_TIMEOUT);
  // Writing to a file is no change of names; removing it is.
  Touch(m_root + "/new.txt", "more");
  unlink((m_root + "/new.txt").c_str());
  EXPECT_EQ(WaitForSingleObject(watch, 10000), (DWORD)WAIT_OBJECT_0);
  EXPECT_TRUE(FindCloseChangeNotification(watch));
  // Once closed, the handle must be refused.
  EXPECT_FALSE(FindNextChangeNotification(watch));
}

TEST_F(ChangeNotificationTest, SubtreesAndFilters) {
  HANDLE tree = FindFirstChangeNotificationW(Wide(m_root).c_str(), TRUE, FILE_NOTIFY_CHANGE_LAST_WRITE);
  HANDLE top = FindFirstChangeNotificationW(Wide(m_root).c_str(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
  ASSERT_NE(tree, INVALID_HANDLE_VALUE);
  ASSERT_NE(top, INVALID_HANDLE_VALUE);
  mkdir((m_root + "/sub/deeper").c_str(), 0700);
  Touch(m_root + "/sub/deeper/file.txt");
  // Waiting here first shows that the change has been delivered before the other watch is polled.
  EXPECT_EQ(WaitForSingleObject(tree, 10000), (DWORD)WAIT_OBJECT_0);
  // The same change, already seen below, never reaches the watch of the top folder alone.
  EXPECT_EQ(WaitForSingleObject(top, 0), (DWORD)WAIT_TIMEOUT);
  CloseHandle(tree);
  CloseHandle(top);
  EXPECT_EQ(FindFirstChangeNotificationW(L"/nonexistent/folder", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME),
            INVALID_HANDLE_VALUE);
  DWORD error = GetLastError();
  EXPECT_TRUE(error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) << error;
}

}  // namespace
