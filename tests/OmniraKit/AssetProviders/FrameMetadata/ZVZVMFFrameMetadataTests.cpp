// The telemetry frame-metadata provider: frame indices, the stabilization states over synthetic
// tables, and the extraction of orientation telemetry from a hand-built clip.

#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OmniraKit/zvmf/MP4TestFile.h"
#include "platform/foundation/TestFolder.h"

namespace {

using namespace zvmftest;
using platform::media::Time;

// Checks how a time in seconds becomes a frame index: the offset is added, the sum is multiplied
// by the frame rate, and the presentation flag decides which way a fraction of a frame goes.
TEST(ZVZVMFFrameMetadata, FrameIndexAroundAFrameBoundary) {
  struct Case {
    double seconds;
    bool presentation;
    float fps;
    int expected;
  };
  // One second at 29.97 fps is 29.97 frames, which gives 29 with the flag off and 30 with it on.
  // 2.5 / 30 seconds at 30 fps lies exactly between two frames (2.5) and has to go up to 3. One
  // second before zero would be frame -30 and is held at 0 with either flag.
  for (const Case& c : {Case{1.0, false, 29.97f, 29}, Case{1.0, true, 29.97f, 30}, Case{0.0, false, 29.97f, 0},
                        Case{-1.0, false, 30.0f, 0}, Case{-1.0, true, 30.0f, 0}, Case{2.5 / 30, true, 30.0f, 3}}) {
    EXPECT_EQ(ZVZVMFFrameMetadata::frameIndexFromSampleTime(Time::makeWithSeconds(c.seconds, 90000), c.presentation,
                                                            Time::zero(), c.fps),
              c.expected)
        << c.seconds << " " << c.presentation;
  }
  // The offset is added first.
  EXPECT_EQ(ZVZVMFFrameMetadata::frameIndexFromSampleTime(Time::make(1, 1), false, Time::make(1, 1), 30.0f), 60);
}

// Frames turning slowly about the vertical axis, gravity straight down the camera's y axis.
std::vector<ZVMFFrameMetadata::FrameData> turningFrames(int n, float rateFactor = -1) {
  // The fields not set below, iori among them, keep their defaults, which the tests rely on as the
  // identity.
  std::vector<ZVMFFrameMetadata::FrameData> frames(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    // The steady turn of 0.01 radian a frame carries a small sine wobble, so the raw orientations
    // are uneven and smoothing has something to work on. Frame 0 has angle 0 and is the identity.
    frames[size_t(k)].cori = Quat::Quaternion(Zelvo::Vector(0, 1, 0), 0.01f * k + 0.02f * std::sin(float(k)));
    frames[size_t(k)].grav = Zelvo::Vector(0, 1, 0);
    frames[size_t(k)].rateFactor = rateFactor;
  }
  return frames;
}

// Compares component by component, so q and -q differ here although they describe the same
// rotation. Sign conventions are therefore part of what is checked.
void expectQuat(simd_float4 q, float x, float y, float z, float w) {
  EXPECT_NEAR(q.x, x, 1e-6f);
  EXPECT_NEAR(q.y, y, 1e-6f);
  EXPECT_NEAR(q.z, z, 1e-6f);
  EXPECT_NEAR(q.w, w, 1e-6f);
}

TEST(ZVZVMFFrameMetadata, StateZeroIsTheIdentityAndWorldLockOfIdentitiesToo) {
  auto turning = ZVZVMFFrameMetadata::initWithFrameData(turningFrames(10));
  ASSERT_NE(turning, nullptr);
  // 5/30 of a second at 30 fps is frame 5, whose raw orientation is not the identity, so the
  // answer must come from state 0 and not from the data.
  expectQuat(turning->getMetadataForTime(Time::make(5, 30), false, 30, Time::zero(), 0)->quat(), 0, 0, 0, 1);
  auto still = ZVZVMFFrameMetadata::initWithFrameData(std::vector<ZVMFFrameMetadata::FrameData>(4));
  expectQuat(still->getMetadataForTime(Time::make(1, 30), false, 30, Time::zero(), 2)->quat(), 0, 0, 0, 1);
  // World lock is iori·cori with the sign changes of the renderer's convention.
  const auto q = turning->getMetadataForTime(Time::make(5, 30), false, 30, Time::zero(), 2)->quat();
  // The expected value is built again from the helper, independent of the provider. With iori the
  // identity, iori·cori is cori itself, and only the sign changes on x and z remain.
  const Quat::Quaternion c = turningFrames(10)[5].cori;
  expectQuat(q, -c.x(), c.y(), -c.z(), c.w());
  // A time past the last frame takes the last record.
  const auto last = turning->getMetadataForTime(Time::make(100, 1), false, 30, Time::zero(), 2)->quat();
  // 100 seconds at 30 fps would be index 3000; with ten records the answer is that of index 9.
  const Quat::Quaternion cl = turningFrames(10)[9].cori;
  expectQuat(last, -cl.x(), cl.y(), -cl.z(), cl.w());
}

TEST(ZVZVMFFrameMetadata, SwitchingStatesRegeneratesFromFrameZero) {
  // The reference values come from providers that have each answered a single request, so no
  // earlier state or frame can have influenced them.
  auto fresh = ZVZVMFFrameMetadata::initWithFrameData(turningFrames(90));
  const Time at = Time::make(40, 30);
  const simd_float4 antiShake = fresh->getMetadataForTime(at, false, 30, Time::zero(), 1)->quat();
  const simd_float4 horizon = ZVZVMFFrameMetadata::initWithFrameData(turningFrames(90))
                                  ->getMetadataForTime(at, false, 30, Time::zero(), 3)->quat();

  auto switching = ZVZVMFFrameMetadata::initWithFrameData(turningFrames(90));
  // The result is dropped on purpose. The call takes the provider to frame 80 in state 1, so the
  // next requests both go back to frame 40 and change the state. Smoothing left over from here
  // would make them differ from the fresh providers.
  switching->getMetadataForTime(Time::make(80, 30), false, 30, Time::zero(), 1);
  const simd_float4 h = switching->getMetadataForTime(at, false, 30, Time::zero(), 3)->quat();
  // Returns to state 1 after state 3, so the switch is checked in both directions on one provider.
  const simd_float4 a = switching->getMetadataForTime(at, false, 30, Time::zero(), 1)->quat();
  expectQuat(h, horizon.x, horizon.y, horizon.z, horizon.w);
  expectQuat(a, antiShake.x, antiShake.y, antiShake.z, antiShake.w);
  // The smoothing is of unit length and is not the raw orientation.
  EXPECT_NEAR(std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w), 1.0f, 1e-4f);
  // States 5 and above are state 4.
  const simd_float4 all4 = switching->getMetadataForTime(at, false, 30, Time::zero(), 4)->quat();
  const simd_float4 all7 = switching->getMetadataForTime(at, false, 30, Time::zero(), 7)->quat();
  expectQuat(all7, all4.x, all4.y, all4.z, all4.w);
}

