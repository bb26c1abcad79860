// The movie toolbox: movie files with tracks and media, offscreen pixel maps, image and sequence
// compression, a fixed registry of the image compressors ('imco') and audio encoders ('aenc') that
// encode here, and the audio encoder calls. Movies are written through libavformat's QuickTime muxer
// and the frames and sound encoded with libavcodec. Results are toolbox error codes (0 = success).
#pragma once

#include <cstdint>

typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef int32_t ComponentResult;
typedef uint32_t OSType;
typedef int32_t Fixed;
typedef int32_t TimeValue;
typedef int32_t TimeScale;
typedef uint32_t CodecType;
typedef uint32_t CodecQ;
typedef uint32_t CodecFlags;
typedef int32_t ImageSequence;
typedef unsigned char Boolean;
typedef unsigned char Str255[256];
typedef const unsigned char* ConstStr255Param;
typedef char* Ptr;
typedef char** Handle;

// Error codes.
enum : OSErr {
  noErr = 0,
  paramErr = -50,
  memFullErr = -108,
  nilHandleErr = -109,
  fnfErr = -43,
  dupFNErr = -48,
  bdNamErr = -37,
  ioErr = -36,
  dskFulErr = -34,
  wrPermErr = -61,
  invalidMovie = -2010,
  invalidTrack = -2009,
  invalidMedia = -2008,
  badComponentType = -2005,
  noCodecErr = -8961,
  codecErr = -8960,
  codecBadDataErr = -8969,
  qtmlUninitialized = -2093,
  badComponentInstance = -2147,  // also the 32-bit 0x80008001 in the registry's calls
};

inline constexpr OSType FourCC(char a, char b, char c, char d) {
  return (OSType(uint8_t(a)) << 24) | (OSType(uint8_t(b)) << 16) | (OSType(uint8_t(c)) << 8) | OSType(uint8_t(d));
}

struct Rect {
  int16_t top, left, bottom, right;
};

// A file named by its full path (UTF-8).
struct FSSpec {
  int16_t vRefNum;
  int32_t parID;
  Str255 name;
};

// --- start-up and shut-down ---
OSErr InitializeQTML(long flags);
void TerminateQTML();
OSErr EnterMovies();
void ExitMovies();
OSErr GetMoviesError();

// --- handles ---
Handle NewHandle(long size);
Handle NewHandleClear(long size);
void SetHandleSize(Handle h, long size);
long GetHandleSize(Handle h);
void DisposeHandle(Handle h);
void HLock(Handle h);
void HUnlock(Handle h);
OSErr MemError();

// --- length-prefixed texts (converted in place) ---
char* p2cstr(unsigned char* text);
unsigned char* c2pstr(char* text);

// --- movie files ---
typedef struct MovieRecord* Movie;
typedef struct TrackRecord* Track;
typedef struct MediaRecord* Media;

enum : long {
  createMovieFileDeleteCurFile = 1L << 31,
  createMovieFileDontCreateMovie = 1L << 30,
  createMovieFileDontOpenFile = 1L << 29,
  createMovieFileDontCreateResFile = 1L << 28,
};
enum : int16_t { smSystemScript = -1, smCurrentScript = -2 };
enum : int16_t { mediaSampleNotSync = 1 };
const OSType VideoMediaType = FourCC('v', 'i', 'd', 'e');
const OSType SoundMediaType = FourCC('s', 'o', 'u', 'n');
const int16_t kFullVolume = 0x100;
const Fixed fixed1 = 0x10000;

// A path longer than 255 bytes cannot be named: bdNamErr.
OSErr FSMakeFSSpec(int16_t vRefNum, long dirID, ConstStr255Param fileName, FSSpec* spec);
// The movie is written when its resource is added; until then the samples wait beside the file. Without
// createMovieFileDeleteCurFile an existing file is kept and dupFNErr returned. An existing file is only
// replaced once the new movie is complete.
OSErr CreateMovieFile(const FSSpec* fileSpec, OSType creator, int16_t scriptTag, long createMovieFileFlags,
                      int16_t* resRefNum, Movie* newmovie);
OSErr AddMovieResource(Movie theMovie, int16_t resRefNum, int16_t* resId, ConstStr255Param resName);
OSErr CloseMovieFile(int16_t resRefNum);
void DisposeMovie(Movie theMovie);

Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, int16_t trackVolume);
Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType dataRefType);
OSErr BeginMediaEdits(Media theMedia);
OSErr EndMediaEdits(Media theMedia);
// The sample's bytes are kept at once: a write failure is reported here.
OSErr AddMediaSample(Media theMedia, Handle dataIn, long inOffset, unsigned long size, TimeValue durationPerSample,
                     Handle sampleDescriptionH, long numberOfSamples, int16_t sampleFlags, TimeValue* sampleTime);
TimeValue GetMediaDuration(Media theMedia);
TimeScale GetMediaTimeScale(Media theMedia);
OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate);

