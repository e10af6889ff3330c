// The video writer, its files checked with ffprobe: the codec, profile, tag and colour table of
// every output type, the encoded width by ratio, the portrait rotation, the HEVC fallback, the
// bit rate, the order in which video and sound end, sound copied unchanged, the pacing of media
// requests, cancelling, and what is at the output path beforehand.

#include "OmniraKit/Export/ZVVideoWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <nlohmann/json.hpp>

#include "OmniraKit/Export/VideoReaderIOS.h"
#include "platform/dispatch/ManualClock.h"
#include "support/MovieFixtures.h"
#include "support/TestTools.h"

using platform::Size;
using platform::media::PixelBufferPtr;
using platform::media::SampleBufferPtr;
using platform::media::Time;

// libx265 keeps a few blocks of its own for the life of the process once an encoder has opened.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace {

using namespace std::chrono_literals;

// A non-zero exit gives a null value and unreadable output gives a discarded one, since parse is
// told not to throw. Neither contains "streams", so stream() answers nullptr for both and the test
// fails at its own check instead of on an exception.
nlohmann::json probe(const std::filesystem::path& movie) {
  int status = 0;
  const std::string out =
      testsupport::RunCommand("ffprobe -v error -show_streams -show_format -of json '" + movie.string() + "'", &status);
  if (status != 0) return {};
  return nlohmann::json::parse(out, nullptr, false);
}

// Returns the first stream of the given kind, as a pointer into `probed`. The caller must
// therefore keep the parsed value in a variable for as long as it uses the result, which is why
// the tests name it before calling this.
const nlohmann::json* stream(const nlohmann::json& probed, const std::string& type) {
  if (!probed.contains("streams")) return nullptr;
  for (const auto& s : probed["streams"]) {
    if (s.value("codec_type", "") == type) return &s;
  }
  return nullptr;
}

// Lines of ffmpeg's per-packet checksums of one stream, copied, without the header or times:
// size and checksum of each packet.
std::vector<std::string> packetChecksums(const std::filesystem::path& movie, const std::string& map) {
  const std::string out = testsupport::RunCommand("ffmpeg -nostdin -v error -i '" + movie.string() + "' -map " + map +
                                                  " -c copy -f framemd5 - 2>/dev/null");
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Header lines of the framemd5 format begin with '#'. They describe the stream and not its
    // packets, so they would spoil a comparison of two files.
    if (line.empty() || line[0] == '#') continue;
    // stream, dts, pts, duration, size, hash
    const auto lastComma = line.rfind(',');
    // Searching backwards from just before the last comma finds the one in front of the size. From
    // "0, 0, 0, 1024, 371, hash" this keeps " 371, hash", so two files whose packets are equal but
    // timed differently still compare equal.
    const auto sizeComma = line.rfind(',', lastComma - 1);
    lines.push_back(line.substr(sizeComma + 1));
  }
  return lines;
}

// A moving pattern with a little grain that changes from frame to frame, so the encoder has bits
// to spend, as on camera pictures.
void fill(const PixelBufferPtr& buffer, uint32_t seed) {
  // Adding 1 gives seed 0, the first frame, a state of 1. A state of zero would stay zero through
  // the three xor-shifts below and leave the picture without grain.
  uint32_t state = seed * 2654435761u + 1;
  for (int32_t y = 0; y < buffer->height(); ++y) {
    // Rows are stepped by bytesPerRow, not by width * 4, because a buffer may pad its rows.
    uint8_t* row = buffer->baseAddress() + y * buffer->bytesPerRow();
    for (int32_t x = 0; x < buffer->width(); ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const int grain = static_cast<int>(state & 15);
      const int shade = ((x + static_cast<int>(seed) * 3) ^ (y + static_cast<int>(seed))) & 0xff;
      // Halving the shade leaves room for the grain: at most 127 + 15 = 142 here and (255 + 85) /
      // 2 + 15 = 185 on the next line, so neither wraps around in a byte.
      row[4 * x + 0] = static_cast<uint8_t>(shade / 2 + grain);
      row[4 * x + 1] = static_cast<uint8_t>((shade + 85) / 2 + grain);
      row[4 * x + 2] = static_cast<uint8_t>((x * 255) / buffer->width());
      row[4 * x + 3] = 255;
    }
  }
}

// What the completion handler delivered, carried from the thread it ran on to the waiting test.
struct Finished {
  platform::ErrorPtr error;
  std::optional<platform::URL> url;
};

