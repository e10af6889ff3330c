#pragma once
// 'moov': the movie atom tree. Read from the movie atom's bytes, written back, queried and edited
// in memory. Track numbers: a "global index" counts every track in file order; "n" (the default)
// counts only the tracks whose media handler has the subtype the member is about ('vide', 'soun',
// 'meta'); a track without a media handler has subtype 0. Results are AtomStatus codes; outputs
// are written only on success. Children the tree does not model stay in place, raw. One thread at
// a time.

#include <cstdint>
#include <set>
#include <string>
#include <span>
#include <vector>

#include "ZelvoMetadata/IO/GenericBuffer.h"
#include "ZelvoMetadata/QuickTime/ContainerAtom.h"
#include "ZelvoMetadata/QuickTime/MovieHeaderAtom.h"
#include "ZelvoMetadata/QuickTime/TrackAtom.h"
#include "ZelvoMetadata/QuickTime/TypedPayloadAtom.h"
#include "ZelvoMetadata/QuickTime/UserDataAtom.h"

namespace MovaraQuickTime64Atom {

class VideoSampleDescription;
class SoundSampleDescription;
class TimeCodeSampleDescription;

inline constexpr uint32_t kNoTrack = UINT32_MAX;

class MovieAtom : public ContainerAtom {
 public:
  // An empty movie: a movie header made now.
  MovieAtom();
  MovieAtom(const MovieAtom&) = default;
  MovieAtom& operator=(const MovieAtom&) = default;
  std::unique_ptr<Atom> Clone() const override { return std::make_unique<MovieAtom>(*this); }

  // Builds the tree from the bytes of one whole 'moov' atom, header included (the buffer's
  // available bytes). Replaces the tree only on success; kAtomUnsupported for bytes that are not a
  // well-formed movie atom.
  uint32_t Read(const GenericBuffer& buffer);
  uint32_t Read(std::span<const uint8_t> bytes);
  // Appends the atom's bytes after the buffer's available bytes (the buffer grows).
  uint32_t Write(GenericBuffer& buffer) const;
  void Write(std::vector<uint8_t>& out) const;

  MovieHeaderAtom* MovieHeader() const { return Find<MovieHeaderAtom>(); }
  std::vector<TrackAtom*> Tracks() const { return FindAll<TrackAtom>(); }
  UserDataAtom* UserData() const { return Find<UserDataAtom>(); }
  // Bytes on disk of the children kept raw.
  uint64_t GetDiskSizeOfUnparsedAtoms() const;

  // --- Track lookup.
  // Global index of the n-th track with that handler subtype; kNoTrack when there is none.
  uint32_t FindGlobalTrackIndexOfTypeAtIndex(FourCC subtype, uint32_t n) const;
  uint32_t MapAudioTrackIndexToGlobalTrackIndex(uint32_t n, uint32_t* global) const;
  uint32_t MapZelvoMetadataTrackIndexToGlobalTrackIndex(uint32_t n, uint32_t* global) const;
  // The time-code track of the first video track (its first 'tmcd' reference), as a global index.
  uint32_t GetVideoTimeCodeTrackIndex(uint32_t* global) const;
  // Among the 'meta' tracks, the indices of those whose handler name holds `name`.
  uint32_t GetZelvoMetadataTrackIndices(const char* name, std::vector<uint32_t>* indices) const;
  uint32_t GetVideoHandlerReferenceComponentName(char* buffer, uint32_t length, uint32_t n) const;

