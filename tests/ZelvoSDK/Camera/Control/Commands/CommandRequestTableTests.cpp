// One table of what every command of the catalogue's basic Parts sends on each transport: the
// exact HTTP requests (how they are sent, then the URL with its query in order) or the BLE
// payloads, and the refusals with their own code and message, after which nothing is sent.

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVLocateCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVShutterCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagMomentCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagPhotoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagPlaybackMomentCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVCameraInfoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVHLSPlaylistFileGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVHLSStreamCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVFactoryResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVLegacyCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVMultiShotCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVOnScreenShortcutsResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVPhotoCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeGroupCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVSetModeV2Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Mode/ZVVideoCadrixResetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVPowerCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVSetPowerPolicyCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Setting/ZVSettingCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamKeepAliveCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvControlCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvControlWithVariableLengthCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvExecCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVLTPStreamZvExecLegacyCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVWebcamCommand.h"

using platform::Bytes;

namespace cmdtest {
namespace {

enum class Transport { Legacy, BLE, Control };

const char* transportName(Transport transport) {
  switch (transport) {
    case Transport::Legacy: return "legacy";
    case Transport::BLE: return "BLE";
    case Transport::Control: return "control";
  }
  return "";
}

struct Refusal {
  int64_t code;
  const char* message;
};
constexpr Refusal kNotSupported{ZVSDKErrorCodeUnsupported, "command not supported"};

struct Case {
  const char* command;
  Transport transport;
  std::function<std::shared_ptr<ZVCommand>()> make;
  // HTTP: "raw <url>" or "json <url>" per request, in order.
  std::vector<std::string> requests = {};
  // BLE: the payload of each write, in order.
  std::vector<Bytes> payloads = {};
  std::optional<Refusal> refusal = std::nullopt;
};

template <class Command, class... Arguments>
std::function<std::shared_ptr<ZVCommand>()> make(Arguments... arguments) {
  return [=] { return std::make_shared<Command>(arguments...); };
}

std::shared_ptr<ZVCommand> setting(const char* identifier, int64_t value) {
  return ZVSettingCommand::create(std::string(identifier), value);
}

#define L "raw http://10.5.5.9:80"
#define LJ "json http://10.5.5.9:8080"
#define C "json http://172.20.110.51:80"
#define T "?t=zevezozor"

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Capture and tags.
      {"shutter on", Transport::Legacy, make<ZVShutterCommand>(true), {L "/morvek/SH" T "&p=%01"}},
      {"shutter off", Transport::Legacy, make<ZVShutterCommand>(false), {L "/morvek/SH" T "&p=%00"}},
      {"shutter on", Transport::BLE, make<ZVShutterCommand>(true), {}, {{0x01, 0x01, 0x01}}},
      {"shutter off", Transport::BLE, make<ZVShutterCommand>(false), {}, {{0x01, 0x01, 0x00}}},
      {"shutter on", Transport::Control, make<ZVShutterCommand>(true), {C "/zv/zvControl/command/shutter?p=1"}},
      {"shutter off", Transport::Control, make<ZVShutterCommand>(false), {C "/zv/zvControl/command/shutter?p=0"}},
      {"locate on", Transport::Legacy, make<ZVLocateCommand>(true), {L "/camera/LL" T "&p=%01"}},
      {"locate on", Transport::BLE, make<ZVLocateCommand>(true), {}, {{0x16, 0x01, 0x01}}},
      {"locate off", Transport::Control, make<ZVLocateCommand>(false), {C "/zv/zvControl/command/system/locate?p=0"}},
      {"tag moment", Transport::Legacy, make<ZVTagMomentCommand>(), {}, {}, kNotSupported},
      {"tag moment", Transport::BLE, make<ZVTagMomentCommand>(), {}, {{0x18}}},
      {"tag moment", Transport::Control, make<ZVTagMomentCommand>(), {C "/zv/zvControl/command/storage/tag_moment"}},
      {"playback tag", Transport::Control,
       make<ZVTagPlaybackMomentCommand>(std::string("100ZELVO"), std::string("ZELV0001.MP4"), uint64_t{1500}, true),
       {C "/zv/zvControl/command/storage/tag_moment/playback?p=100ZELVO%2FZELV0001.MP4&tag=1500&tag_enable=1"}},
      {"playback tag removed", Transport::Control,
       make<ZVTagPlaybackMomentCommand>(std::string("100ZELVO"), std::string("ZELV0001.MP4"), uint64_t{1500}, false),
       {C "/zv/zvControl/command/storage/tag_moment/playback?p=100ZELVO%2FZELV0001.MP4&tag=1500&tag_enable=0"}},
      {"playback tag", Transport::BLE,
       make<ZVTagPlaybackMomentCommand>(std::string("1"), std::string("2"), uint64_t{3}, true), {}, {}, kNotSupported},
      {"photo tag with a name to escape", Transport::Control,
       make<ZVTagPhotoCommand>(std::string("100ZELVO"), std::string("A&B=C#.JPG"), true),
       {C "/zv/zvControl/command/storage/tag_moment/playback/photo?p=100ZELVO%2FA%26B%3DC%23.JPG&tag_enable=1"}},
      {"photo tag", Transport::Legacy, make<ZVTagPhotoCommand>(std::string("1"), std::string("2"), true), {}, {},
       kNotSupported},