// Turns the asynchronous finish into a blocking call. An empty answer means that no completion
// came within 30 s, which is different from a completion with an error. The handler shares
// ownership of the promise, so one that arrives after the timeout still has a live object to write
// to.
std::optional<Finished> finish(const std::shared_ptr<ZVVideoWriter>& writer) {
  auto promise = std::make_shared<std::promise<Finished>>();
  auto future = promise->get_future();
  writer->finishWritingWithCompletionHandler(
      [promise](platform::ErrorPtr error, std::optional<platform::URL> url) { promise->set_value(Finished{error, url}); });
  if (future.wait_for(30s) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// Sound from a reader's output, held back after `before` samples until opened.
class GatedAudio : public platform::media::AssetReaderOutput {
 public:
  // `before` is the number of samples let through. With 10, the eleventh call is the one that
  // blocks.
  GatedAudio(std::shared_ptr<platform::media::AssetReaderOutput> source, size_t before) : source_(std::move(source)), before_(before) {}
  SampleBufferPtr copyNextSampleBuffer() override {
    std::unique_lock lock(mutex_);
    // The count equals `before_` at one call only, because it is raised right after the wait.
    // Waiting releases the mutex, which lets open() and waitUntilHeld() in. If open() came first,
    // the condition already holds and the call passes straight through.
    if (given_ == before_) {
      waiting_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    }
    ++given_;
    return source_->copyNextSampleBuffer();
  }
  // Returns once the reading thread is blocked at the gate. The 10 s limit keeps the test from
  // hanging here if the writer never asks for that many samples.
  void waitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return waiting_; });
  }
  // The gate stays open from here on, since nothing sets the flag back.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::shared_ptr<platform::media::AssetReaderOutput> source_;
  const size_t before_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // These three are guarded by mutex_. `waiting_` tells the test that the gate was reached and
  // `open_` tells the reading thread to go on, both signalled through the one condition variable.
  size_t given_ = 0;
  bool waiting_ = false;
  bool open_ = false;
};

class ZVVideoWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveTool("ffprobe") || !testsupport::MovieFixtures::get().available) {
      GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    }
  }
  // The pacing test installs a manual clock as the current one. Putting the system clock back
  // here, even after a failed assertion, keeps later tests from waiting on a clock that nobody
  // advances.
  void TearDown() override { platform::Clock::setCurrent(platform::Clock::system()); }

  platform::URL url(const std::string& name) const { return platform::URL::fileURL(folder / name); }

  // Passes an empty delegate, so the tests that use it append pictures themselves instead of being
  // asked for them. The default bit rate does not matter to them: the bit rate test shows that the
  // value given has no effect.
  std::shared_ptr<ZVVideoWriter> make(const std::string& name, Size resolution, Size buffers, uint64_t type, bool portrait = false,
                                      uint64_t bitRate = 1000) {
    return ZVVideoWriter::initWithOutputURL(url(name), resolution, buffers, bitRate, type, portrait, {}, false);
  }

  // Appends `frames` noise pictures at 30 frames per second.
  static void appendFrames(const std::shared_ptr<ZVVideoWriter>& writer, int frames, int first = 0) {
    // `first` shifts both the time and the pattern. With first = 60 the opening picture is stamped
    // 60/30 = 2 s.
    for (int i = first; i < first + frames; ++i) {
      const auto buffer = writer->createPixelBuffer();
      // A failed ASSERT leaves this function only, not the calling test, so the caller goes on to
      // finish the movie with fewer frames.
      ASSERT_TRUE(buffer);
      fill(buffer, static_cast<uint32_t>(i));
      ASSERT_EQ(writer->appendPixelBuffer(buffer, Time::make(i, 30)), nullptr);
    }
  }

  // Writes a short movie without sound and answers ffprobe's view of it.
  nlohmann::json write(const std::shared_ptr<ZVVideoWriter>& writer, int frames = 6) {
    // The order is fixed: set up, start the session, append, finish, and only then probe, as the
    // file is complete after the completion. EXPECT is used because ASSERT needs a function that
    // returns void.
    EXPECT_EQ(writer->setUPWriter(), nullptr);
    writer->startSessionAtSourceTime(Time::zero(), nullptr);
    appendFrames(writer, frames);
    const auto done = finish(writer);
    EXPECT_TRUE(done && !done->error) << (done && done->error ? done->error->localizedDescription() : "no completion");
    return probe(writer->videoOutputPath().path());
  }

  testsupport::TemporaryFolder folder;
};

