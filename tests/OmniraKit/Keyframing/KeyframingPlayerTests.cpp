/*
 * Runs a KeyframingPlayer on a manual clock and checks both the values it returns and the ordered
 * calls it makes on its delegate. A test builds the player, moves time with `advance`, which also
 * runs the main queue, and reads the log with `take`, which empties it, so each expected log
 * covers only the calls since the previous `take`. Two time scales run through the numbers:
 * presentation time goes on during a moment while media time stands still, so media time is
 * presentation time less the moment lengths already passed.
 */
#include "OmniraKit/Keyframing/KeyframingPlayer.h"

#include <gtest/gtest.h>

#include "KeyframingTestSupport.h"

using namespace std::chrono_literals;
using keyframing_test::seconds;
using keyframing_test::text;
using platform::media::Time;
using platform::media::TimeRange;
using Log = std::vector<std::string>;

namespace {

class KeyframingPlayerTest : public keyframing_test::ManualClockTest {
 protected:
  // A 60 s clip; the clock at `current`, stopped.
  void make(double current = 0, double start = 0, double end = 60) {
    player = KeyframingPlayer::initWithStartTime(seconds(start), seconds(end), seconds(current), 0);
    // A fatal assertion returns from this helper alone, not from the calling test, and needs a
    // void return type.
    ASSERT_TRUE(player);
    // Attached only after construction, so the log starts with the first call a test provokes.
    player->setPlayerSourceDelegate(delegate);
  }
  void addMoment(double at, double length) {
    const auto result = player->addMomentForTimeRange(TimeRange::make(seconds(at), seconds(length)));
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->error());
  }
  // The state blob of `player`, with `edit` applied to the message first.
  platform::Bytes blob(const std::function<void(KeyframingEngineStateDto&)>& edit = {}) {
    auto state = player->engine()->currentEngineState();
    if (edit) edit(*state);
    // Sized after the edit, because a changed field can change the encoded length.
    platform::Bytes bytes(state->ByteSizeLong());
    state->SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
  }

  std::shared_ptr<keyframing_test::RecordingPlayerDelegate> delegate =
      std::make_shared<keyframing_test::RecordingPlayerDelegate>();
  std::shared_ptr<KeyframingPlayer> player;
};

}  // namespace

TEST_F(KeyframingPlayerTest, FreshPlayerAndPlay) {
  make(5);
  EXPECT_EQ(player->currentTime(), seconds(5));
  EXPECT_EQ(player->rate(), 0);
  EXPECT_FALSE(player->trimTimeStart().isValid());
  EXPECT_FALSE(player->trimTimeEnd().isValid());
  EXPECT_EQ(player->playableSectionDuration(), seconds(60));
  EXPECT_EQ(player->playableSectionStartTime(), seconds(0));
  EXPECT_FALSE(player->isPlaying());
  // Only a player restored from state data has an initial state to hand out; this one was built
  // from times.
  EXPECT_FALSE(player->getAndClearInitialState());
  player->play();
  EXPECT_EQ(delegate->take(), (Log{"play 5", "rate 1"}));
  EXPECT_TRUE(player->isPlaying());
  advance(2s);
  EXPECT_EQ(player->currentTime(), seconds(7));
  // Neither repeated call reaches the delegate: the log below holds one pause and one rate change
  // for four calls.
  player->play();  // running already
  player->pause();
  player->pause();  // paused already
  EXPECT_EQ(delegate->take(), (Log{"pause", "rate 0"}));
}