      // Modes and resets.
      {"mode group 4", Transport::Legacy, make<ZVSetModeGroupCommand>(uint64_t{4}), {L "/camera/CM" T "&p=%07"}},
      {"mode group 1", Transport::Legacy, make<ZVSetModeGroupCommand>(uint64_t{1}), {L "/camera/CM" T "&p=%00"}},
      {"mode group 0", Transport::Legacy, make<ZVSetModeGroupCommand>(uint64_t{0}), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "unsupported mode: 0"}},
      {"mode group 5", Transport::Legacy, make<ZVSetModeGroupCommand>(uint64_t{5}), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, "unsupported mode: 5"}},
      {"mode group 4", Transport::BLE, make<ZVSetModeGroupCommand>(uint64_t{4}), {}, {{0x02, 0x01, 0x04}}},
      {"mode group 4", Transport::Control, make<ZVSetModeGroupCommand>(uint64_t{4}), {C "/zv/zvControl/command/mode?p=4"}},
      {"mode 1/2", Transport::Legacy, make<ZVSetModeCommand>(uint64_t{1}, uint64_t{2}), {L "/camera/CM" T "&p=%02"}},
      {"mode 1/300", Transport::Legacy, make<ZVSetModeCommand>(uint64_t{1}, uint64_t{300}), {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"mode 1/2", Transport::BLE, make<ZVSetModeCommand>(uint64_t{1}, uint64_t{2}), {}, {{0x03, 0x01, 0x01, 0x01, 0x02}}},
      {"mode 1/2", Transport::Control, make<ZVSetModeCommand>(uint64_t{1}, uint64_t{2}),
       {C "/zv/zvControl/command/sub_mode?mode=1&sub_mode=2"}},
      {"flat mode 0x0102", Transport::BLE, make<ZVSetModeV2Command>(uint64_t{0x0102}), {}, {{0x3E, 0x02, 0x01, 0x02}}},
      {"flat mode 0x0102", Transport::Control, make<ZVSetModeV2Command>(uint64_t{0x0102}),
       {C "/zv/zvControl/command/set_mode?p=258"}},
      {"flat mode", Transport::Legacy, make<ZVSetModeV2Command>(uint64_t{1}), {}, {}, kNotSupported},
      {"cadrix reset", Transport::BLE, make<ZVCadrixResetCommand>(), {}, {{0x3F}}},
      {"cadrix reset", Transport::Control, make<ZVCadrixResetCommand>(), {C "/zv/zvControl/command/cadrix/reset"}},
      {"cadrix reset", Transport::Legacy, make<ZVCadrixResetCommand>(), {}, {}, kNotSupported},
      {"video cadrix reset", Transport::BLE, make<ZVVideoCadrixResetCommand>(), {}, {{0x0A, 0x01, 0x01}}},
      {"video cadrix reset", Transport::Control, make<ZVVideoCadrixResetCommand>(),
       {C "/zv/zvControl/command/video/cadrix/reset"}},
      {"multi-shot cadrix reset", Transport::BLE, make<ZVMultiShotCadrixResetCommand>(), {}, {{0x0B, 0x01, 0x01}}},
      {"multi-shot cadrix reset", Transport::Control, make<ZVMultiShotCadrixResetCommand>(),
       {C "/zv/zvControl/command/multi_shot/cadrix/reset"}},
      {"photo cadrix reset", Transport::BLE, make<ZVPhotoCadrixResetCommand>(), {}, {{0x0C, 0x01, 0x01}}},
      {"photo cadrix reset", Transport::Control, make<ZVPhotoCadrixResetCommand>(),
       {C "/zv/zvControl/command/photo/cadrix/reset"}},
      {"photo cadrix reset", Transport::Legacy, make<ZVPhotoCadrixResetCommand>(), {}, {}, kNotSupported},
      {"legacy cadrix reset", Transport::Legacy, make<ZVLegacyCadrixResetCommand>(), {L "/camera/PT" T "&p=%02"}},
      {"legacy cadrix reset", Transport::BLE, make<ZVLegacyCadrixResetCommand>(), {}, {}, kNotSupported},
      {"legacy cadrix reset", Transport::Control, make<ZVLegacyCadrixResetCommand>(), {}, {}, kNotSupported},
      {"factory reset", Transport::Control, make<ZVFactoryResetCommand>(uint64_t{3}),
       {C "/zv/zvControl/command/system/factory_reset?p=3"}},
      {"factory reset", Transport::BLE, make<ZVFactoryResetCommand>(uint64_t{3}), {}, {}, kNotSupported},
      {"shortcuts reset", Transport::BLE, make<ZVOnScreenShortcutsResetCommand>(), {}, {{0xF1, 0x6F}}},
      {"shortcuts reset", Transport::Control, make<ZVOnScreenShortcutsResetCommand>(),
       {C "/zv/zvControl/command/onscreen_shortcuts_reset"}},
      {"shortcuts reset", Transport::Legacy, make<ZVOnScreenShortcutsResetCommand>(), {}, {}, kNotSupported},

      // Settings: the value must fit its wire form.
      {"setting 2 = 1", Transport::BLE, [] { return setting("2", 1); }, {}, {{0x02, 0x01, 0x01}}},
      {"setting 2 = 255", Transport::BLE, [] { return setting("2", 255); }, {}, {{0x02, 0x01, 0xFF}}},
      {"setting 2 = 256", Transport::BLE, [] { return setting("2", 256); }, {}, {{0x02, 0x02, 0x01, 0x00}}},
      {"setting 2 = 65535", Transport::BLE, [] { return setting("2", 65535); }, {}, {{0x02, 0x02, 0xFF, 0xFF}}},
      {"setting 2 = 65536", Transport::BLE, [] { return setting("2", 65536); }, {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"setting 2 = -1", Transport::BLE, [] { return setting("2", -1); }, {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"setting camera/VR", Transport::BLE, [] { return setting("camera/VR", 1); }, {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"setting 2 = 1", Transport::Control, [] { return setting("2", 1); }, {C "/zv/zvControl/setting/2/1"}},
      {"setting 2 = -5", Transport::Control, [] { return setting("2", -5); }, {C "/zv/zvControl/setting/2/-5"}},
      {"setting with a slash", Transport::Control, [] { return setting("2/../9", 1); },
       {C "/zv/zvControl/setting/2%2F..%2F9/1"}},
      {"setting camera/VR = 3", Transport::Legacy, [] { return setting("camera/VR", 3); },
       {L "/camera/VR" T "&p=%03"}},
      {"setting camera/VR = 0", Transport::Legacy, [] { return setting("camera/VR", 0); },
       {L "/camera/VR" T "&p=%00"}},
      {"setting camera/VR = 255", Transport::Legacy, [] { return setting("camera/VR", 255); },
       {L "/camera/VR" T "&p=%ff"}},
      {"setting camera/VR = 256", Transport::Legacy, [] { return setting("camera/VR", 256); }, {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},
      {"setting camera/VR = -1", Transport::Legacy, [] { return setting("camera/VR", -1); }, {}, {},
       Refusal{ZVSDKErrorCodeInvalidParameter, nullptr}},

      // Webcam and live preview.
      {"webcam LTP start", Transport::Control,
       [] { return ZVWebcamCommand::startLTPStreamCommandWithResolution(12, false); },
       {C "/zv/zvWebcam/STARTLTP?res=12"}},
      {"webcam LTP low-power start", Transport::Control,
       [] { return ZVWebcamCommand::startLTPStreamCommandWithResolution(12, true); },
       {C "/zv/zvWebcam/PREVIEWLTP?res=12"}},
      {"webcam TS start", Transport::Control,
       [] { return ZVWebcamCommand::startTSStreamCommandWithResolution(7, false); }, {C "/zv/zvWebcam/START?res=7"}},
      {"webcam TS low-power start", Transport::Control,
       [] { return ZVWebcamCommand::startTSStreamCommandWithResolution(7, true); }, {C "/zv/zvWebcam/PREVIEW?res=7"}},
      {"webcam stop", Transport::Control, [] { return ZVWebcamCommand::stopStreamCommand(); }, {C "/zv/zvWebcam/STOP"}},
      {"webcam stop", Transport::Legacy, [] { return ZVWebcamCommand::stopStreamCommand(); }, {}, {}, kNotSupported},
      {"webcam stop", Transport::BLE, [] { return ZVWebcamCommand::stopStreamCommand(); }, {}, {}, kNotSupported},
      {"preview start", Transport::Control, make<ZVLTPStreamZvControlCommand>(true),
       {C "/zv/zvControl/execute?p1=zvStream&c1=restart"}},
      {"preview stop", Transport::Control, make<ZVLTPStreamZvControlCommand>(false),
       {C "/zv/zvControl/execute?p1=zvStream&c1=stop"}},
      {"preview", Transport::Legacy, make<ZVLTPStreamZvControlCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "Legacy live stream not implemented."}},
      {"preview", Transport::BLE, make<ZVLTPStreamZvControlCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "BLE live stream not supported."}},
      {"preview v2 start", Transport::Control, make<ZVLTPStreamZvControlWithVariableLengthCommand>(true),
       {C "/zv/zvControl/execute?p1=zvStream&a1=proto_v2&c1=restart"}},
      {"preview v2 stop", Transport::Control, make<ZVLTPStreamZvControlWithVariableLengthCommand>(false),
       {C "/zv/zvControl/execute?p1=zvStream&c1=stop"}},
      {"preview v2", Transport::Legacy, make<ZVLTPStreamZvControlWithVariableLengthCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "Legacy live stream v2 not supported."}},
      {"preview v2", Transport::BLE, make<ZVLTPStreamZvControlWithVariableLengthCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "BLE live stream v2 not supported."}},
      {"exec preview start", Transport::Control, make<ZVLTPStreamZvExecCommand>(true),
       {C "/zv/zvExec?p1=zvStreamA9&c1=restart"}},
      {"exec preview stop", Transport::Control, make<ZVLTPStreamZvExecCommand>(false),
       {C "/zv/zvExec?p1=zvStreamA9&c1=stop"}},
      {"exec preview", Transport::Legacy, make<ZVLTPStreamZvExecCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "Legacy live stream not implemented."}},
      {"legacy preview start", Transport::Legacy, make<ZVLTPStreamZvExecLegacyCommand>(true),
       {L "/camera/PV" T "&p=%02",
        LJ "/zv/zvExec" T "&p1=zvTsFeeder&a1=&c1=restart&p2=zvStream&a2=&c2=restart"}},
      {"legacy preview stop", Transport::Legacy, make<ZVLTPStreamZvExecLegacyCommand>(false),
       {L "/camera/PV" T "&p=%00", LJ "/zv/zvExec" T "&p1=zvTsFeeder&a1=&c1=stop&p2=zvStream&a2=&c2=stop"}},
      {"legacy preview", Transport::BLE, make<ZVLTPStreamZvExecLegacyCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "BLE live stream not supported."}},
      {"legacy preview", Transport::Control, make<ZVLTPStreamZvExecLegacyCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "Legacy live stream not implemented."}},
      {"keep-alive", Transport::BLE, make<ZVLTPStreamKeepAliveCommand>(uint16_t{8554}), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "BLE live stream keep-alive not supported."}},

      // Power.
      {"sleep", Transport::Legacy, [] { return ZVPowerCommand::create(false); }, {L "/morvek/PW" T "&p=%00"}},
      {"wake", Transport::Legacy, [] { return ZVPowerCommand::create(true); }, {L "/morvek/PW" T "&p=%01"}},
      {"sleep", Transport::BLE, [] { return ZVPowerCommand::create(false); }, {}, {{0x05}}},
      {"sleep", Transport::Control, [] { return ZVPowerCommand::create(false); },
       {C "/zv/zvControl/command/system/sleep"}},
      {"power policy", Transport::Legacy, [] { return std::make_shared<ZVSetPowerPolicyCommand>(ZVPowerPolicy(4), ZVPowerPolicy(1)); },
       {}, {}, kNotSupported},

      // Camera info and HLS.
      {"camera info", Transport::BLE, make<ZVCameraInfoCommand>(), {}, {{0x3C}}},
      {"camera info", Transport::Control, make<ZVCameraInfoCommand>(), {C "/zv/zvControl/info"}},
      {"camera info", Transport::Legacy, make<ZVCameraInfoCommand>(), {}, {}, kNotSupported},
      {"HLS start", Transport::Legacy, make<ZVHLSStreamCommand>(true), {L "/camera/PV" T "&p=%02"}},
      {"HLS stop", Transport::Legacy, make<ZVHLSStreamCommand>(false), {L "/camera/PV" T "&p=%00"}},
      {"HLS", Transport::BLE, make<ZVHLSStreamCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "BLE HLS stream not supported."}},
      {"HLS", Transport::Control, make<ZVHLSStreamCommand>(true), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "ZVControl HLS stream not supported."}},
      {"HLS playlist", Transport::Legacy, make<ZVHLSPlaylistFileGetCommand>(),
       {"raw http://10.5.5.9:8080/live/zodi.m3u8" T}},
      {"HLS playlist", Transport::BLE, make<ZVHLSPlaylistFileGetCommand>(), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "BLE HLS stream not supported."}},
      {"HLS playlist", Transport::Control, make<ZVHLSPlaylistFileGetCommand>(), {}, {},
       Refusal{ZVSDKErrorCodeUnsupported, "ZVControl HLS stream not supported."}},
  };
  return table;
}

