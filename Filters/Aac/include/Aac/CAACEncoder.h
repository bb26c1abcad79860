#pragma once
// The FAAC encoder of one input format: AAC-LC, raw frames, with its decoder-specific information.
#include <DirectShow/DShow.h>
#include <Faac/faac.h>

class CAACEncoder
{
public:
    CAACEncoder();
    virtual ~CAACEncoder();

    // Frees the stored format and closes; a 16-bit PCM format is stored and the encoder opened.
    HRESULT SetInputFormat(const WAVEFORMATEX* format);
    HRESULT Open();
    HRESULT Close();
    // Closes, stores the value and reopens when the encoder had been open.
    HRESULT SetBitrate(LONG bitrate);
    LONG GetBitrate() const { return m_bitrate; }
    HRESULT Reset();
    // A CoTaskMemAlloc'd WAVEFORMATEX (tag 0xFF) followed by the decoder-specific information.
    HRESULT GetOutputFormat(WAVEFORMATEX** format, ULONG* size);
    HRESULT Encode(const BYTE* pcm, BYTE* output, ULONG* bytes);
    // Encodes fewer samples than a whole frame (the end of the stream).
    HRESULT EncodePartial(const BYTE* pcm, ULONG samples, BYTE* output, ULONG* bytes);
    HRESULT Flush(BYTE* output, ULONG* bytes);

    bool IsOpen() const { return m_handle != nullptr; }
    const WAVEFORMATEX* InputFormat() const { return m_format; }
    ULONG MaxOutputBytes() const { return m_maxOutputBytes; }
    ULONG InputSamples() const { return m_inputSamples; }

private:
    faacEncHandle m_handle = nullptr;
    WAVEFORMATEX* m_format = nullptr;
    BYTE* m_info = nullptr;
    ULONG m_infoSize = 0;
    ULONG m_maxOutputBytes = 0;
    ULONG m_inputSamples = 0;
    LONG m_bitrate = 128000;
};