// --- offscreen pixel maps ---
struct PixMap {
  Ptr baseAddr;
  int32_t rowBytes;   // rows are padded to 4 bytes, as device-independent bitmaps are
  Rect bounds;
  int16_t pixelSize;  // bits per pixel
  OSType pixelFormat; // 'BGRA', '24BG', 'L565', 'L555', 'yuvs'
};
typedef PixMap* PixMapPtr;
typedef PixMap** PixMapHandle;
typedef struct GWorldRecord* GWorldPtr;
typedef void* CTabHandle;
typedef void* GDHandle;
typedef OSErr QDErr;

const OSType k32BGRAPixelFormat = FourCC('B', 'G', 'R', 'A');
const OSType k24BGRPixelFormat = FourCC('2', '4', 'B', 'G');
const OSType k16LE565PixelFormat = FourCC('L', '5', '6', '5');
const OSType k16LE555PixelFormat = FourCC('L', '5', '5', '5');
const OSType kYUVSPixelFormat = FourCC('y', 'u', 'v', 's');

// Depths 16, 24 and 32 (16 starts as 'L555', 24 as '24BG', 32 as 'BGRA'); the caller may set another
// format of the same depth in the pixel map.
QDErr NewGWorld(GWorldPtr* offscreenGWorld, int16_t pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                GDHandle aGDevice, long flags);
void DisposeGWorld(GWorldPtr offscreenGWorld);
PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
Ptr GetPixBaseAddr(PixMapHandle pm);

// --- component registry ---
struct ComponentDescription {
  OSType componentType;
  OSType componentSubType;
  OSType componentManufacturer;
  uint32_t componentFlags;
  uint32_t componentFlagsMask;
};
typedef struct ComponentRecord* Component;
typedef struct ComponentInstanceRecord* ComponentInstance;
typedef Component CompressorComponent;

const OSType kImageCompressorComponentType = FourCC('i', 'm', 'c', 'o');
const OSType kAudioEncoderComponentType = FourCC('a', 'e', 'n', 'c');

// Fields of a description that are 0 match anything.
Component FindNextComponent(Component aComponent, ComponentDescription* looking);
long CountComponents(ComponentDescription* looking);
// The name goes into the handle as a length-prefixed text.
OSErr GetComponentInfo(Component aComponent, ComponentDescription* cd, Handle componentName, Handle componentInfo,
                       Handle componentIcon);
ComponentInstance OpenComponent(Component aComponent);
OSErr CloseComponent(ComponentInstance aComponentInstance);

// --- image compression ---
enum : CodecQ {
  codecMinQuality = 0x000,
  codecLowQuality = 0x100,
  codecNormalQuality = 0x200,
  codecHighQuality = 0x300,
  codecMaxQuality = 0x3FF,
  codecLosslessQuality = 0x400,
};
enum : CodecFlags { codecFlagUpdatePrevious = 1, codecFlagWasCompressed = 4 };

// In memory in the host's byte order; the muxer writes the file's.
struct ImageDescription {
  int32_t idSize;
  CodecType cType;
  int32_t resvd1;
  int16_t resvd2;
  int16_t dataRefIndex;
  int16_t version;
  int16_t revisionLevel;
  int32_t vendor;
  uint32_t temporalQuality;
  uint32_t spatialQuality;
  int16_t width;
  int16_t height;
  Fixed hRes;
  Fixed vRes;
  int32_t dataSize;
  int16_t frameCount;
  unsigned char name[32];
  int16_t depth;
  int16_t clutID;
};
typedef ImageDescription** ImageDescriptionHandle;

OSErr GetMaxCompressionSize(PixMapHandle src, const Rect* srcRect, int16_t colorDepth, CodecQ quality,
                            CodecType cType, CompressorComponent codec, long* size);
OSErr CompressSequenceBegin(ImageSequence* seqID, PixMapHandle src, PixMapHandle prev, const Rect* srcRect,
                            const Rect* prevRect, int16_t colorDepth, CodecType cType, CompressorComponent codec,
                            CodecQ spatialQuality, CodecQ temporalQuality, long keyFrameRate, CTabHandle ctable,
                            CodecFlags flags, ImageDescriptionHandle desc);
// The similarity is 0 for a key frame.
OSErr CompressSequenceFrame(ImageSequence seqID, PixMapHandle src, const Rect* srcRect, CodecFlags flags, Ptr data,
                            long* dataSize, uint8_t* similarity, void* asyncCompletionProc);
OSErr CDSequenceEnd(ImageSequence seqID);
// The size of the frame goes into the description's dataSize.
OSErr CompressImage(PixMapHandle src, const Rect* srcRect, CodecQ quality, CodecType cType,
                    ImageDescriptionHandle desc, Ptr data);
OSErr FCompressImage(PixMapHandle src, const Rect* srcRect, int16_t colorDepth, CodecQ quality, CodecType cType,
                     CompressorComponent codec, CTabHandle ctable, CodecFlags flags, long bufferSize,
                     void* flushProc, void* progressProc, ImageDescriptionHandle desc, Ptr data);

// --- sound descriptions ---
// A sound description is the file's big-endian record (36 bytes for version 0, 52 for version 1),
// followed by its extensions.
typedef Handle SoundDescriptionHandle;
OSErr AddSoundDescriptionExtension(SoundDescriptionHandle desc, Handle extension, OSType idType);

