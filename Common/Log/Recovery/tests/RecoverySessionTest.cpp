/*
 * Tests the recovery code against real files in a temporary folder: the file operations, the index
 * and session files, bug reports and the system information. The index tests write Recovery.xml by
 * hand, let a CMattecraftRecovery run over it and then check what was offered and what is still on
 * disk. The session test writes through one object and reads back through another, so only what
 * reached the file counts. Tests that touch the registry point MC_REGISTRY_DIR into their own
 * folder first and unset it at the end.
 */
#include <Recovery/BugReport.h>
#include <Recovery/FileOperations.h>
#include <Recovery/MattecraftRecovery.h>
#include <Recovery/SystemInfo.h>
#include <Registry/Registry.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace {

// Widens byte by byte, which is right for ASCII text only.
std::wstring W(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Replaces the whole index with one entry. The recovery path must end in a slash and its folder
// must exist; the ID goes in unescaped, so callers can write malformed ones.
void WriteIndex(const std::string& recovery, const std::string& id, const char* failed) {
  WriteWholeFile(recovery + "Recovery.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Recovery><ID Failed=\"" +
                                                std::string(failed) + "\">" + id + "</ID></Recovery>\n");
}

}  // namespace

TEST(FileOperations, DeletionRemovesLinksButNeverWhatTheyPointAt) {
  TempFolder temp;
  const std::string outside = temp.Path() + "/outside";
  const std::string session = temp.Path() + "/session";
  ASSERT_TRUE(CreateDirectoryRecursive(W(outside + "/keep").c_str()));
  WriteWholeFile(outside + "/keep/precious.txt", "precious");
  ASSERT_TRUE(CreateDirectoryRecursive(W(session + "/a/b").c_str())) << "two missing levels are created";
  WriteWholeFile(session + "/a/b/file.txt", "x");
  ASSERT_EQ(symlink(outside.c_str(), (session + "/a/linkdir").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/keep/precious.txt").c_str(), (session + "/linkfile").c_str()), 0);

  // Passing the link itself is refused, so emptying a folder cannot start inside a linked one.
  // Below, the same link is met within the session folder and is removed as an entry.
  EXPECT_FALSE(DeleteFolderRecursive(W(session + "/a/linkdir").c_str())) << "a link is not a folder to empty";
  EXPECT_TRUE(DeleteFolderRecursive(W(session).c_str()));
  // PathExists does not follow links, so even a dangling link left behind would count as existing.
  EXPECT_FALSE(PathExists(session));
  EXPECT_EQ(ReadWholeFile(outside + "/keep/precious.txt"), "precious");
}

TEST(FileOperations, CopyFileToFailsWhenAWriteFails) {
  TempFolder temp;
  const std::string source = temp.Path() + "/source.bin";
  WriteWholeFile(source, std::string(50000, 'z'));
  ASSERT_TRUE(CreateDirectoryRecursive(W(temp.Path() + "/into").c_str()));
  // The target is an existing folder, so the copy goes into it under the source's own name.
  EXPECT_TRUE(CopyFileTo(W(source).c_str(), W(temp.Path() + "/into").c_str()));
  EXPECT_EQ(ReadWholeFile(temp.Path() + "/into/source.bin"), ReadWholeFile(source));
  // Opening /dev/full works but writing to it reports a full disk, which tests the write path and
  // not the open. Systems without the device skip this check.
  if (access("/dev/full", W_OK) == 0) EXPECT_FALSE(CopyFileTo(W(source).c_str(), L"/dev/full"));
  EXPECT_FALSE(CopyFileTo(W(temp.Path() + "/missing").c_str(), W(temp.Path() + "/copy").c_str()));
}

TEST(FileOperations, BraceGuids) {
  EXPECT_TRUE(IsBraceGuid(L"{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}"));
  // The last three are near misses: a valid GUID with a path behind it, one that is a digit short,
  // and one of the right length with a slash in place of the first dash.
  const wchar_t* bad[] = {L"", L"..", L"../../etc", L"{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}/..",
                          L"{0A1B2C3D-4E5F-6789-ABCD-EF012345678}", L"{0A1B2C3D/4E5F-6789-ABCD-EF0123456789}"};
  for (const wchar_t* text : bad) EXPECT_FALSE(IsBraceGuid(text)) << Narrow(text);
  EXPECT_FALSE(IsBraceGuid(nullptr));
}

TEST(RecoverySessions, IndexNamingAnythingButASessionGuidIsIgnored) {
  TempFolder temp;
  const std::string recovery = temp.Path() + "/Mattecraft/Recovery/";
  ASSERT_TRUE(CreateDirectoryRecursive(W(recovery).c_str()));
  const std::string victim = temp.Path() + "/Mattecraft/victim";
  ASSERT_TRUE(CreateDirectoryRecursive(W(victim).c_str()));
  // The session file is well formed, so a refusal of "../victim" has to come from the ID and not
  // from unreadable content.
  WriteWholeFile(victim + "/Session.xml", "<?xml version=\"1.0\"?><Session/>");
  const char* ids[] = {"../victim", "", "{../../victim}"};
  for (const char* id : ids)
    for (const char* failed : {"false", "true"}) {
      // Written anew for each of the six runs, since a run may change the index. The run ends with
      // the loop body, so its destructor has also had its chance to touch the victim folder.
      WriteIndex(recovery, id, failed);
      CMattecraftRecovery run(temp.WPath().c_str());
      EXPECT_EQ(run.GetFailedSession(), nullptr) << id;
    }
  EXPECT_TRUE(PathExists(victim + "/Session.xml"));
}

TEST(RecoverySessions, FailedIndexWhoseSessionCannotBeReadOffersNothingAndKeepsItsFiles) {
  TempFolder temp;
  const std::string recovery = temp.Path() + "/Mattecraft/Recovery/";
  ASSERT_TRUE(CreateDirectoryRecursive(W(recovery).c_str()));
  WriteIndex(recovery, "{11111111-2222-3333-4444-555555555555}", "true");
  {
    CMattecraftRecovery run(temp.WPath().c_str());
    EXPECT_EQ(run.GetFailedSession(), nullptr) << "folder gone";
  }
  const std::string broken = recovery + "{22222222-2222-3333-4444-555555555555}/";
  ASSERT_TRUE(CreateDirectoryRecursive(W(broken).c_str()));
  // Cut off in the middle, so the XML cannot be parsed. The bytes must still be the same after the
  // run.
  WriteWholeFile(broken + "Session.xml", "<Session><Params>");
  WriteIndex(recovery, "{22222222-2222-3333-4444-555555555555}", "true");
  {
    CMattecraftRecovery run(temp.WPath().c_str());
    EXPECT_EQ(run.GetFailedSession(), nullptr) << "malformed session file";
  }
  EXPECT_EQ(ReadWholeFile(broken + "Session.xml"), "<Session><Params>");
}

TEST(RecoverySessions, SessionFileKeepsParamsFilesAndTarget) {
  TempFolder temp;
  std::wstring id;
  {
    CRecoverySession session(W(temp.Path() + "/").c_str());
    // A rejected ID leaves the session unstarted, so the next Start works; once started, another
    // ID is refused.
    EXPECT_FALSE(session.Start(L"not-a-guid"));
    ASSERT_TRUE(session.Start(L"{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}"));
    EXPECT_FALSE(session.Start(L"{0A1B2C3D-4E5F-6789-ABCD-EF0123456780}"));
    id = session.GetID();
    session.AddParam(L"MCVersion", nullptr);
    // A name with a space cannot be an XML name, so this parameter is dropped. That leaves three:
    // SessionID, which Start adds itself, MCVersion and MCTarget.
    session.AddParam(L"bad name", L"lost");
    session.AddParam("MCTarget", "Studio 2.0");
    EXPECT_TRUE(session.RecordFile(L"/media/clip.avi"));
    EXPECT_TRUE(session.RecordFile(L"/projects/Show.SET"));
    // Differs from the path before only in case, so it counts as already recorded and the list
    // stays at two files.
    EXPECT_FALSE(session.RecordFile(L"/PROJECTS/show.set"));
  }
  CRecoverySession reopened(W(temp.Path() + "/").c_str());
  ASSERT_TRUE(reopened.Open(id.c_str()));
  const CNamedList& params = reopened.GetParams();
  ASSERT_EQ(params.GetCount(), 3);
  EXPECT_EQ(Narrow(params.GetName(0)), "SessionID");
  EXPECT_EQ(Narrow(params.GetName(1)), "MCVersion");
  EXPECT_EQ(Narrow(params.GetValue(1)), "");
  EXPECT_EQ(Narrow(params.GetValue(2)), "Studio 2.0");
  ASSERT_EQ(reopened.GetFiles().GetCount(), 2);
  // The target is the .SET file although the clip was recorded first.
  EXPECT_EQ(Narrow(reopened.GetTarget()), "/projects/Show.SET");
}

TEST(BugReport, PartsByFlags) {
  TempFolder temp;
  setenv("MC_REGISTRY_DIR", (temp.Path() + "/registry").c_str(), 1);
  CRecoverySession session(W(temp.Path() + "/").c_str());
  EXPECT_EQ(session.CreateBugReport(BUGREPORT_LOG, nullptr, nullptr), nullptr) << "no ID yet";
  ASSERT_TRUE(session.Start(L"{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}"));
  EXPECT_EQ(session.CreateBugReport(0, nullptr, nullptr), nullptr);
  const std::string extra = temp.Path() + "/extra.bin";
  WriteWholeFile(extra, "extra");
  // The parts are listed in a fixed order whatever the order of the flags: system information,
  // media information, the caller's file, details.
  CBugReport* report = session.CreateBugReport(BUGREPORT_SYSTEMINFO | BUGREPORT_MEDIAINFO | BUGREPORT_FILE |
                                                   BUGREPORT_DETAILS,
                                               W(extra).c_str(), L"Steps: open, crash \u00e9");
  ASSERT_NE(report, nullptr);
  // A GUID in braces: 32 digits, 4 dashes and 2 braces make 38 characters.
  EXPECT_EQ(std::wstring(report->GetReportID()).size(), 38u);
  EXPECT_NE(std::wstring(report->GetReportID()), std::wstring(report->GetSessionID()));
  ASSERT_EQ(report->GetFiles().GetCount(), 4);
  std::string info = ReadWholeFile(Narrow(report->GetFiles().GetAt(0)));
  EXPECT_NE(info.find("<OSMajorVersion>"), std::string::npos);
  EXPECT_NE(info.find("<Codecs>"), std::string::npos);
  EXPECT_NE(ReadWholeFile(Narrow(report->GetFiles().GetAt(1))).find("<Media"), std::string::npos);
  EXPECT_EQ(Narrow(report->GetFiles().GetAt(2)), extra);
  // The details are stored as UTF-8, so the one character U+00E9 becomes the two bytes C3 A9.
  EXPECT_EQ(ReadWholeFile(Narrow(report->GetFiles().GetAt(3))), "Steps: open, crash \xc3\xa9");
  // Copied because the report is deleted before the path is checked. Deleting it removes its
  // folder, while the caller's file stays, as it was listed under its own path and not moved.
  std::string folder = Narrow(report->GetFolder());
  delete report;
  EXPECT_FALSE(PathExists(folder));
  EXPECT_TRUE(PathExists(extra));

  // A missing file and null details add no part, yet the report and its folder are still made.
  report = session.CreateBugReport(BUGREPORT_DETAILS | BUGREPORT_FILE, L"/no/such/file", nullptr);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->GetFiles().GetCount(), 0);
  EXPECT_TRUE(PathExists(Narrow(report->GetFolder())));
  delete report;
  unsetenv("MC_REGISTRY_DIR");
}

TEST(SystemInfo, FilterValuesAreReadWithinTheirLength) {
  TempFolder temp;
  setenv("MC_REGISTRY_DIR", (temp.Path() + "/registry").c_str(), 1);
  const wchar_t* instances = L"CLSID\\{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Instance\\";
  struct Value {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> data;
  };
  auto make = [&](const wchar_t* instance, const std::vector<Value>& values) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(instances) + instance).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const Value& v : values)
      ASSERT_EQ(RegSetValueExW(key, v.name, 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size())), ERROR_SUCCESS);
    RegCloseKey(key);
  };
  const std::wstring friendly = L"Test codec";
  // The registry stores strings with their terminator, hence the size plus one.
  std::vector<BYTE> text(reinterpret_cast<const BYTE*>(friendly.c_str()),
                         reinterpret_cast<const BYTE*>(friendly.c_str() + friendly.size() + 1));
  make(L"A", {{L"FriendlyName", REG_SZ, text},
              {L"FilterData", REG_BINARY, {2, 0, 0, 0, 0, 0, 0x60, 0, 9, 9}},
              {L"Short", REG_DWORD, {0x34, 0x12}},
              {L"Bytes", REG_BINARY, {1, 2, 255}}});
  // Holds the version but only two of the merit's four bytes.
  make(L"B", {{L"FilterData", REG_BINARY, {2, 0, 0, 0, 0, 0}}});

  CSystemInfo info;
  info.m_sections = 4;
  const std::string path = temp.Path() + "/SystemInfo.xml";
  ASSERT_EQ(info.Save(W(path).c_str()), S_OK);
  std::string xml = ReadWholeFile(path);
  for (const char* expected : {"<FriendlyName>Test codec</FriendlyName>", "<Merit>6291456</Merit>",
                               "<Usage>NORMAL</Usage>", "<Version>2</Version>", "<Short>4660</Short>",
                               "<Bytes>01 02 FF</Bytes>", "<AudioCompressors", "<LegacyFilters"})
    EXPECT_NE(xml.find(expected), std::string::npos) << expected;
  EXPECT_EQ(xml.find("<FilterData>"), std::string::npos) << "left out unless asked for";
  // Finds the filter element after the first, which is instance B if the instances are written in
  // order. The search for a merit then runs from there to the end of the text.
  size_t second = xml.find("<Filter", xml.find("<Filter>") + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(xml.find("<Merit>", second), std::string::npos) << "six bytes hold no merit";
  unsetenv("MC_REGISTRY_DIR");
}