  // --- Video (n-th 'vide' track).
  uint32_t GetNumberOfFrames(uint32_t* count, uint32_t n) const;
  uint32_t GetVideoFrameRate(uint32_t* frameDuration, uint32_t* timeScale, uint32_t n) const;
  uint32_t GetFrameDimensions(uint32_t* width, uint32_t* height, uint32_t n) const;
  uint32_t GetPixelAspectRatio(uint32_t* horizontal, uint32_t* vertical, uint32_t n) const;
  uint32_t GetVideoBitDepth(uint16_t* depth, uint32_t n) const;
  uint32_t GetVideoCodecType(uint32_t* type, uint32_t n) const;
  uint32_t GetVideoCodecVendorType(uint32_t* vendor, uint32_t n) const;
  uint32_t GetVideoCodecVersion(uint16_t* version, uint32_t n) const;
  // Into a 32-byte buffer: zeroed, then the compressor name's text (at most 31 bytes).
  uint32_t GetVideoCodecName(char* buffer32, uint32_t n) const;
  uint32_t GetVideoMediaStart(uint32_t* mediaStart, uint32_t n) const;
  uint32_t GetColorParameterType(uint32_t* type, uint32_t n) const;
  // The sample description's child of that type: its size only when `buffer` is null, else its
  // bytes (header included) when they fit `capacity`.
  uint32_t GetImageDescriptionExtension(FourCC type, uint8_t* buffer, uint32_t capacity, uint32_t* size, uint32_t n) const;
  uint32_t GetContentsOfSyncSampleTable(std::set<uint32_t>* samples, uint32_t n) const;
  uint32_t GetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetEntry>* entries, uint32_t n) const;
  uint32_t GetContentsOfSampleDependenciesTable(std::vector<uint8_t>* dependencies, uint32_t n) const;
  uint32_t GetContentsOfTimeToSampleTable(std::vector<TimeToSampleEntry>* entries, uint32_t n) const;
  uint32_t SampleTime(uint64_t sampleIndex, uint64_t* time, uint32_t n) const;
  uint32_t SampleIndex(uint64_t time, uint64_t* sampleIndex, uint32_t n) const;
  uint32_t SampleDuration(uint64_t sampleIndex, uint32_t* duration, uint32_t n) const;
  uint32_t GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t sampleIndex, uint32_t n, uint64_t* offset, uint32_t* size) const;

  // --- Sound (n-th 'soun' track).
  uint32_t GetAudioTimeScale(uint32_t* timeScale, uint32_t n) const;
  uint32_t GetAudioDuration(uint32_t* duration, uint32_t n) const;
  uint32_t GetAudioTrackDuration(uint32_t* duration, uint32_t n) const;
  uint32_t GetAudioMediaStart(uint32_t* mediaStart, uint32_t n) const;
  uint32_t GetNumAudioChannels(uint32_t* channels, uint32_t n) const;
  uint32_t GetAudioBytesPerSample(uint32_t* bytes, uint32_t n) const;
  uint32_t GetAudioBitsPerSample(uint16_t* bits, uint32_t n) const;
  uint32_t GetAudioSampleDuration(uint32_t* duration, uint32_t n) const;
  uint32_t GetAudioDataFormat(uint32_t* format, uint32_t n) const;
  uint32_t GetAudioEndian(uint32_t* endianness, uint32_t n) const;
  uint32_t GetAudioSampleRate(double* rate, uint32_t n) const;
  uint32_t GetSoundDescriptionExtension(FourCC type, uint8_t* buffer, uint32_t capacity, uint32_t* size, uint32_t n) const;
  // A copy of the sound description's 'SA3D' into `atom` (left as it is when there is none).
  uint32_t GetSA3DAtom(SA3DAtom* atom, uint32_t n) const;
  uint32_t GetAudioContentsOfCompositionOffsetTable(std::vector<CompositionOffsetEntry>* entries, uint32_t n) const;
  uint32_t GetAudioContentsOfTimeToSampleTable(std::vector<TimeToSampleEntry>* entries, uint32_t n) const;
  uint32_t GetAudioSampleRetrievalInformationFromSampleIndex(uint32_t n, uint64_t sampleIndex, uint64_t* offset, uint32_t* size) const;

  // --- Telemetry ('meta' tracks).
  // True when the first 'meta' track's handler name holds ZelvoMetaDataHandlerName.
  bool HasZelvoMetadata() const;
  uint32_t GetZelvoMetadataFrameRate(uint32_t* sampleDuration, uint32_t* timeScale, uint32_t n) const;
  uint32_t GetZelvoMetadataMediaStart(uint32_t* mediaStart, uint32_t n) const;
  // The sample count of global track `global` when it is a 'meta' track.
  uint32_t GetZelvoMetadataNumberOfSamples(uint32_t* count, uint32_t global) const;
  uint32_t GetZelvoMetadataSampleDuration(uint32_t* duration, uint32_t n) const;
  uint32_t GetZelvoMetadataContentsOfTimeToSampleTable(uint32_t n, std::vector<TimeToSampleEntry>* entries) const;
  uint32_t GetZelvoMetadataSampleRetrievalInformationFromSampleIndex(uint32_t n, uint64_t sampleIndex, uint64_t* offset, uint32_t* size) const;

  // --- Time code (the track the first video track refers to).
  uint32_t GetVideoTimeCodeCalculationInformation(uint32_t* frameDuration, uint32_t* timeScale, uint8_t* framesPerSecond,
                                                  char* reelName, uint32_t reelNameLength) const;
  uint32_t GetTimeCodeNumberOfRealFramesPerSecond(uint8_t* framesPerSecond) const;
  uint32_t GetTimeCodeFrameDuration(uint32_t* frameDuration) const;
  uint32_t GetTimeCodeTimeScale(uint32_t* timeScale) const;
  // The time-code sample's chunk offset, a value kept for callers that ask (0), its offset within
  // the chunk and its size.
  uint32_t GetVideoTimeCodeRetrievalInformation(uint64_t* chunkOffset, uint32_t* unused, uint64_t* offsetInChunk, uint32_t* size) const;

  // --- Edits.
  uint32_t SetAVCCAtom(const AVCCAtom* atom, uint32_t n);
  uint32_t SetHVCCAtom(const HVCCAtom* atom, uint32_t n);
  uint32_t SetColorParameterType(FourCC type, uint32_t n);
  uint32_t SetContentsOfSyncSampleTable(const std::set<uint32_t>& samples, uint32_t n);
  uint32_t SetContentsOfSampleDependenciesTable(const std::vector<uint8_t>& dependencies, uint32_t n);
  uint32_t SetContentsOfCompositionOffsetTable(const std::vector<CompositionOffsetEntry>& entries, uint32_t n);
  uint32_t SetContentsOfTimeToSampleTable(const std::vector<TimeToSampleEntry>& entries, uint32_t n);
  uint32_t SetGenericSoundCompressionAtom(const GenericSoundCompressionAtom* atom, uint32_t n);
  // A null atom removes the track's 'SA3D'.
  uint32_t SetSA3DAtom(const SA3DAtom* atom, uint32_t n);
  uint32_t SetVideoTimeCodeReelName(const char* name);
  // True when the video time-code track counts drop-frame time code.
  bool IsVideoTimeCodeDropFrame() const;
  void SetVideoTimeCodeDropFrameTimeCode();
  void ClearVideoTimeCodeDropFrameTimeCode();
  // Replaces the user data with a deep copy of `userData` (null removes it).
  void SetUserDataAtom(const UserDataAtom* userData);

  // --- Tracks of a movie being written. Each new track takes the movie header's next track ID;
  // `index` gets its index among the tracks of its kind.
  uint32_t CreateVideoTrack(uint32_t width, uint32_t height, uint32_t horizontalSpacing, uint32_t verticalSpacing,
                            uint16_t depth, FourCC codec, uint32_t vendor, uint16_t version, const std::string& codecName,
                            const std::string& handlerName, uint32_t* index);
  // `endianness` 2 for big-endian samples (as QuickTimeAudioTrackInfo gives it), else 1.
  uint32_t CreateAudioTrack(uint32_t channels, uint32_t bytesPerSample, uint16_t bitsPerSample, uint32_t sampleRate,
                            FourCC format, uint32_t endianness, uint32_t* index);
  uint32_t CreateZelvoMetadataTrack(const std::string& handlerName, uint32_t* index = nullptr);
  // A time-code track the first video track refers to; the track header takes `width` and
  // `height` and sits `top` down from the top of the picture. Values that 16.16 fixed point
  // cannot hold are refused (kAtomBadArgument).
  // True when `value` fits signed 16.16 fixed point, as track header sizes and positions are kept.
  static bool FitsFixed16(double value) { return value >= -32768.0 && value < 32768.0; }
  uint32_t CreateVideoTimeCodeTrack(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond, float width,
                                    float height, float top);
  // Where samples were written, in the order the movie is written.
  uint32_t SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t sampleCount, const std::vector<uint32_t>& sizes,
                                             uint32_t duration, uint32_t n);
  uint32_t SetCompressedAudioChunkRetrievalInformation(uint32_t n, uint64_t offset, uint32_t duration,
                                                       const std::vector<uint32_t>& sizes);
  // `frames` uncompressed frames (channels × bytes per sample each), one media time unit each.
  uint32_t SetAudioFramesChunkRetrievalInformation(uint32_t n, uint64_t offset, uint32_t frames);
  uint32_t SetZelvoMetadataSampleRetrievalInformation(uint32_t n, uint64_t offset, uint32_t size, uint32_t duration);
  uint32_t SetVideoTimeCodeChunkRetrievalInformation(uint64_t offset, uint32_t size);
  // The sound tracks' edit, durations and time scale from their samples and the wanted window
  // (offset and duration in seconds; a duration of 0 keeps everything). Run after FinalizeVideo,
  // which sets the movie time scale.
  uint32_t FinalizeAudio(double offsetSeconds, double durationSeconds);

  // --- Finalization of a movie being written.
  uint32_t FinalizeVideo(uint32_t frameDuration, uint32_t timeScale, double offsetSeconds, double durationSeconds);
  uint32_t FinalizeVideoTimeCode(uint32_t timeScale, uint64_t duration);
  uint32_t FinalizeZelvoMetadata(uint32_t n, uint32_t sampleDuration, uint32_t timeScale, double offsetSeconds,
                                 double durationSeconds);

 private:
  TrackAtom* TrackAt(uint32_t global) const;
  TrackAtom* AddTrack(FourCC subtype, const std::string& handlerName, uint32_t timeScale, std::unique_ptr<MediaInformationAtom> minf,
                      std::unique_ptr<Atom> description);
  TrackAtom* TrackOfType(FourCC subtype, uint32_t n) const;
  // The first sample description of the n-th track of the subtype, of the given class; the status
  // says what was missing.
  template <class Description>
  uint32_t FirstDescription(FourCC subtype, uint32_t n, Description*& description) const;
  uint32_t TimeCodeDescription(TimeCodeSampleDescription*& description, TrackAtom** track = nullptr) const;
  template <class T>
  uint32_t SetCodecConfiguration(FourCC subtype, const T* atom, uint32_t n, bool removeOnNull);
};

}  // namespace MovaraQuickTime64Atom
