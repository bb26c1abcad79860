/*
 * Signs real files with freshly made keys and checks the result code for each way a signature can
 * be good or fail. The suite setup makes two publishers in a temporary folder, puts one
 * certificate in the trusted folder and points MC_TRUSTED_PUBLISHERS there, which must happen
 * before the first check. A separate test covers arguments refused before any file is read, so it
 * needs neither keys nor openssl.
 */
#include <Crypto/WinTrust.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "TestSigner.h"

namespace {

// Publishers "Maker" (trusted) and "Stranger" (not trusted); files signed by either or by none.
class WinTrustTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name into this array, so it cannot be a literal.
    char pattern[] = "/tmp/mctrustXXXXXX";
    s_root = mkdtemp(pattern);
    std::system(("mkdir -p " + s_root + "/keys " + s_root + "/trusted").c_str());
    s_ready = MakeTestPublisher(s_root + "/keys", "Maker") && MakeTestPublisher(s_root + "/keys", "Stranger");
    // This copy is the whole difference between the two publishers.
    std::system(("cp " + s_root + "/keys/Maker.pem " + s_root + "/trusted/").c_str());
    setenv("MC_TRUSTED_PUBLISHERS", (s_root + "/trusted").c_str(), 1);
  }
  static void TearDownTestSuite() { std::system(("rm -rf " + s_root).c_str()); }

  // Replaces an existing file, which lets a test alter one after signing it.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = s_root + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static LONG Check(const std::string& path) {
    // Widens byte by byte, which is right for the ASCII paths used here. The string must live
    // until the call returns, since file points into it.
    std::wstring wide(path.begin(), path.end());
    WINTRUST_FILE_INFO file = {sizeof(file), wide.c_str(), nullptr, nullptr};
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    return WinVerifyTrust(nullptr, &action, &data);
  }

  static std::string s_root;
  static bool s_ready;
};

std::string WinTrustTest::s_root;
bool WinTrustTest::s_ready = false;

TEST_F(WinTrustTest, SignaturesOfTrustedPublishersOnly) {
  // Setup records its outcome, and the test stops here when openssl could not make the keys.
  ASSERT_TRUE(s_ready);
  // The explicit length, 9 + 1 + 5, keeps the zero byte and what follows it.
  std::string good = Write("good.bin", std::string("installer\0bytes", 15));
  ASSERT_TRUE(SignTestFile(good, s_root + "/keys", "Maker"));
  std::string stranger = Write("stranger.bin", "other bytes");
  ASSERT_TRUE(SignTestFile(stranger, s_root + "/keys", "Stranger"));
  std::string altered = Write("altered.bin", "original");
  ASSERT_TRUE(SignTestFile(altered, s_root + "/keys", "Maker"));
  // Same length, one byte changed, while the signature of the old bytes stays beside it.
  Write("altered.bin", "0riginal");
  std::string unsigned_ = Write("unsigned.bin", "plain");
  std::string garbage = Write("garbage.bin", "plain");
  // A signature file that is neither DER nor PEM counts as no signature.
  Write("garbage.bin.p7s", "not a signature");

  struct Case {
    std::string path;
    LONG result;
  } cases[] = {
      {good, 0},
      {stranger, CERT_E_UNTRUSTEDROOT},
      {altered, TRUST_E_BAD_DIGEST},
      {unsigned_, TRUST_E_NOSIGNATURE},
      {garbage, TRUST_E_NOSIGNATURE},
  };
  for (const Case& c : cases) EXPECT_EQ(Check(c.path), c.result) << c.path;

  WCHAR name[256];
  std::wstring wide(good.begin(), good.end());
  ASSERT_EQ(McGetSignaturePublisher(wide.c_str(), name, 256), 0);
  EXPECT_STREQ(name, L"CN=Maker,O=Test");
  std::wstring other(stranger.begin(), stranger.end());
  EXPECT_EQ(McGetSignaturePublisher(other.c_str(), name, 256), CERT_E_UNTRUSTEDROOT);
  // The buffer held Maker's name from the call before, so this shows that failure clears it.
  EXPECT_STREQ(name, L"");
}

TEST(WinTrustArguments, UnknownActionAndSubject) {
  GUID other = {};
  WINTRUST_DATA data = {};
  EXPECT_EQ(WinVerifyTrust(nullptr, &other, &data), TRUST_E_PROVIDER_UNKNOWN);
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // The action is now right, but dwUnionChoice is 0 and so does not select a file.
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), TRUST_E_SUBJECT_FORM_UNKNOWN);
}

}  // namespace
