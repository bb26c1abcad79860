/*
 * Builds the options of all output types and owns them through one list of pointers. Objects enter
 * and leave that list by themselves, from the COptions constructor and destructor, so an object
 * may also be deleted from outside.
 */
#include <Options/OptionsProvider.h>

#include <Options/AVCHDOptions.h>
#include <Options/AviOptions.h>
#include <Options/FLVOptions.h>
#include <Options/ImagesOptions.h>
#include <Options/MKVOptions.h>
#include <Options/MTSOptions.h>
#include <Options/Mp4Options.h>
#include <Options/Mpeg2Options.h>
#include <Options/QuickTimeOptions.h>
#include <Options/VC1HDOptions.h>
#include <Options/WMVOptions.h>

#include <algorithm>

// The results of new are not kept here, because registration already puts them in the list. The
// order of these lines is the order GetOptionsAt shows.
COptionsProvider::COptionsProvider() {
  // Each object registers itself with its owner.
  new CAviOptions(this);
  new CImagesOptions(this);
  new CQuickTimeOptions(this);
  new CWMVOptions(this);
  new CMp4Options(this);
  new CMpeg2Options(this);
  new CFLVOptions(this);
  new CMKVOptions(this);
  new CMTSOptions(this);
  new CAVCHDOptions(this);
  new CVC1HDOptions(this);
}

// The loop ends because deleting the front object removes it from the list, which needs its Owner
// to be still this provider.
COptionsProvider::~COptionsProvider() {
  // Each object unregisters itself when deleted.
  while (!m_options.empty()) delete m_options.front();
}

COptions* COptionsProvider::FindOptions(int type) const {
  for (COptions* options : m_options)
    if (options->Type == type) return options;
  return nullptr;
}

COptions* COptionsProvider::GetOptionsAt(int index) const {
  if (index < 0 || index >= GetOptionsCount()) return nullptr;
  return m_options[static_cast<size_t>(index)];
}

void COptionsProvider::RegisterOptions(COptions* options) {
  // A second entry for the same object is refused, so the list holds it once.
  if (options && std::find(m_options.begin(), m_options.end(), options) == m_options.end())
    m_options.push_back(options);
}

void COptionsProvider::UnregisterOptions(COptions* options) {
  auto it = std::find(m_options.begin(), m_options.end(), options);
  if (it != m_options.end()) m_options.erase(it);
}
