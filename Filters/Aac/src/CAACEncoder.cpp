/*
 * Wraps one FAAC encoder handle together with the input format it was opened for. SetInputFormat
 * copies the format and opens the encoder; Open configures it and keeps the decoder-specific
 * information, which GetOutputFormat appends to the format it hands out. A new bit rate or a reset
 * closes the handle and opens it again from the stored format. Encode, EncodePartial and Flush end
 * in the same FAAC call and differ in the sample count. Nothing here takes a lock, so callers must
 * serialise their calls.
 */
#include "Aac/CAACEncoder.h"

#include <Com/Com.h>

#include <cstdlib>
#include <cstring>

CAACEncoder::CAACEncoder() = default;

CAACEncoder::~CAACEncoder()
{
    SetInputFormat(nullptr);
}

HRESULT CAACEncoder::SetInputFormat(const WAVEFORMATEX* format)
{
    if (m_format) {
        CoTaskMemFree(m_format);
        m_format = nullptr;
    }
    Close();
    if (!format)
        return S_OK;
    // The old format is gone by now, so a refused one leaves the object closed with no format
    // stored.
    if (format->wBitsPerSample != 16 || format->nChannels == 0 || format->nSamplesPerSec == 0)
        return E_FAIL;
    // cbSize counts the bytes that follow the structure, so the caller's block must really be that
    // long.
    const ULONG size = sizeof(WAVEFORMATEX) + format->cbSize;
    m_format = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(size));
    if (!m_format)
        return E_OUTOFMEMORY;
    std::memcpy(m_format, format, size);
    return Open();
}

HRESULT CAACEncoder::Open()
{
    if (!m_format)
        return E_FAIL;
    if (m_handle)
        return S_FALSE;
    // FAAC writes through unsigned long pointers, whose width may differ from ULONG, so locals
    // take the values first.
    unsigned long inputSamples = 0, maxOutputBytes = 0;
    m_handle = faacEncOpen(m_format->nSamplesPerSec, m_format->nChannels, &inputSamples, &maxOutputBytes);
    if (!m_handle)
        return E_FAIL;
    m_inputSamples = inputSamples;
    m_maxOutputBytes = maxOutputBytes;
    faacEncConfigurationPtr config = faacEncGetCurrentConfiguration(m_handle);
    if (!config) {
        Close();
        return E_FAIL;
    }
    const unsigned channels = m_format->nChannels;
    config->mpegVersion = MPEG4;
    config->aacObjectType = LOW;
    config->jointmode = JOINT_NONE;
    config->useLfe = 0;
    config->useTns = 0;
    config->bandWidth = 0;
    // FAAC wants the rate per channel, while m_bitrate covers them all: 128000 in stereo gives
    // 64000.
    config->bitRate = static_cast<unsigned long>(m_bitrate) / channels;
    config->inputFormat = FAAC_INPUT_16BIT;
    config->shortctl = SHORTCTL_NORMAL;
    config->outputFormat = RAW_STREAM;
    // A refused configuration gets one more try with the same settings at 128000 bit/s in total.
    if (!faacEncSetConfiguration(m_handle, config)) {
        config = faacEncGetCurrentConfiguration(m_handle);
        config->mpegVersion = MPEG4;
        config->aacObjectType = LOW;
        config->jointmode = JOINT_NONE;
        config->useLfe = 0;
        config->useTns = 0;
        config->bandWidth = 0;
        config->bitRate = 128000 / channels;
        config->inputFormat = FAAC_INPUT_16BIT;
        config->shortctl = SHORTCTL_NORMAL;
        config->outputFormat = RAW_STREAM;
        if (!faacEncSetConfiguration(m_handle, config)) {
            Close();
            return E_UNEXPECTED;
        }
    }
    // FAAC may settle on another rate, so the one in force is read back for GetBitrate and the
    // output format to report.
    config = faacEncGetCurrentConfiguration(m_handle);
    if (config && config->bitRate)
        m_bitrate = static_cast<LONG>(channels * config->bitRate);
    unsigned char* info = nullptr;
    unsigned long infoSize = 0;
    if (faacEncGetDecoderSpecificInfo(m_handle, &info, &infoSize) == 0 && info && infoSize) {
        m_info = new BYTE[infoSize];
        std::memcpy(m_info, info, infoSize);
        m_infoSize = infoSize;
    }
    // FAAC allocates this block with malloc and leaves it to the caller; free accepts null.
    std::free(info);
    return S_OK;
}

HRESULT CAACEncoder::Close()
{
    if (!m_handle)
        return S_FALSE;
    faacEncClose(m_handle);
    m_handle = nullptr;
    delete[] m_info;
    m_info = nullptr;
    m_infoSize = 0;
    m_maxOutputBytes = 0;
    m_inputSamples = 0;
    return S_OK;
}

HRESULT CAACEncoder::SetBitrate(LONG bitrate)
{
    if (bitrate == m_bitrate)
        return S_OK;
    // Must be read before Close clears the handle.
    const bool wasOpen = IsOpen();
    Close();
    m_bitrate = bitrate;
    return wasOpen ? Open() : S_OK;
}

HRESULT CAACEncoder::Reset()
{
    if (!m_handle)
        return S_FALSE;
    Close();
    return Open();
}

HRESULT CAACEncoder::GetOutputFormat(WAVEFORMATEX** format, ULONG* size)
{
    if (!format)
        return E_POINTER;
    if (!m_handle) {
        const HRESULT hr = Open();
        if (FAILED(hr))
            return hr;
    }
    const ULONG bytes = sizeof(WAVEFORMATEX) + m_infoSize;
    WAVEFORMATEX* wfx = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(bytes));
    if (!wfx)
        return E_OUTOFMEMORY;
    std::memset(wfx, 0, bytes);
    wfx->wFormatTag = 0xFF;
    wfx->nChannels = m_format->nChannels;
    wfx->nSamplesPerSec = m_format->nSamplesPerSec;
    wfx->nAvgBytesPerSec = static_cast<DWORD>(m_bitrate / 8);
    wfx->nBlockAlign = 1;
    wfx->wBitsPerSample = 0;
    wfx->cbSize = static_cast<WORD>(m_infoSize);
    if (m_infoSize)
        std::memcpy(reinterpret_cast<BYTE*>(wfx) + sizeof(WAVEFORMATEX), m_info, m_infoSize);
    *format = wfx;
    if (size)
        *size = bytes;
    return S_OK;
}

HRESULT CAACEncoder::EncodePartial(const BYTE* pcm, ULONG samples, BYTE* output, ULONG* bytes)
{
    if (!m_handle || !output || !bytes)
        return E_FAIL;
    // The count covers all channels, so a stereo frame of 1024 is 2048 samples. The pointer is
    // cast only to suit FAAC's signature; the configured input format makes it read 16-bit values.
    const int n = faacEncEncode(m_handle, reinterpret_cast<int32_t*>(const_cast<BYTE*>(pcm)), samples, output,
                                m_maxOutputBytes);
    // Zero bytes is a success: the encoder took the input but has no frame ready yet.
    if (n < 0)
        return E_FAIL;
    *bytes = static_cast<ULONG>(n);
    return S_OK;
}

HRESULT CAACEncoder::Encode(const BYTE* pcm, BYTE* output, ULONG* bytes)
{
    return EncodePartial(pcm, m_inputSamples, output, bytes);
}

HRESULT CAACEncoder::Flush(BYTE* output, ULONG* bytes)
{
    // With no samples FAAC gives out what it still holds; callers repeat this until it returns
    // zero bytes.
    return EncodePartial(nullptr, 0, output, bytes);
}
