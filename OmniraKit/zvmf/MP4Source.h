// The MP4/MOV telemetry track reader: opens a video file, walks its atom tree to the timed
// metadata track that carries one ZVMF payload per sample (or to the one payload of a user-data
// atom), indexes the payloads' file offsets and sizes, gives their times and the track's edit-list
// offset and the video track's frame rate, and reads payloads into caller buffers. Only the atoms
// on the way to the tables are read; everything else is skipped with a relative seek. A source
// holds one file position and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

// One entry of the telemetry track's sample-to-chunk table.
typedef struct MP4SampleToChunk {
  uint32_t firstChunk;  // counted from 1
  uint32_t samplesPerChunk;
  uint32_t descriptionIndex;
} MP4SampleToChunk;

#define MP4_TRACK_SLOTS 16

typedef struct MP4Source {
  uint32_t* sampleSizes;       // bytes of each telemetry sample ("stsz")
  uint32_t sampleCount;        // entries of sampleSizes
  uint64_t* payloadOffsets;    // file offset of each payload
  MP4SampleToChunk* chunkMap;  // "stsc"; dropped once the offsets are built
  uint32_t chunkMapCount;
  uint32_t payloadCount;
  double telemetrySeconds;      // the telemetry track's duration, summed from its "stts"
  int32_t telemetryEditOffset;  // in movie timescale units
  uint32_t movieTimescale;      // "mvhd"
  uint32_t trackTimescale;      // the "mdhd" read last
  uint32_t telemetryTimescale;  // trackTimescale when the telemetry "stts" was read
  uint32_t videoTimescale;
  uint32_t videoFrameDuration;  // first sample delta of the video track's "stts"
  uint32_t videoFrameCount;
  double payloadDuration;                     // mean telemetry sample duration, track units
  int32_t trackEditOffsets[MP4_TRACK_SLOTS];  // per track, indexed by trackIndex
  uint32_t trackIndex;                        // 1 for the first "trak", up to 15
  FILE* file;
  uint64_t fileSize;
  uint64_t filePosition;  // the reader's own count of the file position
} MP4Source;

// The telemetry track is the one with handler subtype `handlerType` whose first sample description
// has the format `sampleFormat`, both raw 4-byte codes (first character lowest). Null when the
// file is not such a movie.
MP4Source* OpenMP4Source(const char* path, uint32_t handlerType, uint32_t sampleFormat);
// The payload of the first "ZVMF" atom at the top level or in "moov" or "udta"; a source with no
// payloads when there is none, null when the file cannot be read.
MP4Source* OpenMP4SourceUDTA(const char* path);
void CloseSource(MP4Source* source);

uint32_t GetNumberPayloads(const MP4Source* source);
uint32_t GetPayloadSize(const MP4Source* source, uint32_t index);
// Payload `index` in `buffer`, grown to its size; `buffer` is released and null returned on
// failure. Meant to be called again with the buffer it returned last.
uint32_t* GetPayload(MP4Source* source, uint32_t* buffer, uint32_t index);
void FreePayload(uint32_t* buffer);
void LongSeek(MP4Source* source, uint64_t count);

float GetDuration(const MP4Source* source);
uint32_t GetVideoFrameRateAndCount(const MP4Source* source, uint32_t* numerator,
                                   uint32_t* denominator);
// 0, or 1 when the times are unknown; outputs untouched then.
uint32_t GetPayloadTime(const MP4Source* source, uint32_t index, double* start, double* end);
uint32_t GetPayloadRationalTime(const MP4Source* source, uint32_t index, int32_t* start,
                                int32_t* end, int32_t* denominator);
uint32_t GetEditListOffset(const MP4Source* source, double* seconds);
uint32_t GetEditListOffsetRationalTime(const MP4Source* source, int32_t* numerator,
                                       int32_t* denominator);

}  // extern "C"
