/*
 * Interleaves video, audio and telemetry samples so that those played close together are stored
 * close together. Plan divides the tracks into sessions, tells the writer where each sample will
 * land and keeps the chosen indices in sessions_; Copy then replays these sessions and moves the
 * bytes. Plan has to succeed before Copy runs. Both go through a session as video, audio,
 * telemetry, and within that by track; changing the order in one alone would make the planned
 * offsets point at the wrong bytes.
 */
#include "zelvo-lib-quicktime64/QuickTimeSampleInterleaver.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

using namespace MovaraQuickTime64Atom;

// Expands the run-length table to one duration per sample. Runs of 3 × 1001 and 1 × 2002 give
// 1001, 1001 for a count of 2, and only four values for a count of 5, so the lookups below must
// allow for an index past the end.
std::vector<uint32_t> QuickTimeSampleInterleaver::SampleDurations(const std::vector<TimeToSampleEntry>& table, uint64_t count) {
  std::vector<uint32_t> durations;
  for (const auto& entry : table) {
    if (durations.size() >= count) break;
    durations.insert(durations.end(), std::min<uint64_t>(entry.count, count - durations.size()), entry.duration);
  }
  return durations;
}

// The expansion starts at sample 0 even when the range starts later, because durations are looked
// up by the sample's index in its source.
QuickTimeSampleInterleaver::QuickTimeSampleInterleaver(Layout layout) : layout_(std::move(layout)) {
  // Only as many as are kept: a table may claim more samples than the track has.
  for (const auto& track : layout_.video) videoDurations_.push_back(SampleDurations(track.timeToSample, track.range.end));
  for (const auto& track : layout_.audio) audioDurations_.push_back(SampleDurations(track.timeToSample, track.range.end));
}

uint32_t QuickTimeSampleInterleaver::AudioPacketDuration(size_t track, uint64_t index) const {
  const auto& durations = audioDurations_[track];
  // A missing or zero entry falls back to the track's nominal packet duration. Video has no such
  // fallback and gets 0 past the end of its table.
  return index < durations.size() && durations[index] != 0 ? durations[index] : layout_.audio[track].packetDuration;
}

uint32_t QuickTimeSampleInterleaver::VideoSampleDuration(size_t track, uint64_t index) const {
  const auto& durations = videoDurations_[track];
  return index < durations.size() ? durations[index] : 0;
}

