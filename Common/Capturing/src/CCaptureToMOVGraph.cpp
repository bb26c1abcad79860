/*
 * Renders video and audio uncompressed into the QuickTime writer, which does the encoding with the
 * codecs chosen in the options.
 */
#include <Capturing/CCaptureToMOVGraph.h>

#include <Capturing/EncoderInterfaces.h>
#include <Capturing/FilterClassIds.h>
#include <Options/QuickTimeOptions.h>

const CLSID& CCaptureToMOVGraph::WriterClass() const { return CLSID_QuickTimeWriter; }

HRESULT CCaptureToMOVGraph::BuildVideo(IPin* videoPin) {
  // Codecs of 0 leave the writer's own; one the writer refuses leaves its own too.
  auto* options = static_cast<CQuickTimeOptions*>(OptionsOf(OutputTypeQuickTime));
  IQuickTimeWriter* writer = nullptr;
  // The codecs are handed over before the video is connected; without QuickTime options or this
  // interface, the writer is rendered to as it stands.
  if (options && SUCCEEDED(m_writer->QueryInterface(IID_IQuickTimeWriter, reinterpret_cast<void**>(&writer)))) {
    if (options->AudioCodec) writer->SetAudioCodec(static_cast<DWORD>(options->AudioCodec));
    if (options->VideoCodec) writer->SetVideoCodec(static_cast<DWORD>(options->VideoCodec));
    writer->Release();
  }
  return Render(videoPin, nullptr, m_writer);
}

HRESULT CCaptureToMOVGraph::BuildAudio(IPin* audioPin) { return Render(audioPin, nullptr, m_writer); }
