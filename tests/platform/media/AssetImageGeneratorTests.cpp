// The image generator over a movie whose every frame has a grey level of its own (B-frames
// included), so that a picture tells which frame it is: the frame shown at a time, through a
// movie and through a composition that moves a clip to zero, fitted sizes and failures.

#include "platform/media/AssetImageGenerator.h"

#include <gtest/gtest.h>

#include <future>

#include <stdlib.h>

#include "support/MovieFixtures.h"

namespace {

using namespace platform::media;
using namespace std::chrono_literals;

constexpr int kFrames = 25;  // one second at 25 frames per second
// This must agree with the 8*N in the ffmpeg expression below. The last frame is 16 + 8 × 24 =
// 208, still under the limited-range white of 235, so no two frames clip to the same grey.
constexpr int kStep = 8;     // grey levels between frames

// Frame n is grey 16 + 8n (limited range), losslessly coded with B-frames; made once, in a
// folder that goes when the binary ends.
struct Ramp {
  // mkdtemp writes the real name over the X's, so it needs a writable string, which afterwards
  // names the folder. If it fails, both paths stay empty and the tests are skipped.
  Ramp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "imagegen-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    folder = pattern;
    const std::filesystem::path path = folder / "ramp.mp4";
    // The path is kept only when ffmpeg succeeds. With -bf 2 the frames are stored in another
    // order than they are shown, and -g 12 puts most frames after a key frame that has to be
    // decoded first.
    if (testsupport::MakeMovieWithFFmpeg(
            "-f lavfi -i color=c=black:size=32x16:rate=25,format=yuv420p,geq=lum='16+8*N':cb=128:cr=128 -frames:v " +
                std::to_string(kFrames) + " -c:v libx264 -qp 0 -bf 2 -g 12 -pix_fmt yuv420p -threads 1",
            path))
      file = path;
  }
  ~Ramp() {
    std::error_code ignored;
    // The error_code overload is used because a destructor must not throw when the folder cannot
    // be removed.
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder, file;
};

const std::filesystem::path& ramp() {
  // Made on the first call and destroyed at exit, so all tests share one movie and ffmpeg runs
  // once.
  static const Ramp made;
  return made.file;
}

// The frame number the picture's grey level stands for, or -1 when it is no frame's grey.
int frameOf(const AssetImageGenerator::Image& image) {
  if (!image) return -1;
  double sum = 0;
  // Only the green sample is summed, since red and blue are equal to it in a grey picture. The
  // mean evens out rounding in single pixels.
  for (uint32_t y = 0; y < image->height(); ++y)
    for (uint32_t x = 0; x < image->width(); ++x) sum += image->row(y)[4 * x + 1];
  const double grey = sum / (image->width() * image->height());
  // Full-range output of limited-range input: 16 + 8n becomes (8n) × 255/219.
  const double n = grey * 219.0 / 255.0 / kStep;
  // Frame 10 comes out near 80 × 255 / 219 ≈ 93.2, which gives n ≈ 10 again. The margin of 0.2 is
  // about 1.9 grey levels, enough for rounding but far from the next frame, some 9.3 levels away.
  return std::abs(n - std::round(n)) < 0.2 ? int(std::round(n)) : -1;
}

class AssetImageGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ramp().empty()) GTEST_SKIP() << "ffmpeg made no movie";
    asset = URLAsset::create(platform::URL::fileURL(ramp()));
  }
  std::shared_ptr<URLAsset> asset;
};

TEST_F(AssetImageGeneratorTest, GivesTheFrameShownAtTheTime) {
  const auto generator = AssetImageGenerator::assetImageGeneratorWithAsset(asset);
  // With no tolerance on either side, a neighbouring frame that is cheaper to decode is not an
  // acceptable answer.
  generator->setRequestedTimeToleranceBefore(Time::zero());
  generator->setRequestedTimeToleranceAfter(Time::zero());
  struct Case {
    Time time;
    int frame;
  };
  // A frame shows from its own time until the next one's.
  const std::vector<Case> cases{{Time::zero(), 0},         {Time::make(1, 25), 1},    {Time::make(39, 1000), 0},
                                {Time::make(41, 1000), 1}, {Time::make(13, 25), 13},  {Time::make(7, 50), 3},
                                {Time::make(24, 25), 24},  {Time::make(999, 1000), 24}};
  // Frame 1 starts at 40/1000, so 39/1000 still shows frame 0 and 41/1000 shows frame 1. 7/50 is
  // 3.5 frames in and gives frame 3, and 999/1000 falls in the last frame.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time.seconds());
    Time actual;
    platform::ErrorPtr error;
    const auto image = generator->copyCGImageAtTime(c.time, &actual, &error);
    ASSERT_TRUE(image) << platform::describeError(error);
    EXPECT_EQ(image->width(), 32u);
    EXPECT_EQ(image->height(), 16u);
    EXPECT_EQ(frameOf(image), c.frame);
    // The actual time is the start of the frame, not the time asked for: 7/50 is answered with
    // 3/25.
    EXPECT_EQ(actual, Time::make(c.frame, 25));
  }
}

