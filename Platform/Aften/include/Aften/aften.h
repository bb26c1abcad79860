#pragma once
// A/52 (AC-3) encoder calls in the Aften style: a context the caller allocates, defaults, a few
// settings, one init, then one 1536-sample frame per encode call (no samples flushes). Channels come
// in A/52 order (remap from wave order first).
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum A52SampleFormat {
  A52_SAMPLE_FMT_U8 = 0,
  A52_SAMPLE_FMT_S16,
  A52_SAMPLE_FMT_S20,
  A52_SAMPLE_FMT_S24,
  A52_SAMPLE_FMT_S32,
  A52_SAMPLE_FMT_FLT,
  A52_SAMPLE_FMT_DBL
};

enum AftenEncMode { AFTEN_ENC_MODE_CBR = 0, AFTEN_ENC_MODE_VBR = 1 };

// Audio coding modes (acmod).
enum { A52_ACMOD_DUAL_MONO = 0, A52_ACMOD_MONO, A52_ACMOD_STEREO, A52_ACMOD_3_0, A52_ACMOD_2_1, A52_ACMOD_3_1,
       A52_ACMOD_2_2, A52_ACMOD_3_2 };

#define A52_SAMPLES_PER_FRAME 1536
#define A52_MAX_CODED_FRAME_SIZE 3840

typedef struct AftenEncParams {
  int encoding_mode;  // AFTEN_ENC_MODE_CBR (VBR is not offered)
  int bitrate;        // kbit/s; 0: the default for the channel layout; set by init
} AftenEncParams;

typedef struct AftenContext {
  AftenEncParams params;
  int verbose;
  int channels;       // including the LFE
  int samplerate;
  enum A52SampleFormat sample_format;
  int acmod;          // -1: from the channel count
  int lfe;            // 0 or 1
  void* private_context;
} AftenContext;

void aften_set_defaults(AftenContext* s);
// 0 on success, -1 when the parameters are refused.
int aften_encode_init(AftenContext* s);
// Encodes one frame of interleaved samples (A52_SAMPLES_PER_FRAME per channel, A/52 channel order)
// into frame_buffer (room for A52_MAX_CODED_FRAME_SIZE); samples null flushes. Returns the bytes
// written (0: none), or -1.
int aften_encode_frame(AftenContext* s, uint8_t* frame_buffer, const void* samples, int count);
void aften_encode_close(AftenContext* s);
// The coding mode and LFE flag of a wave channel count and mask; 0, or -1 for a layout A/52 lacks.
int aften_wav_channels_to_acmod(int ch, unsigned int chmask, int* acmod, int* lfe);
// Reorders n interleaved samples from wave order to A/52 order in place.
void aften_remap_wav_to_a52(void* samples, int n, int ch, enum A52SampleFormat fmt, int acmod);

#ifdef __cplusplus
}
#endif