// --- audio encoders ---
typedef uint32_t AudioCodecPropertyID;
struct AudioStreamBasicDescription {
  double mSampleRate;
  uint32_t mFormatID;
  uint32_t mFormatFlags;
  uint32_t mBytesPerPacket;
  uint32_t mFramesPerPacket;
  uint32_t mBytesPerFrame;
  uint32_t mChannelsPerFrame;
  uint32_t mBitsPerChannel;
  uint32_t mReserved;
};
struct AudioValueRange {
  double mMinimum;
  double mMaximum;
};
struct AudioStreamPacketDescription {
  int64_t mStartOffset;
  uint32_t mVariableFramesInPacket;
  uint32_t mDataByteSize;
};

const OSType kAudioFormatLinearPCM = FourCC('l', 'p', 'c', 'm');
enum : uint32_t {
  kAudioFormatFlagIsFloat = 1,
  kAudioFormatFlagIsBigEndian = 2,
  kAudioFormatFlagIsSignedInteger = 4,
  kAudioFormatFlagIsPacked = 8,
};
enum : AudioCodecPropertyID {
  kAudioCodecPropertyCurrentInputFormat = FourCC('i', 'f', 'm', 't'),
  kAudioCodecPropertyCurrentOutputFormat = FourCC('o', 'f', 'm', 't'),
  kAudioCodecPropertyMaximumNumberInputChannels = FourCC('c', 'm', 'n', 'c'),
  kAudioCodecPropertyAvailableInputSampleRates = FourCC('a', 'i', 's', 'r'),
  kAudioCodecPropertyPacketFrameSize = FourCC('p', 'a', 'k', 'f'),
  kAudioCodecPropertyMaximumPacketByteSize = FourCC('p', 'a', 'k', 'b'),
  kAudioCodecPropertyMinimumNumberOutputPackets = FourCC('m', 'n', 'o', 'p'),
  kAudioCodecPropertyBitRateControlMode = FourCC('a', 'c', 'b', 'f'),
  kAudioCodecPropertyHasVariablePacketByteSizes = FourCC('v', 'p', 'k', '?'),
  kAudioCodecPropertyQualitySetting = FourCC('s', 'r', 'c', 'q'),
  kAudioCodecPropertySoundQualityForVBR = FourCC('v', 'b', 'r', 'q'),
  kAudioCodecPropertyMagicCookie = FourCC('k', 'u', 'k', 'i'),
};
enum : ComponentResult {
  kAudioCodecNoError = 0,
  kAudioCodecUnspecifiedError = FourCC('w', 'h', 'a', '?'),
  kAudioCodecUnknownPropertyError = FourCC('w', 'h', 'o', '?'),
  kAudioCodecBadPropertySizeError = FourCC('!', 's', 'i', 'z'),
  kAudioCodecIllegalOperationError = FourCC('n', 'o', 'p', 'e'),
  kAudioCodecUnsupportedFormatError = FourCC('!', 'd', 'a', 't'),
  kAudioCodecStateError = FourCC('!', 's', 't', 't'),
  kAudioCodecNotEnoughBufferSpaceError = FourCC('!', 'b', 'u', 'f'),
};
// Status of a produce call.
enum : uint32_t {
  kAudioCodecProduceOutputPacketFailure = 1,
  kAudioCodecProduceOutputPacketSuccess = 2,
  kAudioCodecProduceOutputPacketSuccessHasMore = 3,
  kAudioCodecProduceOutputPacketNeedsMoreInputData = 4,
  kAudioCodecProduceOutputPacketAtEOF = 5,
};

ComponentResult AudioCodecGetPropertyInfo(ComponentInstance codec, AudioCodecPropertyID property, uint32_t* size,
                                          Boolean* writable);
ComponentResult AudioCodecGetProperty(ComponentInstance codec, AudioCodecPropertyID property, uint32_t* size,
                                      void* data);
ComponentResult AudioCodecSetProperty(ComponentInstance codec, AudioCodecPropertyID property, uint32_t size,
                                      const void* data);
ComponentResult AudioCodecInitialize(ComponentInstance codec, const AudioStreamBasicDescription* inputFormat,
                                     const AudioStreamBasicDescription* outputFormat, const void* magicCookie,
                                     uint32_t magicCookieByteSize);
ComponentResult AudioCodecUninitialize(ComponentInstance codec);
// Takes whole input packets; the byte and packet counts come back as what was taken.
ComponentResult AudioCodecAppendInputData(ComponentInstance codec, const void* inputData, uint32_t* inputDataByteSize,
                                          uint32_t* numberPackets, const AudioStreamPacketDescription* packetDescription);
// An empty append (0 bytes) marks the end of the input: the encoder's buffered tail comes out.
ComponentResult AudioCodecProduceOutputPackets(ComponentInstance codec, void* outputData, uint32_t* outputDataByteSize,
                                               uint32_t* numberPackets, AudioStreamPacketDescription* packetDescription,
                                               uint32_t* status);

// --- the layer itself ---
// True when the toolbox can be started and entered here (it is then shut down again).
bool IsMovieToolboxAvailable();
