// A program built on the framework's entry: its application object writes what it was started with
// to the file named by MC_MFC_APP_OUT and ends with exit code 7.
#include <Mfc/AfxWin.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class ProgramApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    const char* out = std::getenv("MC_MFC_APP_OUT");
    if (!out) return FALSE;
    CStringA text(m_lpCmdLine);
    text += "|";
    text += CStringA(m_pszAppName);
    if (FILE* f = std::fopen(out, "wb")) {
      std::fwrite(text.GetString(), 1, static_cast<size_t>(text.GetLength()), f);
      std::fclose(f);
    }
    return FALSE;
  }
  int ExitInstance() override { return 7; }
};

ProgramApp theApp;