#undef L
#undef LJ
#undef C
#undef T

class CommandRequestTableTest : public CommandTest {
 protected:
  std::vector<std::string> httpRequests() const {
    std::vector<std::string> requests;
    for (const auto& request : client->requests()) requests.push_back((request.json ? "json " : "raw ") + request.url);
    return requests;
  }
};

TEST_F(CommandRequestTableTest, EveryCommandSendsExactlyItsRequestOrRefuses) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(std::string(c.command) + " over " + transportName(c.transport));
    client->clear();
    const auto writesBefore = writeCounts();
    auto command = c.make();
    ASSERT_TRUE(command);
    zvtest::CompletionRecorder& done = newRecorder();
    switch (c.transport) {
      case Transport::Legacy: command->executeWithLegacyCommandSender(legacy, done.block()); break;
      case Transport::BLE: command->executeWithBLECommandSender(ble, done.block()); break;
      case Transport::Control: command->executeWithZVControlCommandSender(control, done.block()); break;
    }
    if (c.transport == Transport::BLE && !c.refusal) waitFor(done);
    ASSERT_EQ(done.calls(), 1);
    const auto response = done.last();

    EXPECT_EQ(httpRequests(), c.requests);
    EXPECT_EQ(payloadsSince(writesBefore), c.payloads);
    if (c.refusal) {
      ASSERT_TRUE(response->error());
      EXPECT_TRUE(response->error()->is(ZVSDKErrorDomain, c.refusal->code)) << response->description();
      if (c.refusal->message) {
        EXPECT_EQ(zvtest::developerMessage(response->error()), c.refusal->message);
      }
      EXPECT_TRUE(response->data().isNull());
    } else {
      EXPECT_FALSE(response->error()) << response->description();
    }
  }
}

TEST_F(CommandRequestTableTest, ARefusalWithoutCompletionSendsNothingAndCallsNothing) {
  ZVLTPStreamZvControlCommand command(true);
  command.executeWithBLECommandSender(ble, nullptr);
  command.executeWithLegacyCommandSender(legacy, nullptr);
  ZVSetModeGroupCommand(9).executeWithLegacyCommandSender(legacy, nullptr);
  settle();
  EXPECT_TRUE(client->requests().empty());
  EXPECT_TRUE(blePayloads().empty());
}

TEST_F(CommandRequestTableTest, ASettingWithoutSettingIsNoCommandAndWithoutOptionSendsZero) {
  EXPECT_FALSE(ZVSettingCommand::create(std::nullopt, 3));
  auto command = ZVSettingCommand::create(std::string("2"), std::nullopt);
  zvtest::CompletionRecorder done;
  command->executeWithZVControlCommandSender(control, done.block());
  EXPECT_EQ(client->urls(), std::vector<std::string>{"http://172.20.110.51:80/zv/zvControl/setting/2/0"});
}

}  // namespace
}  // namespace cmdtest