TEST_F(KeyframingPlayerTest, PlayInsideAMomentHoldsTheMediaAndTheTriggersReleaseIt) {
  make();
  addMoment(10, 2);
  // The moment covers 10 s to 12 s of presentation, so 11 s is inside it. The media is parked on
  // the moment's frame at 10 s and gets no play call, yet the rate is 1 because the presentation
  // clock runs.
  player->playAtCMTime(seconds(11), 1);
  EXPECT_EQ(delegate->take(), (Log{"pause", "seek 10", "rate 1"}));
  EXPECT_EQ(player->rate(), 1);
  EXPECT_EQ(player->currentTime(), seconds(11));
  // The moment's end restarts the media at its held time; the end of the timeline (62 s now)
  // pauses the media at the media time of the end and reports it.
  advance(1s);
  EXPECT_EQ(delegate->take(), (Log{"play 10"}));
  // From 12 s to 62 s of presentation. The moment's 2 s come off again for the media, hence the
  // seek to 60.
  advance(50s);
  EXPECT_EQ(delegate->take(), (Log{"pause", "seek 60", "end"}));
  EXPECT_EQ(player->currentTime(), seconds(62));  // held at the end while the clock runs on
  // Played again from before the moment: the start trigger holds the picture.
  player->pause();
  player->seekToTime(seconds(9));
  player->endOfSeek();
  player->play();
  // Drops the calls of the pause, seek and restart, so that the next log shows the start trigger
  // alone.
  delegate->take();
  advance(1s);
  EXPECT_EQ(delegate->take(), (Log{"pause", "seek 10"}));
}

TEST_F(KeyframingPlayerTest, SeeksPastTheEndReportItOnce) {
  make();
  // The player holds its own time at the 60 s end, but the delegate is given the requested 70 s
  // unchanged.
  player->seekToTime(seconds(70));
  EXPECT_EQ(player->currentTime(), seconds(60));
  EXPECT_TRUE(player->isSeeking());
  EXPECT_EQ(delegate->take(), (Log{"seek 70", "end"}));
  player->seekToTime(seconds(70));
  EXPECT_EQ(delegate->take(), (Log{"seek 70"}));
  // Going back before the end arms the report again; the repeated seek above, made from the end
  // itself, reported nothing.
  player->seekToTime(seconds(30));
  player->seekToTime(seconds(70));
  EXPECT_EQ(delegate->take(), (Log{"seek 30", "seek 70", "end"}));
  EXPECT_EQ(player->lastSeekTime(), seconds(60));
}

TEST_F(KeyframingPlayerTest, SeekWhilePlayingResumesAtEndOfSeek) {
  make();
  player->play();
  advance(3s);
  delegate->take();
  player->seekToTime(seconds(20));
  // During a seek the clock stands still while the wish to play is kept, so the rate is 0 and
  // `isPlaying` stays true. Code that reads one for the other would go wrong here.
  EXPECT_EQ(player->rate(), 0);
  EXPECT_TRUE(player->isPlaying());
  advance(1s);
  EXPECT_EQ(player->currentTime(), seconds(20));
  player->play();  // while seeking: only remembered
  EXPECT_EQ(delegate->take(), (Log{"seek 20"}));
  // Restarts from the seek target, not from the 3 s reached before or from the 1 s that passed
  // while seeking.
  player->endOfSeek();
  EXPECT_FALSE(player->isSeeking());
  EXPECT_EQ(delegate->take(), (Log{"play 20", "rate 1"}));
}

TEST_F(KeyframingPlayerTest, ASeekAcrossAMomentsStartFiresNoTriggerButLandsInsideIt) {
  make(5);
  addMoment(10, 2);
  player->play();
  advance(1s);
  delegate->take();
  // From 6 s to 11 s of presentation. The target is inside the moment, so the media goes to the
  // held 10 s, not to 11 s.
  player->seekToTime(seconds(11));  // over the start trigger at 10 s
  EXPECT_EQ(delegate->take(), (Log{"pause", "seek 10"}));
  // Ending the seek settles the media on the held frame again and starts only the presentation
  // clock.
  player->endOfSeek();
  EXPECT_EQ(delegate->take(), (Log{"pause", "seek 10", "rate 1"}));
  // Reaches 12 s, where the end trigger releases the media.
  advance(1s);
  EXPECT_EQ(delegate->take(), (Log{"play 10"}));
  // Across the whole moment: the end trigger does not restart the media either.
  player->seekToTime(seconds(5));
  player->endOfSeek();
  delegate->take();
  // The whole 2 s moment lies before 13 s, so the media time is 13 - 2 = 11 s.
  player->seekToTime(seconds(13));
  player->endOfSeek();
  EXPECT_EQ(delegate->take(), (Log{"seek 11", "play 11", "rate 1"}));
  advance(1s);
  EXPECT_TRUE(delegate->take().empty());
}

