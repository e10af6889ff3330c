/*
 * Checks that the atom-writing calls are enough to produce a playable file. Track settings and
 * samples come out of a source movie through the reader, go into a fresh MovieAtom, and are laid
 * out as ftyp, mdat and moov in one buffer. Chunk offsets are absolute file positions, so they are
 * worked out while the media bytes are still being gathered and hold only if the buffer is later
 * written in exactly that order. Samples are registered first, then the tracks are finalized, then
 * the movie atom is written. ffprobe, ffmpeg and a second reader judge the result.
 */
#include <gtest/gtest.h>

#include "QuickTimeTestSupport.h"
#include "ZelvoMetadata/IO/FileBuffer.h"
#include "ZelvoMetadata/QuickTime/FtypAtom.h"
#include "ZelvoMetadata/QuickTime/MdatAtomPrefix.h"
#include "ZelvoMetadata/support/MovieFixtures.h"
#include "zelvo-lib-quicktime64/QuickTimeAudioTrackInfo.h"
#include "zelvo-lib-quicktime64/QuickTimeReader.h"
#include "zelvo-lib-quicktime64/QuickTimeVideoTrackInfo.h"

using namespace MovaraQuickTime64Atom;
using namespace testsupport;

namespace {

// A movie built from nothing with the tree's track creation, sample registration and
// finalization, over the samples of an ffmpeg movie: players must read it like the original.
TEST(MovieWritingPrimitives, ARebuiltMoviePlays) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  TemporaryFolder folder;
  auto source = folder / "source.mp4";
  ASSERT_TRUE(MakeTestMovie(source, true, "-timecode 00:59:59:00"));
  QuickTimeReader<SyncFileReader> reader;
  QuickTimeVideoTrackInfo video;
  QuickTimeAudioTrackInfo audio;
  // The reader has to stay open past this point, because the sample loops below still fetch media
  // bytes through it.
  ASSERT_TRUE(OpenMovieTracks(source, reader, video, audio));

  MovieAtom movie;
  // Starting at 9 makes the zero checks below meaningful: they pass only if the create calls
  // really stored an index.
  uint32_t videoIndex = 9, soundIndex = 9;
  ASSERT_EQ(movie.CreateVideoTrack(video.width, video.height, video.horizontalPixelSpacing, video.verticalPixelSpacing,
                                   video.bitDepth, video.codecType, video.vendor, video.codecVersion, video.codecName,
                                   video.handlerName, &videoIndex), 0u);
  ASSERT_EQ(movie.CreateAudioTrack(audio.channels, audio.bytesPerSample, audio.bitsPerSample, audio.sampleRate,
                                   audio.dataFormat, audio.endianness, &soundIndex), 0u);
  ASSERT_EQ(movie.CreateZelvoMetadataTrack("Zelvo MET"), 0u);
  ASSERT_EQ(movie.CreateVideoTimeCodeTrack(video.timeScale, video.sampleDuration, 30, 64.0f, 16.0f, 32.0f), 0u);
  EXPECT_EQ(videoIndex, 0u);
  EXPECT_EQ(soundIndex, 0u);
  ASSERT_EQ(movie.SetAVCCAtom(&*video.avcC, 0), 0u);
  ASSERT_EQ(movie.SetGenericSoundCompressionAtom(&*audio.soundDescriptionExtension, 0), 0u);
  ASSERT_EQ(movie.SetContentsOfSyncSampleTable(video.syncSamples, 0), 0u);
  ASSERT_EQ(movie.SetContentsOfCompositionOffsetTable(video.compositionOffsets, 0), 0u);