uint32_t QuickTimeSampleInterleaver::Plan(Writer& writer, uint64_t offset) {
  const auto& video = layout_.video;
  const auto& audio = layout_.audio;
  std::vector<uint64_t> videoNext, audioNext;
  // These cursors hold the next source index of each track and carry over from one session to the
  // next.
  for (const auto& track : video) videoNext.push_back(track.range.first);
  for (const auto& track : audio) audioNext.push_back(track.range.first);
  uint64_t telemetryNext = layout_.telemetryRange.first;
  double videoClock = layout_.videoClockStart, telemetryClock = 0;
  auto pending = [&] {
    for (size_t k = 0; k < video.size(); ++k) {
      if (videoNext[k] < video[k].range.end) return true;
    }
    for (size_t k = 0; k < audio.size(); ++k) {
      if (audioNext[k] < audio[k].range.end) return true;
    }
    return layout_.telemetry && telemetryNext < layout_.telemetryRange.end;
  };
  // A repeated Plan starts afresh. If a lookup or the writer fails midway, the sessions finished
  // so far remain, so the status has to be checked before Copy.
  sessions_.clear();
  plannedSamples_ = 0;
  while (pending()) {
    QuickTime64FileUtilities::WriteSessionValues session;
    session.videoSampleLists.resize(video.size());
    session.audioSampleLists.resize(audio.size());
    for (size_t k = 0; k < video.size(); ++k) {
      const auto n = static_cast<uint32_t>(k);
      // Takes samples until their time reaches chunkSeconds: with 0.5 and 0.2 seconds a sample, 0,
      // 0.2 and 0.4 pass and 0.6 does not, so three are taken. A positive chunkSeconds lets at
      // least one through, which is what moves the outer loop forward.
      for (uint64_t taken = 0; videoNext[k] < video[k].range.end && taken * video[k].sampleSeconds < layout_.chunkSeconds; ++taken) {
        uint64_t at = 0;
        uint32_t size = 0;
        const uint64_t index = videoNext[k];
        // Only the size matters while planning; the source offset is looked up again when Copy
        // reads.
        if (uint32_t status = layout_.videoSource->GetMovieAtom().GetVideoSampleRetrievalInformationFromSampleIndex(index, n, &at, &size)) {
          return ReadSide(status);
        }
        // The writer is given the offset in the output, which grows by each sample's size without
        // gaps.
        if (uint32_t status = writer.SetVideoSampleRetrievalInformation(offset, size, VideoSampleDuration(k, index), n)) return status;
        session.videoSampleLists[k].push_back(videoNext[k]++);
        offset += size;
        // Only the first video track moves the clock that telemetry is measured against.
        if (k == 0) videoClock += video[0].sampleSeconds;
      }
    }
    for (size_t k = 0; k < audio.size(); ++k) {
      const auto n = static_cast<uint32_t>(k);
      for (uint64_t taken = 0; audioNext[k] < audio[k].range.end && taken * audio[k].packetSeconds < layout_.chunkSeconds; ++taken) {
        uint64_t at = 0;
        uint32_t size = 0;
        if (uint32_t status = layout_.audioSource->GetMovieAtom().GetAudioSampleRetrievalInformationFromSampleIndex(n, audioNext[k], &at, &size)) {
          return ReadSide(status);
        }
        if (uint32_t status = writer.SetCompressedAudioChunkRetrievalInformation(n, offset, size, AudioPacketDuration(k, audioNext[k]))) {
          return status;
        }
        session.audioSampleLists[k].push_back(audioNext[k]++);
        offset += size;
      }
    }
    // Telemetry is held back until video leads it by more than telemetryLag. With a lag of 1,
    // one-second samples and clocks at 2.5 and 0, the leads 2.5 and 1.5 each release a sample and
    // 0.5 stops. Once the first video track has run out, or when there is none, the rest goes into
    // this session at once, as the clock would no longer release it.
    while (layout_.telemetry && telemetryNext < layout_.telemetryRange.end &&
           (video.empty() || videoNext[0] >= video[0].range.end || videoClock - telemetryClock > layout_.telemetryLag)) {
      uint64_t at = 0;
      uint32_t size = 0;
      if (uint32_t status = layout_.telemetrySource->GetMovieAtom().GetZelvoMetadataSampleRetrievalInformationFromSampleIndex(
              layout_.telemetryTrack, telemetryNext, &at, &size)) {
        return ReadSide(status);
      }
      if (uint32_t status = writer.SetZelvoMetadataTelemetrySampleRetrievalInformation(offset, size, 0)) return status;
      session.telemetrySampleList.push_back(telemetryNext++);
      offset += size;
      telemetryClock += layout_.telemetrySampleSeconds;
    }
    for (const auto& list : session.videoSampleLists) plannedSamples_ += list.size();
    for (const auto& list : session.audioSampleLists) plannedSamples_ += list.size();
    plannedSamples_ += session.telemetrySampleList.size();
    sessions_.push_back(std::move(session));
  }
  // The offset just past the last planned sample, set only when the whole plan succeeded.
  plannedEnd_ = offset;
  return kAtomOK;
}

namespace {

// The byte range of one source file that a session reads.
struct Window {
  QuickTimeSampleInterleaver::Reader* reader = nullptr;
  // An empty window starts inverted, so the first min and max in Cover set both ends.
  uint64_t first = UINT64_MAX;
  uint64_t end = 0;
};

void Cover(std::vector<Window>& windows, QuickTimeSampleInterleaver::Reader* reader, uint32_t status, uint64_t at, uint32_t size) {
  // A failed lookup is skipped here because caching only prepares for the reads; the read of that
  // sample does the same lookup and returns the error.
  if (status != 0) return;
  // Windows are matched by reader pointer, so tracks from one source share a window. Samples at
  // 100 of size 50 and at 400 of size 20 give 100 to 420, the gap included.
  auto window = std::find_if(windows.begin(), windows.end(), [&](const Window& w) { return w.reader == reader; });
  if (window == windows.end()) window = windows.insert(windows.end(), Window{reader});
  window->first = std::min(window->first, at);
  window->end = std::max(window->end, at + size);
}

}  // namespace

