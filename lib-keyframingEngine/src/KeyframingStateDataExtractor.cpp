#include "lib-keyframingEngine/src/KeyframingStateDataExtractor.h"

#include <climits>

#include "lib-keyframingEngine/src/protogen/KeyframingEngineState.pb.h"

platform::media::Time KeyframingStateDataExtractor::getDurationFromStateData(std::span<const uint8_t> data) {
  if (data.empty() || data.size() > static_cast<size_t>(INT_MAX)) return platform::media::Time::invalid();
  KeyframingEngineStateDto state;
  // The partial parse neither throws nor prints; a malformed blob leaves the fields read so far.
  (void)state.ParsePartialFromArray(data.data(), static_cast<int>(data.size()));
  return CMTimeFromProtobufTime(state.endtime()) - CMTimeFromProtobufTime(state.starttime());
}

platform::media::Time KeyframingStateDataExtractor::CMTimeFromProtobufTime(int64_t value) {
  return platform::media::Time::make(value, 1000000);
}
