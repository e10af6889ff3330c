#pragma once
// Small MP4 movies built byte by byte for the telemetry reader's tests: ftyp, an mdat holding the
// telemetry payloads chunk by chunk (each chunk after a few filler bytes, so that a payload found
// at the wrong place shows), then a moov with an optional video track and a telemetry track.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OmniraKit/zvmf/ZVMFTestSupport.h"

namespace zvmftest {

inline Bytes atom(std::string_view type, const Bytes& body) {
  return cat({be32(uint32_t(8 + body.size())), text(type), body});
}
// The same with a 64-bit size.
inline Bytes atom64(std::string_view type, const Bytes& body) {
  return cat({be32(1), text(type), be64(16 + body.size()), body});
}
inline Bytes full(uint8_t version = 0, uint32_t flags = 0) {
  return {version, uint8_t(flags >> 16), uint8_t(flags >> 8), uint8_t(flags)};
}

inline Bytes mvhd(uint32_t timescale) {
  return atom("mvhd", cat({full(), be32(0), be32(0), be32(timescale), be32(0), Bytes(80, 0)}));
}
inline Bytes mdhd(uint32_t timescale) {
  return atom("mdhd", cat({full(), be32(0), be32(0), be32(timescale), be32(0), be16(0), be16(0)}));
}
inline Bytes hdlr(std::string_view subtype) {
  return atom("hdlr", cat({full(), be32(0), text(subtype), Bytes(12, 0), Bytes{0}}));
}
inline Bytes stsd(std::string_view format) {
  return atom("stsd", cat({full(), be32(1), be32(16), text(format), Bytes(6, 0), be16(1)}));
}
inline Bytes stts(const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
  Bytes body = cat({full(), be32(uint32_t(entries.size()))});
  for (const auto& [count, delta] : entries) body = cat({body, be32(count), be32(delta)});
  return atom("stts", body);
}
inline Bytes elst(const std::vector<std::pair<uint32_t, int32_t>>& entries) {
  Bytes body = cat({full(), be32(uint32_t(entries.size()))});
  for (const auto& [duration, mediaTime] : entries)
    body = cat({body, be32(duration), be32(uint32_t(mediaTime)), be32(0x00010000)});
  return atom("edts", atom("elst", body));
}

struct TelemetrySpec {
  std::string handler = "meta";
  std::string format = "zvmd";
  uint32_t timescale = 1000;
  std::vector<Bytes> payloads;
  std::vector<uint32_t> chunks;                       // samples in each chunk; empty: one each
  std::vector<std::array<uint32_t, 3>> stsc;          // written as given; empty: none
  std::vector<std::pair<uint32_t, uint32_t>> stts;    // empty: 1000 units per payload
  std::vector<std::pair<uint32_t, int32_t>> edits;    // empty: no edit list
  bool co64 = false;
  std::optional<uint32_t> constantSize;               // a 20-byte stsz with this size
};

struct MovieSpec {
  uint32_t movieTimescale = 600;
  std::optional<std::pair<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>> video = {
      {30000, {{90, 1001}}}};  // timescale, stts
  std::vector<TelemetrySpec> tracks = {TelemetrySpec{}};
  Bytes userData;  // children of moov/udta
};

struct Movie {
  Bytes file;
  std::vector<std::vector<uint64_t>> payloadOffsets;  // per telemetry track, where each was put
};

inline Movie buildMovie(const MovieSpec& spec) {
  Movie movie;
  const Bytes ftyp = atom("ftyp", cat({text("isom"), be32(0x200), text("isom"), text("zvmd")}));
  // The media data: every track's chunks, each after 8 filler bytes.
  Bytes media;
  std::vector<std::vector<uint64_t>> chunkOffsets;
  const uint64_t mediaStart = ftyp.size() + 8;
  for (const TelemetrySpec& t : spec.tracks) {
    std::vector<uint32_t> chunks = t.chunks;
    if (chunks.empty()) chunks.assign(t.payloads.size(), 1);
    std::vector<uint64_t> offsets;
    std::vector<uint64_t> starts;
    size_t next = 0;
    for (uint32_t inChunk : chunks) {
      media.insert(media.end(), 8, 0xEE);
      starts.push_back(mediaStart + media.size());
      for (uint32_t i = 0; i < inChunk && next < t.payloads.size(); ++i, ++next) {
        offsets.push_back(mediaStart + media.size());
        media.insert(media.end(), t.payloads[next].begin(), t.payloads[next].end());
      }
    }
    movie.payloadOffsets.push_back(offsets);
    chunkOffsets.push_back(starts);
  }
  const Bytes mdat = atom("mdat", media);

  Bytes tracks;
  if (spec.video) {
    tracks = cat({tracks, atom("trak", atom("mdia", cat({mdhd(spec.video->first), hdlr("vide"),
                                                         atom("minf", atom("stbl", cat({stsd("avc1"), stts(spec.video->second)})))})))});
  }
  for (size_t k = 0; k < spec.tracks.size(); ++k) {
    const TelemetrySpec& t = spec.tracks[k];
    std::vector<std::pair<uint32_t, uint32_t>> times = t.stts;
    if (times.empty()) times = {{uint32_t(t.payloads.size()), t.timescale}};
    Bytes sizes;
    if (t.constantSize) {
      sizes = atom("stsz", cat({full(), be32(*t.constantSize), be32(uint32_t(t.payloads.size()))}));
    } else {
      Bytes body = cat({full(), be32(0), be32(uint32_t(t.payloads.size()))});
      for (const Bytes& p : t.payloads) body = cat({body, be32(uint32_t(p.size()))});
      sizes = atom("stsz", body);
    }
    Bytes offsets = cat({full(), be32(uint32_t(chunkOffsets[k].size()))});
    for (uint64_t o : chunkOffsets[k]) offsets = cat({offsets, t.co64 ? be64(o) : be32(uint32_t(o))});
    Bytes stbl = cat({stsd(t.format), stts(times)});
    if (!t.stsc.empty()) {
      Bytes body = cat({full(), be32(uint32_t(t.stsc.size()))});
      for (const auto& e : t.stsc) body = cat({body, be32(e[0]), be32(e[1]), be32(e[2])});
      stbl = cat({stbl, atom("stsc", body)});
    }
    stbl = cat({stbl, sizes, atom(t.co64 ? "co64" : "stco", offsets)});
    // QuickTime puts a data handler in minf; it must not change the track's type.
    const Bytes minf = atom("minf", cat({hdlr("alis"), atom("dinf", atom("dref", cat({full(), be32(1), atom("url ", full(0, 1))}))),
                                         atom("stbl", stbl)}));
    Bytes trak = t.edits.empty() ? Bytes{} : elst(t.edits);
    trak = cat({trak, atom("mdia", cat({mdhd(t.timescale), hdlr(t.handler), minf}))});
    tracks = cat({tracks, atom("trak", trak)});
  }
  Bytes moov = cat({mvhd(spec.movieTimescale), tracks});
  if (!spec.userData.empty()) moov = cat({moov, atom("udta", spec.userData)});
  movie.file = cat({ftyp, mdat, atom("moov", moov)});
  return movie;
}

// Distinct payloads of the given sizes.
inline std::vector<Bytes> payloads(size_t count, size_t size) {
  std::vector<Bytes> out;
  for (size_t i = 0; i < count; ++i) {
    Bytes p(size);
    for (size_t b = 0; b < size; ++b) p[b] = uint8_t(i * 7 + b);
    out.push_back(p);
  }
  return out;
}

}  // namespace zvmftest