TEST(ZVZVMFFrameMetadata, NoDataAnswersNilOrIdentity) {
  // An empty table gives no provider at all, so callers must check for null before asking for
  // metadata.
  auto provider = ZVZVMFFrameMetadata::initWithFrameData({});
  EXPECT_EQ(provider, nullptr);
  auto frames = ZVZVMFFrameMetadata::initWithFrameData(turningFrames(3));
  // Time zero is a valid frame of the three, yet a provider made from orientation records alone
  // answers null here.
  EXPECT_EQ(frames->getIQMetadataForTime(Time::zero(), false, 30, Time::zero()), nullptr);
}

// A clip of two payloads of three frames each.
Bytes orientationPayload(const std::string& rate, const std::string& projection, float angle) {
  Bytes cori, iori, grav;
  for (int k = 0; k < 3; ++k) {
    // Each frame turns 0.1 radian further. A quaternion stores half the angle, so frame 1 of a
    // payload starting at 0 holds cos(0.05) and sin(0.05).
    const float a = angle + 0.1f * k;
    cori = cat({cori, bef(std::cos(a / 2)), bef(0), bef(std::sin(a / 2)), bef(0)});  // w, x, y, z
    // The same half radian about x in each frame, deliberately not the identity, so a test can
    // tell when the stored value has been replaced.
    iori = cat({iori, bef(std::cos(0.25f)), bef(std::sin(0.25f)), bef(0), bef(0)});
    grav = cat({grav, bef(0), bef(1), bef(0)});
  }
  // The length is given in 4-byte units and the division drops a remainder, so a child must be a
  // whole number of such units for its container to cover it.
  auto strm = [](Bytes child) { return item("STRM", 0, 4, uint16_t(child.size() / 4), child); };
  const Bytes body = cat({item("DVID", 'L', 4, 1, be32(1)),
                          strm(item("RATE", 'c', 1, uint16_t(rate.size()), text(rate))),
                          strm(item("PRJT", 'c', 1, uint16_t(projection.size()), text(projection))),
                          strm(item("CORI", 'f', 16, 3, cori)), strm(item("IORI", 'f', 16, 3, iori)),
                          strm(item("GRAV", 'f', 12, 3, grav))});
  // The device item wraps the finished body, since its length can only be written once all the
  // streams are joined.
  return item("DEVC", 0, 4, uint16_t(body.size() / 4), body);
}