// Replays the planned sessions: it gathers the byte range needed from each source, caches it, then
// reads and writes sample by sample. The count of written bytes starts at alreadyWritten, so
// payloadSize must include those bytes too.
uint32_t QuickTimeSampleInterleaver::Copy(Writer& writer, uint64_t alreadyWritten, uint64_t payloadSize, const Progress& progress) {
  uint64_t written = alreadyWritten;
  uint64_t samples = 0;
  QuickTimeMediaSampleBuffer sample;
  for (size_t i = 0; i < sessions_.size(); ++i) {
    const auto& session = sessions_[i];
    std::vector<Window> windows;
    for (size_t k = 0; k < session.videoSampleLists.size(); ++k) {
      for (uint64_t index : session.videoSampleLists[k]) {
        uint64_t at = 0;
        uint32_t size = 0;
        uint32_t status = layout_.videoSource->GetMovieAtom().GetVideoSampleRetrievalInformationFromSampleIndex(index, static_cast<uint32_t>(k), &at, &size);
        Cover(windows, layout_.videoSource, status, at, size);
      }
    }
    for (size_t k = 0; k < session.audioSampleLists.size(); ++k) {
      for (uint64_t index : session.audioSampleLists[k]) {
        uint64_t at = 0;
        uint32_t size = 0;
        uint32_t status = layout_.audioSource->GetMovieAtom().GetAudioSampleRetrievalInformationFromSampleIndex(static_cast<uint32_t>(k), index, &at, &size);
        Cover(windows, layout_.audioSource, status, at, size);
      }
    }
    for (uint64_t index : session.telemetrySampleList) {
      uint64_t at = 0;
      uint32_t size = 0;
      uint32_t status = layout_.telemetrySource->GetMovieAtom().GetZelvoMetadataSampleRetrievalInformationFromSampleIndex(
          layout_.telemetryTrack, index, &at, &size);
      Cover(windows, layout_.telemetrySource, status, at, size);
    }
    for (const Window& window : windows) {
      // A window whose samples are all empty covers no bytes and is not cached.
      if (window.first < window.end) window.reader->GetFileReader().Cache(window.first, window.end);
    }
    for (size_t k = 0; k < session.videoSampleLists.size(); ++k) {
      for (uint64_t index : session.videoSampleLists[k]) {
        // One buffer serves all samples in turn. The waiting form of the read is used, so the
        // bytes are there before they are written.
        if (uint32_t status = layout_.videoSource->ReadVideoSampleAtSampleIndex(index, sample, static_cast<uint32_t>(k))) return status;
        if (uint32_t status = writer.WriteVideoSample(sample, VideoSampleDuration(k, index))) return status;
        written += sample.availableLength();
        ++samples;
      }
    }
    for (size_t k = 0; k < session.audioSampleLists.size(); ++k) {
      for (uint64_t index : session.audioSampleLists[k]) {
        if (uint32_t status = layout_.audioSource->ReadAudioSampleAtSampleIndex(static_cast<uint32_t>(k), index, sample)) return status;
        // Uses the same duration lookup as Plan, so the writer is given equal values in both
        // passes.
        if (uint32_t status = writer.WriteCompressedAudioFrames(sample, static_cast<uint32_t>(k), AudioPacketDuration(k, index))) {
          return status;
        }
        written += sample.availableLength();
        ++samples;
      }
    }
    for (uint64_t index : session.telemetrySampleList) {
      if (uint32_t status = layout_.telemetrySource->ReadZelvoMetadataSampleAtSampleIndex(layout_.telemetryTrack, index, sample)) {
        return status;
      }
      if (uint32_t status = writer.WriteZelvoMetadataTelemetrySample(sample, 0)) return status;
      written += sample.availableLength();
      ++samples;
    }
    // The report that says the copy is complete waits until the payload is checked.
    if (progress && i + 1 < sessions_.size()) progress(static_cast<double>(samples), static_cast<double>(plannedSamples_));
  }
  // Catches a copy that differs in length from the declared payload. With 16 bytes already written
  // and 1000 bytes of samples, payloadSize has to be 1016.
  if (written != payloadSize) {
    std::printf("ERROR - mdatBytesWritten != mdatPayloadSize (%llu != %llu) difference is %lld\n",
                static_cast<unsigned long long>(written), static_cast<unsigned long long>(payloadSize),
                static_cast<long long>(written) - static_cast<long long>(payloadSize));
    return kWriteSide | kAtomWrongState;
  }
  // Reached for an empty plan as well, so a successful copy reports progress at least once.
  if (progress) progress(static_cast<double>(samples), static_cast<double>(plannedSamples_));
  return kAtomOK;
}