TEST_F(KeyframingPlayerTest, StepsMoveByFramesAndCallTheObserverByHand) {
  make(1);
  std::vector<std::string> seen;
  ASSERT_TRUE(player->addPeriodicTimeObserverForInterval(Time::make(1, 10), nullptr,
                                                         [&](const Time& t) { seen.push_back(text(t)); }));
  // A step of zero frames returns the current time and seeks nothing.
  EXPECT_EQ(player->stepByCount(0, 30), seconds(1));
  EXPECT_TRUE(delegate->take().empty());
  // A frame rate of 0 falls back to 29.97003 frames a second, so one frame is 0.033367 s after
  // rounding to microseconds.
  const Time stepped = player->stepByCount(1, 0);
  EXPECT_EQ(stepped, Time::make(1033367, 1000000));  // 1/29.97003 s
  EXPECT_TRUE(player->stepSeeking());
  EXPECT_EQ(delegate->take(), (Log{"seek 1.033367"}));
  player->trySeekToChaseTime();
  player->endOfSeek();
  EXPECT_FALSE(player->stepSeeking());
  // The clock never moves in this test, so both entries come from the step and seek calls, not
  // from the 0.1 s interval.
  EXPECT_EQ(seen, (std::vector<std::string>{"1.033367", "1.033367"}));
  // Two frames back at 25 a second are 0.08 s: 1.033367 - 0.08 = 0.953367.
  EXPECT_EQ(player->stepByCount(-2, 25), Time::make(953367, 1000000));
}

TEST_F(KeyframingPlayerTest, CurrentTimeIsHeldAtTheEnd) {
  make(59);
  player->play();
  advance(3s);
  // The clock has gone 3 s on from 59 s. The hold is applied when the time is read; the timebase
  // itself runs past the end, as the last check shows.
  EXPECT_EQ(player->currentTime(), seconds(60));
  EXPECT_EQ(player->getCurrentTimebaseTime(nullptr), Time::zero());
  EXPECT_GT(player->timebase()->time(), seconds(60));
}

TEST_F(KeyframingPlayerTest, OnePeriodicObserverSilentWhileStopped) {
  make(5);
  std::vector<std::string> seen;
  const auto observer = player->addPeriodicTimeObserverForInterval(Time::make(1, 2), nullptr,
                                                                   [&](const Time& t) { seen.push_back(text(t)); });
  ASSERT_TRUE(observer);
  // Only one observer is stored at a time, so a second is turned away until the first is removed.
  EXPECT_FALSE(player->addPeriodicTimeObserverForInterval(Time::make(1, 2), nullptr, [](const Time&) {}));
  advance(2s);
  EXPECT_TRUE(seen.empty());
  player->manualTimeObserverCall();
  EXPECT_EQ(seen, (std::vector<std::string>{"5"}));
  player->play();
  advance(1s);
  // The first 5 is the call by hand; the half-second ticks after play add 5.5 and 6.
  EXPECT_EQ(seen, (std::vector<std::string>{"5", "5.5", "6"}));
  // Any object removes the stored observer; then a new one can be added.
  EXPECT_FALSE(player->removeTimeObserver(nullptr));
  EXPECT_TRUE(player->removeTimeObserver(std::make_shared<int>(0)));
  EXPECT_FALSE(player->removeTimeObserver(observer));
  advance(1s);
  // The clock is still running here, so the unchanged count shows that the removal took effect.
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_TRUE(player->addPeriodicTimeObserverForInterval(Time::make(1, 2), nullptr, [](const Time&) {}));
}

TEST_F(KeyframingPlayerTest, TrimEndEndsPlaybackAndClearingMovesTheTriggerBack) {
  make(48);
  player->trimTimeUpdated(seconds(50), false);
  EXPECT_FALSE(player->engine()->validTrimRange());  // one end only: the engine is not told
  player->trimTimeUpdated(seconds(10), true);
  EXPECT_TRUE(player->validTrimRange());
  EXPECT_EQ(player->playableSectionDuration(), seconds(40));
  EXPECT_EQ(player->playableSectionStartTime(), seconds(10));
  player->play();
  delegate->take();
  // Playback would reach 51 s, but the end trigger now sits at the trim end of 50 s. No moments
  // exist, so the media time is 50 too.
  advance(3s);
  EXPECT_EQ(delegate->take(), (Log{"pause", "seek 50", "end"}));
  player->pause();
  player->trimTimesCleared();
  EXPECT_FALSE(player->validTrimRange());
  EXPECT_FALSE(player->engine()->validTrimRange());
  // Beyond the former trim end, so the next end report can only come from the timeline's own end
  // at 60 s.
  player->seekToTime(seconds(59));
  player->endOfSeek();
  player->play();
  delegate->take();
  advance(2s);
  EXPECT_EQ(delegate->take(), (Log{"pause", "seek 60", "end"}));
}

