// An enumeration of the installed image compressors or audio encoders of the movie toolbox; the audio
// list starts with the uncompressed entry.
#pragma once

#include <QuickTime/MovieToolbox.h>

#include "IQuickTimeWriter.h"

class CQuickTimeWriter;

class CEnumCodecs : public IEnumCodecs {
 public:
  // Holds a reference on the writer for its life; starts with one reference of its own.
  CEnumCodecs(CQuickTimeWriter* writer, OSType type);
  virtual ~CEnumCodecs();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG count, CODEC_INFO** codecs, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumCodecs** clone) override;

 private:
  LONG m_position = 0;
  CQuickTimeWriter* m_writer;
  volatile LONG m_references = 1;
  OSType m_type;
  LONG m_count = 0;
};
