/*
 * Encodes video and audio with MPEG encoders and renders both into the MPEG-2 muxer. Each build
 * method adds its encoder, sets the bit rate if the options are MPEG-2 ones, and then renders the
 * pin through it.
 */
#include <Capturing/CCaptureToMpeg2Graph.h>

#include <Capturing/EncoderInterfaces.h>
#include <Capturing/FilterClassIds.h>
#include <Options/BitrateOptions.h>

namespace {

// Hands a positive bit rate (bit/s) to the encoder's rate interface.
template <typename Rate>
void SetRate(DSFilterBase* encoder, REFIID iid, int bitrate) {
  // Zero or a negative rate leaves the encoder's default, as does an encoder without the rate
  // interface.
  if (bitrate <= 0) return;
  Rate* rate = nullptr;
  if (FAILED(encoder->QueryInterface(iid, reinterpret_cast<void**>(&rate)))) return;
  rate->SetBitrate(bitrate);
  rate->Release();
}

}  // namespace

const CLSID& CCaptureToMpeg2Graph::WriterClass() const { return CLSID_Mpeg2Muxer; }

HRESULT CCaptureToMpeg2Graph::BuildVideo(IPin* videoPin) {
  const HRESULT hr = AddFilter(CLSID_Mpeg2VideoEncoder, L"MPEG-2 Video Encoder", &m_videoEncoder);
  if (FAILED(hr)) return hr;
  // The type check in OptionsOf is what makes this cast valid.
  if (auto* options = static_cast<CBitrateOptions*>(OptionsOf(OutputTypeMpeg2)))
    SetRate<IMpegVideoEncoderRate>(m_videoEncoder, IID_IMpegVideoEncoderRate, options->VideoBitrate);
  return Render(videoPin, m_videoEncoder, m_writer);
}

HRESULT CCaptureToMpeg2Graph::BuildAudio(IPin* audioPin) {
  const HRESULT hr = AddFilter(CLSID_MpegAudioEncoder, L"MPEG Audio Encoder", &m_audioEncoder);
  if (FAILED(hr)) return hr;
  if (auto* options = static_cast<CBitrateOptions*>(OptionsOf(OutputTypeMpeg2)))
    SetRate<IMpegAudioEncoderRate>(m_audioEncoder, IID_IMpegAudioEncoderRate, options->AudioBitrate);
  return Render(audioPin, m_audioEncoder, m_writer);
}