// Buffers are 160x90 while the resolution is 128x72, so the size checks also prove that the
// resolution sets the stored size and that pictures are scaled to it. 128/72 is 16:9, so the width
// rule leaves 128 as it is.
TEST_F(ZVVideoWriterTest, EveryOutputTypeHasItsCodecProfileTagAndColours) {
  struct Case {
    uint64_t type;
    const char* codec;
    const char* profile;
    const char* tag;
    const char* primaries;
    const char* matrix;
  };
  // Types 0 and 1 differ in the matrix alone, and 2 and 4 differ from 0 and 3 in their primaries.
  // Types 5 to 9 share their colours and are told apart by profile and tag. The transfer function
  // is bt709 throughout, so it has no column.
  const Case cases[] = {
      {0, "h264", "High", "avc1", "bt709", "bt709"},      {1, "h264", "High", "avc1", "bt709", "smpte170m"},
      {2, "h264", "High", "avc1", "smpte432", "bt709"},   {3, "hevc", "Main", "hvc1", "bt709", "bt709"},
      {4, "hevc", "Main", "hvc1", "smpte432", "bt709"},   {5, "prores", "Standard", "apcn", "bt709", "bt709"},
      {6, "prores", "4444", "ap4h", "bt709", "bt709"},    {7, "prores", "Proxy", "apco", "bt709", "bt709"},
      {8, "prores", "LT", "apcs", "bt709", "bt709"},      {9, "prores", "HQ", "apch", "bt709", "bt709"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const auto writer = make("type" + std::to_string(c.type) + ".mov", Size{128, 72}, Size{160, 90}, c.type);
    const auto probed = write(writer);
    const auto* video = stream(probed, "video");
    ASSERT_TRUE(video);
    EXPECT_EQ(writer->outputType(), c.type);
    EXPECT_EQ(video->value("codec_name", ""), c.codec);
    EXPECT_EQ(video->value("profile", ""), c.profile);
    EXPECT_EQ(video->value("codec_tag_string", ""), c.tag);
    EXPECT_EQ(video->value("color_primaries", ""), c.primaries);
    EXPECT_EQ(video->value("color_transfer", ""), "bt709");
    EXPECT_EQ(video->value("color_space", ""), c.matrix);
    // The default of -1 makes a missing field fail, where a default of 0 would pass unnoticed.
    EXPECT_EQ(video->value("has_b_frames", -1), 0);
    EXPECT_EQ(video->value("width", 0), 128);
    EXPECT_EQ(video->value("height", 0), 72);
    // ffprobe names the whole family of QuickTime and MP4 containers with this one string, so it
    // cannot tell .mov from .mp4. The codec tags above are the finer check.
    EXPECT_EQ(probed["format"].value("format_name", ""), "mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_EQ(stream(probed, "audio"), nullptr);
  }
}

TEST_F(ZVVideoWriterTest, TheEncodedWidthFollowsTheRatio) {
  struct Case {
    Size resolution;
    double width;
  };
  // Ratios between the limits snap to a standard shape and the width is worked out again from the
  // height, then made even: 100 * 16/9 = 177.8 gives 178, and 100 * 4/3 = 133.3 gives 134. The
  // rows sit close to the limits on purpose, so changing a limit or its precision shows up here.
  const Case cases[] = {
      {{1920, 1080}, 1920},  // 16:9 gives the width back
      {{200, 100}, 200},     // above 1.9: as given
      {{190, 100}, 178},     // 1.9 is just below 1.9 in single precision: 16:9
      {{140, 100}, 134},     // 4:3
      {{110, 100}, 126},     // 1.1 is just above 1.1: 5:4, 125 made even
      {{105, 100}, 100},     // 1:1
      {{100, 100}, 100},
      {{1080, 1920}, 1080},  // portrait keeps its width
      {{72, 128}, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution.width / c.resolution.height);
    // Exact comparison of doubles is fine here, because the expected widths are whole numbers.
    EXPECT_EQ(ZVVideoWriter::encodedWidthForResolution(c.resolution), c.width);
  }
  // And the file has it.
  const auto probed = write(make("ratio.mov", Size{190, 100}, Size{190, 100}, 0));
  // The buffers are 190 wide, yet the file must come out at 178, which shows that the rule reaches
  // the encoder and is not just a helper's answer.
  ASSERT_TRUE(stream(probed, "video"));
  EXPECT_EQ((*stream(probed, "video"))["width"], 178);
  EXPECT_EQ((*stream(probed, "video"))["height"], 100);
}

// The stored size stays 72x128. The turn exists only in the track's display matrix, which players
// apply when showing the movie, so the pixels themselves are not rotated or swapped.
TEST_F(ZVVideoWriterTest, APortraitMovieIsStoredUprightWithTheQuarterTurn) {
  const auto probed = write(make("portrait.mov", Size{72, 128}, Size{72, 128}, 0, true));
  const auto* video = stream(probed, "video");
  ASSERT_TRUE(video);
  EXPECT_EQ(video->value("width", 0), 72);
  EXPECT_EQ(video->value("height", 0), 128);
  ASSERT_TRUE(video->contains("side_data_list"));
  const auto& side = (*video)["side_data_list"][0];
  EXPECT_EQ(side.value("side_data_type", ""), "Display Matrix");
  // Only the size of the angle is checked here. Its direction is settled by the signs in the
  // matrix below.
  EXPECT_EQ(std::abs(side.value("rotation", 0)), 90);
  // a = 0, b = 1, c = −1, d = 0 in 16.16.
  const std::string matrix = side.value("displaymatrix", "");
  // In 16.16 fixed point 65536 is 1.0. The spaces belong to ffprobe's column layout, so the text
  // has to match it exactly, row label included.
  EXPECT_NE(matrix.find("00000000:            0       65536           0"), std::string::npos) << matrix;
  EXPECT_NE(matrix.find("00000001:       -65536           0           0"), std::string::npos) << matrix;
}

// Type 3 must become 0 and type 4 must become 2, so the wider primaries of type 4 survive the
// change of codec.
TEST_F(ZVVideoWriterTest, WithoutHEVCTheTypesFallBackToH264WithTheirPrimaries) {
  struct Case {
    uint64_t type, lowered;
    const char* primaries;
  };
  for (const Case& c : {Case{3, 0, "bt709"}, Case{4, 2, "smpte432"}}) {
    SCOPED_TRACE(c.type);
    const auto writer = make("fallback" + std::to_string(c.type) + ".mov", Size{128, 72}, Size{128, 72}, c.type);
    std::vector<std::pair<int32_t, int32_t>> asked;
    // The probe refuses and also records its arguments. The check below wants a single call with
    // the encoded size, so asking twice or with another size fails.
    writer->setHEVCSupportProbe([&](int32_t width, int32_t height) {
      asked.emplace_back(width, height);
      return false;
    });
    const auto probed = write(writer);
    EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{128, 72}}));
    // The writer reports the type it really used, not the one it was made with.
    EXPECT_EQ(writer->outputType(), c.lowered);
    ASSERT_TRUE(stream(probed, "video"));
    EXPECT_EQ((*stream(probed, "video"))["codec_name"], "h264");
    EXPECT_EQ((*stream(probed, "video"))["color_primaries"], c.primaries);
  }
  // Other types never ask.
  const auto writer = make("noprobe.mov", Size{128, 72}, Size{128, 72}, 0);
  bool asked = false;
  // The assignment inside the return both notes the call and answers yes.
  writer->setHEVCSupportProbe([&](int32_t, int32_t) { return asked = true; });
  EXPECT_EQ(writer->setUPWriter(), nullptr);
  EXPECT_FALSE(asked);
  // The real encoder accepts this size, so the fallback above came from the injected probe alone.
  EXPECT_TRUE(platform::media::AssetWriterInput::canEncodeHEVC(128, 72));
}