TEST_F(AssetImageGeneratorTest, ACompositionIsReadThroughItsPieces) {
  const auto composition = MutableComposition::create();
  // The call returns an error, so an empty result is success. Frames 10 to 19 now play from zero:
  // composition time 5/25 is source time 15/25, frame 15.
  ASSERT_FALSE(composition->insertTimeRange(TimeRange::make(Time::make(10, 25), Time::make(10, 25)), asset, Time::zero()));
  const auto generator = AssetImageGenerator::assetImageGeneratorWithAsset(composition);
  for (const auto& [time, frame] : std::vector<std::pair<Time, int>>{{Time::zero(), 10}, {Time::make(5, 25), 15}}) {
    platform::ErrorPtr error;
    EXPECT_EQ(frameOf(generator->copyCGImageAtTime(time, nullptr, &error)), frame) << platform::describeError(error);
  }
  platform::ErrorPtr error;
  // The end of a piece is exclusive: it covers 0 up to 10/25, and 10/25 itself has no picture.
  EXPECT_FALSE(generator->copyCGImageAtTime(Time::make(10, 25), nullptr, &error)) << "past the piece";
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(kAssetErrorDomain, kAssetErrorInvalidSourceMedia));
}

TEST_F(AssetImageGeneratorTest, APictureLargerThanTheLimitIsFittedInside) {
  const auto generator = AssetImageGenerator::assetImageGeneratorWithAsset(asset);
  // The 32x16 picture is halved to fit the width, and the height follows to 8 to keep the
  // proportions.
  generator->setMaximumSize(16, 16);
  const auto image = generator->copyCGImageAtTime(Time::make(2, 25), nullptr, nullptr);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 16u);
  EXPECT_EQ(image->height(), 8u);
  EXPECT_EQ(frameOf(image), 2);
  generator->setMaximumSize(64, 64);
  EXPECT_EQ(generator->copyCGImageAtTime(Time::zero(), nullptr, nullptr)->width(), 32u) << "never enlarged";
}

TEST_F(AssetImageGeneratorTest, TimesWithNothingToShowAndBadFilesFail) {
  const auto generator = AssetImageGenerator::assetImageGeneratorWithAsset(asset);
  // One time past the end of the one-second movie, one before its start and one that is no time at
  // all.
  for (const Time& time : {Time::make(2, 1), Time::make(-1, 25), Time::invalid()}) {
    platform::ErrorPtr error;
    EXPECT_FALSE(generator->copyCGImageAtTime(time, nullptr, &error)) << time.seconds();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kAssetErrorDomain);
  }
  const auto& movies = testsupport::MovieFixtures::get();
  // The checks above have already run without these movies, so the test returns here instead of
  // reporting itself skipped.
  if (!movies.available) return;
  for (const auto& path : {movies.noVideo, movies.garbage}) {
    const auto none = AssetImageGenerator::assetImageGeneratorWithAsset(URLAsset::create(platform::URL::fileURL(path)));
    platform::ErrorPtr error;
    EXPECT_FALSE(none->copyCGImageAtTime(Time::zero(), nullptr, &error)) << path;
    EXPECT_TRUE(error) << path;
  }
}

TEST_F(AssetImageGeneratorTest, AsynchronousRequestsAnswerEachTimeInOrder) {
  const auto generator = AssetImageGenerator::assetImageGeneratorWithAsset(asset);
  std::promise<void> done;
  std::vector<std::pair<int, AssetImageGeneratorResult>> answers;
  generator->generateCGImagesAsynchronouslyForTimes(
      {Time::make(4, 25), Time::make(3, 1), Time::make(20, 25)},
      [&](Time, const AssetImageGenerator::Image& image, Time, AssetImageGeneratorResult result, const platform::ErrorPtr&) {
        // Answers are appended without a lock, so the handler must not run for two times at once.
        // The third answer fulfils the promise, and waiting on its future makes all three visible
        // to the test's thread.
        answers.emplace_back(frameOf(image), result);
        if (answers.size() == 3) done.set_value();
      });
  // The middle time, 3 s, is past the end: it must give a null picture, read as -1, without
  // stopping the request after it.
  ASSERT_EQ(done.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_EQ(answers, (std::vector<std::pair<int, AssetImageGeneratorResult>>{
                         {4, AssetImageGeneratorResult::Succeeded},
                         {-1, AssetImageGeneratorResult::Failed},
                         {20, AssetImageGeneratorResult::Succeeded}}));
}

}  // namespace