  // ftyp, then mdat with the samples, then the movie atom.
  FtypAtom ftyp;
  ftyp.majorBrand = MakeFourCC("isom");
  ftyp.compatibleBrands = {MakeFourCC("isom"), MakeFourCC("avc1")};
  std::vector<uint8_t> data;
  // Position in the file of the first media byte: the ftyp atom plus an mdat header of 8 bytes.
  // The brands must be set before this line since they change the size of ftyp; a longer mdat
  // header would shift every offset registered below.
  uint64_t base = ftyp.Size() + 8;
  FileBuffer sample;
  for (uint32_t i = 0; i < video.numberOfFrames; ++i) {
    ASSERT_EQ(reader.ReadVideoSampleAtSampleIndex(i, sample, 0), 0u);
    uint32_t size = static_cast<uint32_t>(sample.availableLength());
    // The offset is taken before the bytes are appended, so it points at the start of this sample.
    // Each frame becomes a chunk of its own.
    ASSERT_EQ(movie.SetVideoChunkRetrievalInformation(base + data.size(), 1, {size}, video.sampleDuration, 0), 0u);
    data.insert(data.end(), sample.bytes().begin(), sample.bytes().end());
  }
  for (uint32_t i = 0; i < audio.numberOfSamples; ++i) {
    ASSERT_EQ(reader.ReadAudioSampleAtSampleIndex(0, i, sample), 0u);
    uint32_t size = static_cast<uint32_t>(sample.availableLength());
    ASSERT_EQ(movie.SetCompressedAudioChunkRetrievalInformation(0, base + data.size(), audio.sampleDuration, {size}), 0u);
    data.insert(data.end(), sample.bytes().begin(), sample.bytes().end());
  }
  // The metadata sample is the four bytes appended next, hence the size of 4.
  ASSERT_EQ(movie.SetZelvoMetadataSampleRetrievalInformation(0, base + data.size(), 4, 1000), 0u);
  data.insert(data.end(), {'Z', 'V', 'M', 'F'});
  ASSERT_EQ(movie.SetVideoTimeCodeChunkRetrievalInformation(base + data.size(), 4), 0u);
  // (59 * 60 + 59) * 30 is 107970, or 0x0001A5C2, stored below as the big-endian bytes 00 01 A5
  // C2.
  uint32_t frameNumber = (59 * 60 + 59) * 30;  // 00:59:59:00 at 30 frames per second
  data.insert(data.end(), {static_cast<uint8_t>(frameNumber >> 24), static_cast<uint8_t>(frameNumber >> 16),
                           static_cast<uint8_t>(frameNumber >> 8), static_cast<uint8_t>(frameNumber)});

  // The edit starts where the source's does: past the composition delay of the first frames.
  ASSERT_EQ(movie.FinalizeVideo(video.sampleDuration, video.timeScale, static_cast<double>(video.mediaStart) / video.timeScale, 0), 0u);
  ASSERT_EQ(movie.FinalizeAudio(0, 0), 0u);
  // Widening before the multiplication keeps the total duration from wrapping at 32 bits.
  ASSERT_EQ(movie.FinalizeVideoTimeCode(video.timeScale, uint64_t{video.sampleDuration} * video.numberOfFrames), 0u);
  ASSERT_EQ(movie.FinalizeZelvoMetadata(0, 1000, 1000, 0, 0), 0u);

  GenericBuffer file;
  ASSERT_EQ(ftyp.Write(file), 0u);
  MdatAtomPrefix mdat;
  mdat.SetDataSize(data.size());
  ASSERT_EQ(mdat.Write(file), 0u);
  // The media bytes must directly follow the mdat header, or the registered offsets would miss
  // their samples.
  ASSERT_EQ(file.Append(data), 0u);
  ASSERT_EQ(movie.Write(file), 0u);
  auto output = folder / "rebuilt.mp4";
  WriteFileBytes(output, std::vector<uint8_t>(file.bytes().begin(), file.bytes().end()));

  std::string probe = RunCommand("ffprobe -v error -count_packets -show_entries stream=codec_name,nb_read_packets -of csv=p=0 '" +
                                 output.string() + "' 2>&1");
  // Each csv row is the codec name followed by the packet count, so this asks for all 30 frames.
  EXPECT_NE(probe.find("h264,30"), std::string::npos) << probe;
  EXPECT_NE(probe.find("aac,"), std::string::npos) << probe;
  int status = 0;
  std::string decode = RunCommand("ffmpeg -nostdin -v error -i '" + output.string() + "' -map 0:v -map 0:a -f null - 2>&1", &status);
  EXPECT_EQ(status, 0) << decode;
  // At this log level only errors are printed. ffmpeg can report a decoding error and still exit
  // with 0, so the text is checked as well as the status.
  EXPECT_TRUE(decode.empty()) << decode;

  QuickTimeReader<SyncFileReader> rebuilt;
  ASSERT_EQ(rebuilt.Open(output.string()), 0u);
  QuickTime64TimeCodeRecord record;
  ASSERT_EQ(rebuilt.GetVideoTimeCode(&record, true), 0u);
  EXPECT_EQ(record.minutes, 59);
  EXPECT_EQ(record.seconds, 59);
  EXPECT_TRUE(rebuilt.GetMovieAtom().HasZelvoMetadata());
  QuickTimeVideoTrackInfo again;
  ASSERT_EQ(again.read(&rebuilt, 0), 0u);
  EXPECT_EQ(again.numberOfFrames, video.numberOfFrames);
  EXPECT_EQ(again.syncSamples, video.syncSamples);
  QuickTimeAudioTrackInfo sound;
  ASSERT_EQ(sound.read(&rebuilt, 0), 0u);
  EXPECT_EQ(sound.sampleRate, audio.sampleRate);
  EXPECT_EQ(sound.numberOfSamples, audio.numberOfSamples);
}

}  // namespace
