// The asset writer's file handling: it makes the file anew and never writes through what is
// already at the path, and a cancelled movie leaves nothing behind.

#include "platform/media/AssetWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/AssetWriterInputPixelBufferAdaptor.h"
#include "platform/media/URLAsset.h"
#include "support/MovieFixtures.h"
#include "support/TestTools.h"

using platform::media::AssetReader;
using platform::media::AssetWriter;
using platform::media::AssetWriterInput;
using platform::media::AssetWriterStatus;
using platform::media::MediaType;
using platform::media::kFileTypeQuickTimeMovie;

namespace {

TEST(AssetWriterTest, NothingAtThePathIsWrittenThrough) {
  testsupport::TemporaryFolder folder;
  // Each file holds one known byte, so the reads at the end reveal a write through the link as
  // well as an overwritten file.
  testsupport::WriteFileBytes(folder / "target", {7});
  std::filesystem::create_symlink(folder / "target", folder / "link.mov");
  testsupport::WriteFileBytes(folder / "present.mov", {8});
  for (const char* name : {"link.mov", "present.mov"}) {
    SCOPED_TRACE(name);
    platform::ErrorPtr error;
    EXPECT_FALSE(AssetWriter::create(platform::URL::fileURL(folder / name), kFileTypeQuickTimeMovie, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::media::kAssetErrorDomain);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(folder / "target"), std::vector<uint8_t>{7});
  EXPECT_EQ(testsupport::ReadFileBytes(folder / "present.mov"), std::vector<uint8_t>{8});
  platform::ErrorPtr error;
  // Nothing exists at this path, so the refusal comes from the file type alone.
  EXPECT_FALSE(AssetWriter::create(platform::URL::fileURL(folder / "other.mp4"), "public.mpeg-4", &error));
  EXPECT_TRUE(error);
}

TEST(AssetWriterTest, ACancelledMovieIsRemovedAndAFinishAfterItSaysCancelled) {
  testsupport::TemporaryFolder folder;
  const auto writer = AssetWriter::create(platform::URL::fileURL(folder / "a.mov"), kFileTypeQuickTimeMovie);
  ASSERT_TRUE(writer);
  platform::media::VideoEncoderSettings settings;
  settings.width = 64;
  settings.height = 48;
  const auto video = AssetWriterInput::create(MediaType::Video, settings);
  ASSERT_TRUE(video);
  // Pictures have to be encoded and need settings, while sound is passed through and takes none.
  // The wrong pairing gives no input.
  EXPECT_FALSE(AssetWriterInput::create(MediaType::Video, std::nullopt));
  EXPECT_FALSE(AssetWriterInput::create(MediaType::Audio, settings));
  writer->addInput(video);
  // The writer takes one video input; a second is refused even with the same settings.
  EXPECT_FALSE(writer->canAddInput(*AssetWriterInput::create(MediaType::Video, settings)));
  ASSERT_TRUE(writer->startWriting());
  // Readiness follows the writer: true once writing has started, false after the cancel, so a
  // producer that loops on it stops feeding.
  EXPECT_TRUE(video->isReadyForMoreMediaData());
  writer->cancelWriting();
  EXPECT_EQ(writer->status(), AssetWriterStatus::Cancelled);
  EXPECT_FALSE(video->isReadyForMoreMediaData());
  EXPECT_FALSE(std::filesystem::exists(folder / "a.mov"));
  // The handler must run even though there is nothing left to finish, or a caller waiting for it
  // would hang. The status must stay Cancelled and not turn into Completed or a failure.
  std::promise<void> done;
  writer->finishWritingWithCompletionHandler([&] { done.set_value(); });
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(writer->status(), AssetWriterStatus::Cancelled);
}

TEST(AssetWriterTest, SoundWaitsWhileItIsASecondAheadOfThePictures) {
  const auto& movies = testsupport::MovieFixtures::get();
  if (!movies.available) GTEST_SKIP() << "ffmpeg could not make the movies";
  const auto reader = AssetReader::create(platform::URL::fileURL(movies.single));
  ASSERT_TRUE(reader);
  // Undecoded sound packets from the movie are what the writer's sound input takes, so they are
  // copied across as they are.
  const auto source = platform::media::AssetReaderTrackOutput::create(reader->tracksWithMediaType(MediaType::Audio)[0], std::nullopt);
  reader->addOutput(source);
  ASSERT_TRUE(reader->startReading());

  testsupport::TemporaryFolder folder;
  const auto writer = AssetWriter::create(platform::URL::fileURL(folder / "a.mov"), kFileTypeQuickTimeMovie);
  platform::media::VideoEncoderSettings settings;
  settings.width = 64;
  settings.height = 48;
  const auto video = AssetWriterInput::create(MediaType::Video, settings);
  const auto audio = AssetWriterInput::create(MediaType::Audio, std::nullopt);
  // The adaptor is made before writing starts, and its buffers have the same 64x48 size as the
  // encoder settings.
  const auto adaptor = platform::media::AssetWriterInputPixelBufferAdaptor::create(
      video, platform::media::PixelBufferAttributes{platform::media::kPixelFormatType32BGRA, 64, 48});
  writer->addInput(video);
  writer->addInput(audio);
  ASSERT_TRUE(writer->startWriting());
  // The session starts after startWriting and before the first sample; it sets the source time at
  // which the movie begins.
  writer->startSessionAtSourceTime(platform::media::Time::zero());
  int appended = 0;
  // Readiness alone should end this loop. The file's ten seconds are about 431 packets, so if the
  // writer never held the sound back, the null sample after the last one would fail the test
  // before the limit of 1000 is reached.
  while (audio->isReadyForMoreMediaData() && appended < 1000) {
    const auto sample = source->copyNextSampleBuffer();
    ASSERT_TRUE(sample);
    ASSERT_TRUE(audio->appendSampleBuffer(*sample));
    ++appended;
  }
  // About a second of 1024-sample packets at 44.1 kHz, not the file's ten.
  EXPECT_GE(appended, 43);
  EXPECT_LE(appended, 46);
  // The input that lags must stay ready while the other is held back, otherwise each would wait
  // for the other for ever.
  EXPECT_TRUE(video->isReadyForMoreMediaData());
  const auto picture = adaptor->pixelBufferPool()->createPixelBuffer();
  // A picture at 2 s puts the pictures ahead of the second of sound already written, so the hold
  // on the sound is lifted.
  ASSERT_TRUE(adaptor->appendPixelBuffer(picture, platform::media::Time::make(2, 1)));
  EXPECT_TRUE(audio->isReadyForMoreMediaData());
  // Once the pictures end, the sound runs on to its end.
  video->markAsFinished();
  while (const auto sample = source->copyNextSampleBuffer()) ASSERT_TRUE(audio->appendSampleBuffer(*sample));
  // Both inputs are marked finished before the writer is, so it knows that no more samples will
  // come and can complete the movie.
  audio->markAsFinished();
  std::promise<void> done;
  writer->finishWritingWithCompletionHandler([&] { done.set_value(); });
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(writer->status(), AssetWriterStatus::Completed);
}

}  // namespace