TEST_F(KeyframingPlayerTest, TrimTimesAreHeldInsideTheTimeline) {
  make(0, 5, 60);
  player->trimTimeUpdated(seconds(70), false);
  EXPECT_EQ(player->trimTimeEnd(), seconds(60));
  player->trimTimeUpdated(seconds(1), true);
  EXPECT_EQ(player->trimTimeStart(), seconds(5));
  // The engine counts in microseconds: 5 s is 5000000.
  EXPECT_EQ(player->engine()->getTrimRange(), std::make_pair(KeyframingTime(5000000), KeyframingTime(60000000)));
  // A range the engine refuses stays on the player's side only.
  player->trimTimeUpdated(seconds(2), false);
  EXPECT_EQ(player->trimTimeEnd(), seconds(2));
  EXPECT_EQ(player->engine()->getTrimRange().second, KeyframingTime(60000000));
}

TEST_F(KeyframingPlayerTest, RestoredAspectPairsAndStabilization) {
  struct Case {
    uint32_t w, h;
    uint64_t code;
    bool vertical;
  };
  // Pairs such as 7:3 and 3:7 have no code of their own and become code 3, horizontal even for the
  // tall one. The engine still keeps the exact numbers from the blob.
  const Case cases[] = {{3, 4, 2, true}, {9, 16, 3, true}, {1, 1, 1, false}, {7, 3, 3, false},
                        {4, 5, 5, true}, {16, 9, 3, false}, {3, 7, 3, false}};
  make();
  for (const Case& c : cases) {
    const auto bytes = blob([&](KeyframingEngineStateDto& s) {
      s.set_aspectratiowidth(c.w);
      s.set_aspectratioheight(c.h);
      s.set_zvmfstabilizationstate(static_cast<KeyframingEngineZVMFStabilizationState>(4));
    });
    const auto restored = KeyframingPlayer::initWithStateData(bytes);
    ASSERT_TRUE(restored) << c.w << ":" << c.h;
    EXPECT_EQ(restored->keyframingAspectRatio(), (KeyframingAspectRatio{c.code, c.vertical})) << c.w << ":" << c.h;
    EXPECT_EQ(restored->stabilizationState(), 4u);
    EXPECT_EQ(restored->engine()->getAspectRatio(), std::make_pair(c.w, c.h));
  }
  const auto odd = KeyframingPlayer::initWithStartTime(seconds(0), seconds(1), seconds(0), 0, {3, false}, 9);
  // The player keeps a stabilization value that the engine does not take over; the two sides can
  // differ.
  EXPECT_EQ(odd->stabilizationState(), 9u);
  EXPECT_EQ(odd->engine()->getStabilizationState(), 0);
  EXPECT_EQ(KeyframingPlayer::engineAspectRatioFromKeyframingAspectRatio({3, true}), std::make_pair(9u, 16u));
  EXPECT_EQ(KeyframingPlayer::engineAspectRatioFromKeyframingAspectRatio({6, false}), std::make_pair(5u, 4u));
  // Code 0 gives 16:9, the same shape as code 3 when horizontal.
  EXPECT_EQ(KeyframingPlayer::engineAspectRatioFromKeyframingAspectRatio({0, false}), std::make_pair(16u, 9u));
}