// The two requests, 1 and 1'000'000'000, lie at opposite extremes, so any influence of the given
// value would show. The expected rate is 8 * 320 * 180 = 460800 bits per second.
TEST_F(ZVVideoWriterTest, TheBitRateIsEightBitsAPixelWhateverTheBitRateGiven) {
  std::vector<double> rates;
  for (uint64_t given : {uint64_t{1}, uint64_t{1'000'000'000}}) {
    SCOPED_TRACE(given);
    const auto writer = make("rate" + std::to_string(given) + ".mov", Size{320, 180}, Size{320, 180}, 0, false, given);
    EXPECT_EQ(writer->setUPWriter(), nullptr);
    EXPECT_EQ(writer->videoWriterInput()->outputSettings()->averageBitRate, 8u * 320 * 180);
    writer->startSessionAtSourceTime(Time::zero(), nullptr);
    // 90 frames make 3 s of picture, enough for the encoder's rate control to settle near its
    // target. The grain in the pictures gives it something to spend the bits on.
    appendFrames(writer, 90);
    const auto done = finish(writer);
    ASSERT_TRUE(done && !done->error);
    const auto probed = probe(writer->videoOutputPath().path());
    ASSERT_TRUE(stream(probed, "video"));
    rates.push_back(std::stod((*stream(probed, "video")).value("bit_rate", "0")));
    // The tolerance is 30 percent, so 322560 to 599040 passes. A stream without a bit rate reads
    // as 0 and fails.
    EXPECT_NEAR(rates.back(), 8.0 * 320 * 180, 0.3 * 8.0 * 320 * 180);
  }
  // Equal pictures and equal settings must give exactly the same rate, a stricter check than the
  // tolerance above.
  EXPECT_EQ(rates[0], rates[1]);
}

// The gate makes the order certain: the sound is stopped after 10 samples, the video is finished,
// and only then may the sound run to its end. Without it a short sound track could end first and
// the test would prove nothing.
TEST_F(ZVVideoWriterTest, TheFileClosesAtTheEndOfTheSoundWhenItComesAfterTheVideo) {
  const auto& movies = testsupport::MovieFixtures::get();
  const auto reader = VideoReaderIOS::initWithURL(platform::URL::fileURL(movies.single));
  auto started = std::make_shared<std::promise<bool>>();
  reader->startReadingWithGroup(nullptr, nullptr, [started](bool ok) { started->set_value(ok); });
  ASSERT_TRUE(started->get_future().get());
  const auto audio = std::make_shared<GatedAudio>(reader->assetReaderAudioOutput(), 10);

  const auto writer = make("sound.mov", Size{128, 72}, Size{128, 72}, 0);
  ASSERT_EQ(writer->setUPWriter(), nullptr);
  writer->startSessionAtSourceTime(Time::zero(), audio);
  appendFrames(writer, 5);
  // Finishing must wait until the writer is really stuck in the eleventh read, otherwise the state
  // checked below would depend on timing.
  audio->waitUntilHeld();

  // The finish() helper would block until the completion, which cannot come while the gate is
  // shut. The promise is therefore set up by hand, so the state in between can be looked at.
  auto promise = std::make_shared<std::promise<Finished>>();
  auto future = promise->get_future();
  writer->finishWritingWithCompletionHandler(
      [promise](platform::ErrorPtr error, std::optional<platform::URL> url) { promise->set_value(Finished{error, url}); });
  // The video has ended; the sound has not, so the movie is still being written.
  EXPECT_TRUE(writer->videoInputFinished());
  EXPECT_FALSE(writer->audioInputFinished());
  // The underlying writer is still in its Writing state, while isWriting() on the next line is
  // already false: the latter stops with the request to finish, not with the closing of the file.
  EXPECT_EQ(writer->videoWriter()->status(), platform::media::AssetWriterStatus::Writing);
  EXPECT_FALSE(writer->isWriting());

  audio->open();
  ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
  const Finished done = future.get();
  ASSERT_EQ(done.error, nullptr);
  ASSERT_TRUE(done.url);
  EXPECT_EQ(done.url->path(), writer->videoOutputPath().path());
  EXPECT_TRUE(writer->audioInputFinished());

  // Every sound packet of the source, byte for byte.
  const auto copied = packetChecksums(writer->videoOutputPath().path(), "0:a");
  // Guards the comparison below, which two empty lists would also pass.
  EXPECT_GT(copied.size(), 300u);
  EXPECT_EQ(copied, packetChecksums(movies.single, "0:a"));
  const auto probed = probe(writer->videoOutputPath().path());
  ASSERT_TRUE(stream(probed, "video"));
  ASSERT_TRUE(stream(probed, "audio"));
  EXPECT_EQ((*stream(probed, "audio"))["codec_name"], "aac");
  // ffprobe prints frame counts as strings and widths as numbers, hence the quotes here and not in
  // the width checks.
  EXPECT_EQ((*stream(probed, "video"))["nb_frames"], "5");
}

TEST_F(ZVVideoWriterTest, WithoutSoundTheFileClosesAtTheVideoFinish) {
  const auto writer = make("silent.mov", Size{128, 72}, Size{128, 72}, 0);
  ASSERT_EQ(writer->setUPWriter(), nullptr);
  // The session starts at 2 s, which is frame 60 at 30 frames per second. No sound output is
  // passed, so the end of the video alone has to close the file.
  writer->startSessionAtSourceTime(Time::make(2, 1));
  EXPECT_TRUE(writer->isWriting());
  // Frames from the session's start on; times in the file begin at 0.
  appendFrames(writer, 4, 60);
  const auto done = finish(writer);
  ASSERT_TRUE(done && !done->error);
  const auto probed = probe(writer->videoOutputPath().path());
  ASSERT_TRUE(stream(probed, "video"));
  EXPECT_EQ((*stream(probed, "video"))["nb_frames"], "4");
  EXPECT_EQ((*stream(probed, "video")).value("start_time", ""), "0.000000");
}

class PacedProducer : public ZVVideoWriterCoordinatorDelegate {
 public:
  // Counts each request and appends the parked picture if there is one, so a test decides when a
  // request finds something. Returning without an append is what makes the writer ask again later.
  void readyForMedia() override {
    std::lock_guard lock(mutex);
    ++requests;
    if (parked) {
      // The weak pointer keeps the producer from owning the writer it serves. The comparison adds
      // 1 for an append that returned an error, to be checked on the test's thread.
      if (auto w = writer.lock()) appendErrors += w->appendPixelBuffer(parked, Time::make(appended, 30)) != nullptr;
      parked = nullptr;
      ++appended;
    }
    changed.notify_all();
  }
  // The condition runs with the mutex held, so it may read the counters directly but must not lock
  // the mutex itself.
  bool waitFor(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, condition);
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::weak_ptr<ZVVideoWriter> writer;
  PixelBufferPtr parked;
  int requests = 0;
  int appended = 0;
  int appendErrors = 0;
};

TEST_F(ZVVideoWriterTest, ARequestThatFindsNothingIsAskedAgainAndALaterBufferIsAppended) {
  // The clock has to be in place before the session starts, so that the first retry is set on it
  // and not on the system clock.
  const auto clock = platform::ManualClock::install();
  const auto producer = std::make_shared<PacedProducer>();
  // Built directly because make() passes no delegate. The bit rate of 0 is accepted, as the value
  // has no effect.
  const auto writer = ZVVideoWriter::initWithOutputURL(url("paced.mov"), Size{128, 72}, Size{128, 72}, 0, 0, false, producer, false);
  producer->writer = writer;
  ASSERT_EQ(writer->setUPWriter(), nullptr);
  writer->startSessionAtSourceTime(Time::zero());
  ASSERT_TRUE(producer->waitFor([&] { return producer->requests >= 1; }));
  // Nothing was parked: the request comes back after a wait on the clock, not before.
  writer->videoSerializationQueue()->sync([] {});  // the request has returned and set its retry
  // One pending wait and still one request: the retry is set but has not fired, and cannot until
  // the clock is moved by hand.
  ASSERT_EQ(clock->pendingCount(), 1u);
  EXPECT_EQ(producer->requests, 1);
  {
    // The lock is given up at the end of this block, before the clock moves, because the request
    // that follows needs the same mutex.
    std::lock_guard lock(producer->mutex);
    producer->parked = writer->createPixelBuffer();
    ASSERT_TRUE(producer->parked);
    fill(producer->parked, 1);
  }
  clock->advance(platform::media::AssetWriterInput::kRequestRetryDelay);
  // Request 2 finds the picture and appends it at time 0. Request 3 must then come without any
  // further advance of the clock, which separates the immediate repeat from the delayed one.
  ASSERT_TRUE(producer->waitFor([&] { return producer->appended == 1; }));
  // After an append the input asks again at once.
  ASSERT_TRUE(producer->waitFor([&] { return producer->requests >= 3; }));
  EXPECT_EQ(producer->appendErrors, 0);

  // Paused, nothing is asked for.
  writer->pause();
  EXPECT_TRUE(writer->paused());
  // Passing an empty block through the queue lets a request already under way finish, so the count
  // read next is stable. The same is done after the advance, before comparing.
  writer->videoSerializationQueue()->sync([] {});
  const int before = producer->requests;
  // Three whole delays pass, so a retry that ignored the pause would have had time to show.
  clock->advance(platform::media::AssetWriterInput::kRequestRetryDelay * 3);
  writer->videoSerializationQueue()->sync([] {});
  EXPECT_EQ(producer->requests, before);
  writer->resume();
  clock->advance(platform::media::AssetWriterInput::kRequestRetryDelay);
  ASSERT_TRUE(producer->waitFor([&] { return producer->requests > before; }));

  const auto done = finish(writer);
  ASSERT_TRUE(done && !done->error);
  const auto probed = probe(writer->videoOutputPath().path());
  ASSERT_TRUE(stream(probed, "video"));
  // Several requests were made but one picture was parked, so the file must hold exactly one
  // frame.
  EXPECT_EQ((*stream(probed, "video"))["nb_frames"], "1");
}

// Covers the calls that may still arrive after a cancel: asking for a buffer, starting a session
// and finishing. The finish must still call its handler, or a caller waiting for it would wait for
// ever.
TEST_F(ZVVideoWriterTest, ACancelledWriterHandsOutNothingStartsNothingAndEndsCancelled) {
  const auto writer = make("cancelled.mov", Size{128, 72}, Size{128, 72}, 0);
  ASSERT_EQ(writer->setUPWriter(), nullptr);
  writer->startSessionAtSourceTime(Time::zero());
  appendFrames(writer, 2);
  writer->cancelWriting();
  EXPECT_FALSE(writer->isWriting());
  EXPECT_EQ(writer->createPixelBuffer(), nullptr);
  // Starting again must not revive the writer: isWriting() stays false.
  writer->startSessionAtSourceTime(Time::zero());
  EXPECT_FALSE(writer->isWriting());
  const auto done = finish(writer);
  ASSERT_TRUE(done);
  ASSERT_TRUE(done->error);
  EXPECT_TRUE(done->error->is(kZVVideoWriterErrorDomain, 110));
  EXPECT_EQ(done->error->localizedDescription(), "Videowriter finished with Cancelled status");
  EXPECT_FALSE(done->url);
  // The pictures already appended leave no partial movie at the output path.
  EXPECT_FALSE(std::filesystem::exists(folder / "cancelled.mov"));
}

// The writer is set up but has no session. Finishing must still answer, with an error in the
// writer's own domain and no URL, instead of leaving the caller waiting.
TEST_F(ZVVideoWriterTest, FinishingBeforeASessionAnswersWithAnError) {
  const auto writer = make("early.mov", Size{128, 72}, Size{128, 72}, 0);
  ASSERT_EQ(writer->setUPWriter(), nullptr);
  EXPECT_EQ(writer->createPixelBuffer(), nullptr);  // the pool comes with the session
  const auto done = finish(writer);
  ASSERT_TRUE(done);
  ASSERT_TRUE(done->error);
  EXPECT_EQ(done->error->domain(), kZVVideoWriterErrorDomain);
  EXPECT_FALSE(done->url);
}

TEST_F(ZVVideoWriterTest, OnlyARegularFileAtThePathIsReplaced) {
  // A regular file: replaced.
  testsupport::WriteFileBytes(folder / "old.mov", {1, 2, 3});
  const auto replaced = write(make("old.mov", Size{128, 72}, Size{128, 72}, 0));
  // Three stray bytes are no movie, so finding a video stream proves that the old content is gone.
  EXPECT_TRUE(stream(replaced, "video"));

  // A link: neither it nor what it points to is touched.
  testsupport::WriteFileBytes(folder / "target", {9, 9});
  std::filesystem::create_symlink(folder / "target", folder / "link.mov");
  const auto linked = make("link.mov", Size{128, 72}, Size{128, 72}, 0);
  // setUPWriter() returns an error or null, so a true value here means that it refused. The link
  // and the two bytes behind it are then checked apart, as either could be lost alone.
  EXPECT_TRUE(linked->setUPWriter());
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.mov"));
  EXPECT_EQ(testsupport::ReadFileBytes(folder / "target"), (std::vector<uint8_t>{9, 9}));

  // A folder: an error, and it stays.
  std::filesystem::create_directory(folder / "folder.mov");
  EXPECT_TRUE(make("folder.mov", Size{128, 72}, Size{128, 72}, 0)->setUPWriter());
  EXPECT_TRUE(std::filesystem::is_directory(folder / "folder.mov"));
}

}  // namespace
