// The program's file associations reach the desktop's MIME and application files in the user's folders.
#include <Registry/Registry.h>
#include <Shell/ShlObj.h>
#include <Win32/ModuleApi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TempFolder.h"

namespace {
// A file that cannot be opened reads as an empty string. Searches for expected text then fail as
// they should, without a separate check that the file exists.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Stores the command as the key's default value, creating the key when needed. A failed ASSERT
// leaves only this helper, not the test that called it.
void SetCommand(const std::wstring& key, const std::wstring& value) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                           nullptr));
  // The null name selects the default value. The size is in bytes and includes the terminating
  // null, as REG_SZ data requires.
  RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}
}  // namespace

// Associations whose command names this program become a MIME type with its glob, a desktop entry that
// opens the file with the program's own arguments, and the type's default application; another
// program's association and the user's other defaults are left alone, and publishing again changes
// nothing.
TEST(DesktopAssociations, TheProgramsAssociationsReachTheDesktop) {
  TempFolder home;
  // The three variables lead the registry, the data folder and the configuration into the
  // temporary home. They are set before the first registry call so that the user's own files stay
  // out of the test.
  setenv("MC_REGISTRY_DIR", (home.Path() + "/registry").c_str(), 1);
  setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
  // One entry in each section belongs to other programs; both must still be there after
  // publishing.
  home.Write("config/mimeapps.list", "[Default Applications]\ntext/plain=editor.desktop\n\n[Added Associations]\nimage/png=viewer.desktop;\n");
  // The buffer has one element more than the call is told about, and it is zeroed, so the text is
  // terminated even when the path fills it.
  WCHAR self[MAX_PATH + 1] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const std::wstring quoted = std::wstring(L"\"") + self + L"\"";
  SetCommand(L".set\\Shell\\Open\\Command", quoted + L" /file:\"%1\"");
  SetCommand(L".scene\\Shell\\Open\\Command", quoted + L" /scene:\"%1\"");
  // This command names a different program, so no desktop entry may come from it.
  SetCommand(L".other\\Shell\\Open\\Command", L"\"/usr/bin/another\" \"%1\"");

  // The files are read right after this call, so the publishing has to be complete when it
  // returns.
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);

  const std::string program = std::filesystem::path(self).string();
  const std::string name = std::filesystem::path(program).filename().string();
  std::string id;
  // The expected identifier keeps letters and digits in lower case: "shell_tests" becomes
  // "shelltests". The cast to unsigned char is needed because the character functions are
  // undefined for negative values.
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c))) id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string apps = home.Path() + "/data/applications/";
  struct Case {
    const char* extension;
    // The quoted "%1" of the registry command turns into the desktop entry's bare %f, while the
    // switch before it stays: /file:"%1" becomes /file:%f.
    const char* argument;
  } cases[] = {{"set", " /file:%f"}, {"scene", " /scene:%f"}};
  for (const Case& c : cases) {
    const std::string entry = Read(apps + id + "-" + c.extension + ".desktop");
    // The line break in the searched text pins the end of the line, so an additional argument
    // after %f would fail the check.
    EXPECT_NE(std::string::npos, entry.find("Exec=\"" + program + "\"" + c.argument + "\n")) << entry;
    EXPECT_NE(std::string::npos, entry.find("MimeType=application/x-" + id + "-" + c.extension + ";\n")) << entry;
    EXPECT_NE(std::string::npos, entry.find("Type=Application\n")) << entry;
    EXPECT_NE(std::string::npos, Read(home.Path() + "/data/mime/packages/" + id + ".xml")
                                     .find("<glob pattern=\"*." + std::string(c.extension) + "\"/>"));
  }
  EXPECT_FALSE(std::filesystem::exists(apps + id + "-other.desktop")) << "another program's association";
  const std::string list = Read(home.Path() + "/config/mimeapps.list");
  EXPECT_NE(std::string::npos, list.find("text/plain=editor.desktop\n"));
  EXPECT_NE(std::string::npos, list.find("image/png=viewer.desktop;\n"));
  EXPECT_NE(std::string::npos, list.find("application/x-" + id + "-set=" + id + "-set.desktop\n")) << list;
  // The new default has to stand before the next section's heading, thus inside [Default
  // Applications]. A missing entry fails too, since find then returns npos, the largest value.
  EXPECT_LT(list.find("application/x-" + id + "-scene="), list.find("[Added Associations]")) << list;
  // The MIME database knows the glob when shared-mime-info is installed.
  if (std::filesystem::exists("/usr/bin/update-mime-database"))
    EXPECT_NE(std::string::npos, Read(home.Path() + "/data/mime/globs2").find("application/x-" + id + "-set:*.set"));

  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  EXPECT_EQ(list, Read(home.Path() + "/config/mimeapps.list")) << "publishing again changes nothing";
  // The environment belongs to the whole process; without this, later tests would still be pointed
  // at this test's home.
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("MC_REGISTRY_DIR");
}