TEST_F(KeyframingPlayerTest, RestoredMomentsAreArmedAndTheInitialStateIsHandedOutOnce) {
  make();
  player->addKeyframeAtPresentationTime(seconds(3), 80, platform::GLKMatrix4Identity);
  addMoment(10, 2);
  addMoment(20, 1);
  player->trimTimeUpdated(seconds(1), true);
  player->trimTimeUpdated(seconds(50), false);
  const auto bytes = blob();
  EXPECT_FALSE(KeyframingPlayer::initWithStateData({}));
  const platform::Bytes garbage{0xff, 0xff, 0xff};
  EXPECT_FALSE(KeyframingPlayer::initWithStateData(garbage));

  const auto restored = KeyframingPlayer::initWithStateData(bytes, seconds(9), 0);
  ASSERT_TRUE(restored);
  restored->setPlayerSourceDelegate(delegate);
  // The two moments add 2 s and 1 s to the original 60 s.
  EXPECT_EQ(restored->endTime(), seconds(63));
  EXPECT_EQ(restored->originalEndTime(), seconds(60));
  EXPECT_EQ(restored->trimTimeEnd(), seconds(50));
  ASSERT_TRUE(restored->moments());
  ASSERT_EQ(restored->moments()->size(), 2u);
  for (const auto& m : *restored->moments()) {
    // Each restored moment must use this player's timebase and report to this player, or its
    // triggers would not drive the media.
    EXPECT_EQ(m->timebase(), restored->timebase());
    EXPECT_EQ(m->delegate(), restored);
  }
  const auto state = restored->getAndClearInitialState();
  ASSERT_TRUE(state);
  EXPECT_FALSE(restored->getAndClearInitialState());
  ASSERT_TRUE(state->moments());
  ASSERT_EQ(state->moments()->size(), 2u);
  // The handed-out moments are separate from the armed ones and have no timebase.
  EXPECT_FALSE(state->moments()->front()->timebase());
  ASSERT_TRUE(state->keyframes());
  ASSERT_EQ(state->keyframes()->size(), 1u);
  EXPECT_EQ(state->keyframes()->front()->presentationTime(), seconds(3));
  EXPECT_EQ(state->keyframes()->front()->easing(), 4u);
  EXPECT_EQ(state->trimStartTime(), seconds(1));
  EXPECT_EQ(state->trimEndTime(), seconds(50));
  EXPECT_EQ(state->endTime(), seconds(63));

  // The armed copies drive the media; the end trigger sits at the trim end.
  restored->play();
  advance(2s);
  EXPECT_EQ(delegate->take(), (Log{"play 9", "rate 1", "pause", "seek 10"}));
  // The second moment starts at 20 s of presentation, which is 18 s of media.
  advance(40s);
  // From 11 s to 51 s: release at 12, hold from 20 to 21, then the trim end at 50 s, which is 50 -
  // 3 = 47 s of media.
  EXPECT_EQ(delegate->take(), (Log{"play 10", "pause", "seek 18", "play 18", "pause", "seek 47", "end"}));

  const auto photo = KeyframingPlayer::initForPhotoWithStateData(bytes);
  ASSERT_TRUE(photo);
  EXPECT_TRUE(photo->photoSource());
  EXPECT_EQ(photo->currentTime(), Time::zero());
}

TEST_F(KeyframingPlayerTest, PhotoPlayerHasNoTimeline) {
  player = KeyframingPlayer::initForPhotoWithKeyframingAspectRatio({1, false}, 2);
  ASSERT_TRUE(player);
  player->setPlayerSourceDelegate(delegate);
  EXPECT_TRUE(player->photoSource());
  EXPECT_EQ(player->endTime(), Time::zero());
  EXPECT_EQ(player->engine()->getAspectRatio(), std::make_pair(1u, 1u));
  EXPECT_EQ(player->engine()->getStabilizationState(), 2);
  // With start and end both at zero, passing time sets off no end report.
  advance(5s);
  EXPECT_TRUE(delegate->take().empty());
}

TEST_F(KeyframingPlayerTest, AReleasedPlayerIsSilent) {
  make(9);
  addMoment(10, 2);
  player->play();
  delegate->take();
  // Keeps the timebase alive beyond the player, so the silence cannot be put down to the timebase
  // having gone too. The 60 s would cover the moment's triggers at 10 s and 12 s.
  const auto timebase = player->timebase();
  player.reset();
  advance(60s);
  EXPECT_TRUE(delegate->take().empty());
}
