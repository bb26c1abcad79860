#pragma once
// AAC encoder calls in the FAAC style: open with the rate and channels, adjust the configuration,
// feed PCM one frame at a time, flush with an empty call. Only AAC Low Complexity is produced.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* faacEncHandle;

enum { MPEG4 = 0, MPEG2 = 1 };
enum { MAIN = 1, LOW = 2, SSR = 3, LTP = 4 };
enum { JOINT_NONE = 0, JOINT_MS = 1, JOINT_IS = 2 };
enum { RAW_STREAM = 0, ADTS_STREAM = 1 };
enum { FAAC_INPUT_NULL = 0, FAAC_INPUT_16BIT = 1, FAAC_INPUT_24BIT = 2, FAAC_INPUT_32BIT = 3, FAAC_INPUT_FLOAT = 4 };
enum { SHORTCTL_NORMAL = 0, SHORTCTL_NOSHORT = 1, SHORTCTL_NOLONG = 2 };

typedef struct faacEncConfiguration
{
    int version;
    const char* name;
    const char* copyright;
    unsigned int mpegVersion;
    unsigned int aacObjectType;
    unsigned int jointmode;    // mid/side coding
    unsigned int useLfe;
    unsigned int useTns;
    unsigned long bitRate;     // per channel, bits per second
    unsigned int bandWidth;    // Hz, 0 lets the encoder choose
    unsigned long quantqual;
    unsigned int outputFormat; // RAW_STREAM or ADTS_STREAM
    unsigned int inputFormat;  // FAAC_INPUT_*
    int shortctl;
} faacEncConfiguration, *faacEncConfigurationPtr;

// Opens an encoder; writes the samples to pass per call (all channels) and the largest frame in bytes.
faacEncHandle faacEncOpen(unsigned long sampleRate, unsigned int numChannels, unsigned long* inputSamples,
                          unsigned long* maxOutputBytes);
faacEncConfigurationPtr faacEncGetCurrentConfiguration(faacEncHandle handle);
// 1 when the configuration was taken, 0 when refused (the previous one stays).
int faacEncSetConfiguration(faacEncHandle handle, faacEncConfigurationPtr config);
// The AudioSpecificConfig in a malloc'd buffer the caller frees; 0 on success.
int faacEncGetDecoderSpecificInfo(faacEncHandle handle, unsigned char** buffer, unsigned long* size);
// Encodes samplesInput samples (0 flushes); returns the bytes written (0: no frame yet) or -1.
int faacEncEncode(faacEncHandle handle, int32_t* inputBuffer, unsigned int samplesInput, unsigned char* outputBuffer,
                  unsigned int bufferSize);
int faacEncClose(faacEncHandle handle);

#ifdef __cplusplus
}
#endif