class FrameMetadataClipTest : public ::testing::Test {
 protected:
  std::string clip(const std::string& rate, const std::string& projection, const std::string& name = "clip.mp4") {
    MovieSpec spec;
    // The second payload starts at 0.3, where the next step after 0, 0.1 and 0.2 falls, so the six
    // frames form one continuous turn.
    spec.tracks[0].payloads = {orientationPayload(rate, projection, 0), orientationPayload(rate, projection, 0.3f)};
    const Bytes file = buildMovie(spec).file;
    // The counter goes in front of the name, so several clips in one test do not overwrite each
    // other and the given name still ends the path, as in "2ZVMF.mp4".
    return folder_.write(std::to_string(++files_) + name, std::string(file.begin(), file.end())).string();
  }
  platform::testing::TestFolder folder_;
  int files_ = 0;
};

TEST_F(FrameMetadataClipTest, RealTimeClipKeepsItsOrientations) {
  std::vector<ZVMFFrameMetadata::FrameData> frames;
  ASSERT_EQ(ZVMFFrameMetadata::extract_cori_iori_grav(clip("1", "EQRT"), frames), 0);
  // Two payloads of three frames. The assertion stops the test before the indexed reads below if
  // frames are lacking.
  ASSERT_EQ(frames.size(), 6u);
  // A rate text of "1" means real time and is marked by -1, the same default turningFrames uses.
  EXPECT_EQ(frames[0].rateFactor, -1.0f);
  EXPECT_NEAR(frames[1].cori.y(), std::sin(0.05f), 1e-6f);
  EXPECT_NEAR(frames[1].cori.w(), std::cos(0.05f), 1e-6f);
  EXPECT_NEAR(frames[2].iori.x(), std::sin(0.25f), 1e-6f);
  // Frame 3 is the first of the second payload, one second into the clip.
  EXPECT_EQ(frames[3].timeNs, 1000000000);
  auto provider = ZVZVMFFrameMetadata::initWithFilePath(clip("1", "EQRT"));
  ASSERT_NE(provider, nullptr);
  EXPECT_FALSE(provider->timeLapse());
  EXPECT_NEAR(provider->getIORIQuatForTime(Time::zero(), false, 30, Time::zero()).x, std::sin(0.25f), 1e-6f);
}

TEST_F(FrameMetadataClipTest, TimeLapseRateFactor) {
  // Capture has to begin before the provider is made, because the message is printed while the
  // rate text is parsed.
  testing::internal::CaptureStdout();
  auto provider = ZVZVMFFrameMetadata::initWithFilePath(clip("8X", "EQRT"));
  // Reading the output also ends the capture, so it comes before the assertion that may leave the
  // test early.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("found X in string!"), std::string::npos);
  ASSERT_NE(provider, nullptr);
  EXPECT_TRUE(provider->timeLapse());
  // "8X" gives 29 / 8 = 3.625 for each frame.
  for (const auto& f : provider->output()) EXPECT_FLOAT_EQ(f.rateFactor, 29.0f / 8.0f);
}

TEST_F(FrameMetadataClipTest, FrontBackProjectionAndTheClipNameGiveIdentityImageOrientation) {
  // Either condition is enough: the first clip has the FSFB projection under an ordinary name, the
  // second an EQRT projection under a name ending in ZVMF.mp4.
  for (const auto& path : {clip("1", "FSFB"), clip("1", "EQRT", "ZVMF.mp4")}) {
    std::vector<ZVMFFrameMetadata::FrameData> frames;
    ASSERT_EQ(ZVMFFrameMetadata::extract_cori_iori_grav(path, frames), 0) << path;
    // The payload stores a half radian turn in IORI, so an identity here shows that the stored
    // value was not used.
    for (const auto& f : frames) EXPECT_EQ(f.iori, Quat::Quaternion()) << path;
  }
}

TEST_F(FrameMetadataClipTest, MissingTelemetryGivesNoProvider) {
  EXPECT_EQ(ZVZVMFFrameMetadata::initWithFilePath(folder_.path().string() + "/none.mp4"), nullptr);
  // Each of these clips gives a provider through initWithFilePath, but the entry that takes a
  // front and a back path answers null for them.
  EXPECT_EQ(ZVZVMFFrameMetadata::initWithFrontFilePathAndBackFilePath(clip("1", "EQRT"), clip("1", "EQRT")), nullptr);
}

}  // namespace
