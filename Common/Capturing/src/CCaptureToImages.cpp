/*
 * Saves the captured video as numbered pictures in a folder, without sound and without an encoder
 * in between. The constructor turns audio off and BuildVideo renders straight into the writer.
 * ConfigureWriter hands that writer a picture format and a target folder derived from the file
 * name.
 */
#include <Capturing/CCaptureToImages.h>

#include <Capturing/FilterClassIds.h>
#include <Options/ImagesOptions.h>
#include <Pickers/PickerInterfaces.h>
#include <Win32/Crt.h>
#include <Win32/FileApi.h>

#include <cwchar>
#include <cwctype>
#include <string>

namespace {

constexpr size_t kPathLength = 260;

// The writer's own pictures: eight digits and a picture extension.
bool IsNumberedPicture(LPCWSTR name) {
  // A shorter name stops at its terminator, which is no digit. "00000012.jpg" passes, while
  // "0000012.jpg" fails at the dot.
  for (int i = 0; i < 8; ++i)
    if (!std::iswdigit(name[i])) return false;
  return wcscasecmp(name + 8, L".jpg") == 0 || wcscasecmp(name + 8, L".png") == 0 ||
         wcscasecmp(name + 8, L".bmp") == 0;
}

// The folder must end in a separator, because the pattern and the file names are appended
// directly.
void DeleteNumberedPictures(const std::wstring& folder) {
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsNumberedPicture(entry.cFileName))
      DeleteFileW((folder + entry.cFileName).c_str());
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

}  // namespace

CCaptureToImages::CCaptureToImages(IDirect3DProvider* provider) : CEncoderChainGraph(provider) {
  m_formatCode = 4;
  m_audio = FALSE;
}

const CLSID& CCaptureToImages::WriterClass() const { return CLSID_McImagesOutput; }

HRESULT CCaptureToImages::BuildVideo(IPin* videoPin) { return Render(videoPin, nullptr, m_writer); }

HRESULT CCaptureToImages::ConfigureWriter() {
  IThumbsPicker* picker = nullptr;
  // Without a writer, a file name or the picker interface nothing is set, yet the result is still
  // success.
  if (!m_writer || !m_fileName ||
      FAILED(m_writer->QueryInterface(IID_IThumbsPicker, reinterpret_cast<void**>(&picker))))
    return 0;
  auto* options = static_cast<CImagesOptions*>(OptionsOf(OutputTypeImages));
  const int format = options ? options->Format : CImagesOptions::FormatJpeg;
  picker->SetFormat(format == CImagesOptions::FormatBmp ? 0 : format == CImagesOptions::FormatPng ? 2 : 1);

  std::wstring folder;
  const DWORD attributes = GetFileAttributesW(m_fileName);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    folder = m_fileName;
    if (folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
  } else {
    WCHAR drive[kPathLength] = {};
    WCHAR dir[kPathLength] = {};
    WCHAR name[kPathLength] = {};
    // The extension is dropped and the bare name becomes a folder: "C:/out/trip.jpg" gives
    // "C:/out/trip/".
    _wsplitpath(m_fileName, drive, dir, name, nullptr);
    folder = std::wstring(drive) + dir + name + L'/';
  }
  // Creation fails when the folder exists, and then old numbered pictures go first. With a missing
  // parent folder the search simply finds nothing.
  if (!CreateDirectoryW(folder.c_str(), nullptr)) DeleteNumberedPictures(folder);
  picker->SetFileName(folder.c_str());
  picker->Release();
  return 0;
}