// Types that the program's installer registered for its extensions (same family of names) are the ones
// its entries and defaults name; the installed package stays as it is, so the two never disagree.
TEST(DesktopAssociations, TypesTheInstallerRegisteredAreKept) {
  TempFolder home;
  setenv("MC_REGISTRY_DIR", (home.Path() + "/registry").c_str(), 1);
  setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
  WCHAR self[MAX_PATH + 1] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const std::wstring quoted = std::wstring(L"\"") + self + L"\"";
  SetCommand(L".set\\Shell\\Open\\Command", quoted + L" /file:\"%1\"");
  SetCommand(L".scene\\Shell\\Open\\Command", quoted + L" /scene:\"%1\"");
  std::string id;
  for (char c : std::filesystem::path(self).filename().string())
    if (std::isalnum(static_cast<unsigned char>(c))) id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The project type deliberately differs from the "-set" name that would be formed from the
  // extension, which shows whether the installed type was taken. The scene type is the same either
  // way.
  const std::string project = "application/x-" + id + "-project", scene = "application/x-" + id + "-scene";
  // This is the same path the first test reads the generated package from, so publishing would
  // overwrite it if it did not notice the installed types.
  const std::string package = home.Write(
      "data/mime/packages/" + id + ".xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + project + "\"><sub-class-of type=\"application/xml\"/><glob pattern=\"*.set\"/>"
      "<root-XML namespaceURI=\"\" localName=\"Project\"/></mime-type>\n"
      "  <mime-type type=\"" + scene + "\"><glob pattern=\"*.scene\"/></mime-type>\n</mime-info>\n");
  // Kept to compare the whole package after publishing, not just its types.
  const std::string installed = Read(package);
  // What update-mime-database made of it; another program's type of the glob is not taken.
  home.Write("data/mime/globs2", "50:application/x-other-set:*.set\n50:" + project + ":*.set\n50:" + scene + ":*.scene\n");

  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);

  EXPECT_EQ(installed, Read(package));
  // The entry is still named after the extension; only its MIME type comes from the installed
  // package.
  EXPECT_NE(std::string::npos, Read(home.Path() + "/data/applications/" + id + "-set.desktop").find("MimeType=" + project + ";\n"));
  EXPECT_NE(std::string::npos, Read(home.Path() + "/data/applications/" + id + "-scene.desktop").find("MimeType=" + scene + ";\n"));
  const std::string list = Read(home.Path() + "/config/mimeapps.list");
  EXPECT_NE(std::string::npos, list.find(project + "=" + id + "-set.desktop\n")) << list;
  // No default may appear for a type formed from the extension beside the installed one, or .set
  // files would have two competing types.
  EXPECT_EQ(std::string::npos, list.find("application/x-" + id + "-set=")) << list;
  if (std::filesystem::exists("/usr/bin/update-mime-database"))
    EXPECT_EQ(std::string::npos, Read(home.Path() + "/data/mime/globs2").find("application/x-" + id + "-set:")) << "no second type";
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("MC_REGISTRY_DIR");
}
