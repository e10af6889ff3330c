// What the media, delete, metadata, calibration, diagnostics and firmware update commands send on
// each transport: one table of exact requests (how they are sent, then the URL with its query in
// order) and refusals with their code and message, after which nothing is sent; then the URL
// builders, whose answer is the URL itself.

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Calibration/ZVCalibrationGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Calibration/ZVGeoCalibrationGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteAllFilesCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileCommandV3.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileGroupCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteLastFileCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVAnalyticsFileClearCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVAnalyticsFileGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVSystemLogClearCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVSystemLogListCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVSystemLogPrepareCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateCancelCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateCancelV2Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateDeleteCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateDoneCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateGetStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateShowUICommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateStartCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateStartV2Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVCadrixAudioURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVCameraMetadataSessionFileCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVGlobalZVMFGetCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaAudioTrackURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaHighResolutionURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaListCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaListWithOptionalFieldsCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaLowResolutionURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataCommandBase.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataV4Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataV5Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaTelemetryTrackURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaThumbnailURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMultiCardMediaListCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVRAWPhotoURLCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListParserResult.h"

namespace cmdtest {
namespace {

// Checks what each media, delete, firmware and diagnostics command puts on the wire, mostly from
// tables. A row holds a factory for the command, the transport and the expected outcome; the
// fixture runs it against a scripted client and reads back the recorded requests or the refusal. A
// second table covers the commands that answer with a URL and must send nothing. The remaining
// tests look at timeouts, at what the list parser's result turns into, and at replies of the wrong
// kind. The tests read results as soon as execute returns, so a command that completes later does
// not fit here.
constexpr Refusal kNoMedia{ZVSDKErrorCodeInvalidRequest, "media must be not nil"};
// Carries the error code without a message text. It stands for names that can't be used as a path
// segment, such as ".." or one with a line break.
constexpr Refusal kBadName{ZVSDKErrorCodeInvalidParameter, nullptr};

// A parser that finds one item per call, so a parsed list shows it went through it.
class OneItemParser final : public ZVCameraMediaListParser {
 public:
  // Takes dictionaries only. For other JSON it returns false, leaves the output list alone and
  // sets the error, which the command passes on in its response. Both the error and the
  // unsupported set may be null, so each is checked before it is written.
  bool mediaItemsFromJSON(const platform::Value& json, uint64_t, std::vector<ZVCameraMediaPtr>& out,
                          std::set<std::string>* unsupported, platform::ErrorPtr* error) const override {
    if (!json.isDictionary()) {
      if (error) *error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, std::string("JSON input is invalid"));
      return false;
    }
    out.push_back(std::make_shared<ZVCameraMedia>());
    // A marker that the list test looks for again in the finished result, which shows that the
    // parser's set was carried over.
    if (unsupported) unsupported->insert("ghc");
    return true;
  }
};

// Only the fields given here are set, so the item has no proxy, raw photo or audio file name;
// tests that need one add it through with(). The storage source picks the card: 0 gives paths such
// as /videos, and 1 gives /videos2 where the command supports the second card.
ZVCameraMediaPtr media(std::string folder, std::string name, uint64_t type = ZVCameraMediaTypeVideo,
                       uint64_t storageSource = 0) {
  auto item = std::make_shared<ZVCameraMedia>();
  item->folder = std::move(folder);
  item->name = std::move(name);
  item->type = type;
  item->storageSource = storageSource;
  return item;
}

// Gives a new item on each call, so a change made for one row can't reach another.
ZVCameraMediaPtr video() { return media("100ZELVO", "ZELV0001.MP4"); }

// One row of the request table. With requests listed, those must go out in that order. With a
// refusal, nothing is sent and the command fails with that code. With both left empty, as for the
// cancel form of the list, the command succeeds without sending anything.
struct Case {
  const char* command;
  Transport transport;
  // A factory and not a finished command, so the command is built when its row is run.
  std::function<std::shared_ptr<ZVCommand>()> make;
  // "raw <url>" or "json <url>" per request, in order.
  std::vector<std::string> requests = {};
  std::optional<Refusal> refusal = std::nullopt;
};

// The parser is shared with the command, which may outlive this call. With cancel set, the command
// sends no request of its own.
std::shared_ptr<ZVCommand> list(bool cancel) {
  return std::make_shared<ZVMediaListCommand>(cancel, std::make_shared<OneItemParser>());
}
std::shared_ptr<ZVCommand> multiCardList(bool cancel) {
  return std::make_shared<ZVMultiCardMediaListCommand>(cancel, std::make_shared<OneItemParser>());
}

// These are macros because the compiler joins only adjacent string literals: LJ "/zv/zvMediaList"
// T becomes one expected string. The first word says whether the client was asked for raw bytes or
// for JSON, and the rest is the host and port. L and LB differ only in the port, 80 or 8080; LJ is
// LB asked for as JSON, and CR is C asked for raw. They are undefined again after the table, since
// names this short would clash easily.
#define L "raw http://10.5.5.9:80"
#define LB "raw http://10.5.5.9:8080"
#define LJ "json http://10.5.5.9:8080"
#define C "json http://172.20.110.51:80"
#define CR "raw http://172.20.110.51:80"
// Opens the query with "?", so whatever follows it in a row has to start with "&", as in T
// "&p=%01".
#define T "?t=zevezozor"

// The table is a function-local static, so it is built on the first call and handed out by
// reference. A command appears once for each transport worth checking, because the same command
// can differ in port, path and query, or be refused on one of them. The plain delete is an
// example: on the legacy transport it asks zvMediaOp for raw bytes, and on the control transport
// it calls storage/delete and expects JSON.
const std::vector<Case>& cases() {
  // The optional fields are added to ten fixed ones and a repeat is dropped: {"n", "hc"} on top of
  // the defaults adds only "hc", at the end, because "n" is already there. The commas between
  // fields are escaped as %2C. In file paths, the "/" between folder and name stays, while one
  // inside either of them becomes %2F, so "a/b.MP4" in 100ZELVO is sent as 100ZELVO/a%2Fb.MP4.
  static const std::vector<Case> table = {
      // Lists: the legacy one on the accessory port with the password first; the cancel form
      // sends nothing.
      {"list", Transport::Legacy, [] { return list(false); }, {LJ "/zv/zvMediaList" T}},
      {"list", Transport::Control, [] { return list(false); }, {C "/zv/zvMediaList"}},
      {"list", Transport::BLE, [] { return list(false); }, {}, kNotSupported},
      {"list cancel", Transport::Control, [] { return list(true); }, {}},
      {"list cancel", Transport::Legacy, [] { return list(true); }, {}},
      {"multi-card list", Transport::Control, [] { return multiCardList(false); }, {C "/zv/zvMediaListEx"}},
      {"multi-card list", Transport::Legacy, [] { return multiCardList(false); }, {}, kNotSupported},
      {"list with fields", Transport::Control, make<ZVMediaListWithOptionalFieldsCommand>(std::set<std::string>{}),
       {C "/zv/zvMediaList?fields=n%2Cg%2Cb%2Cl%2Cmod%2Ccre%2Cs%2Cls%2Ct%2Cm"}},
      {"list with a default and an extra field", Transport::Control,
       make<ZVMediaListWithOptionalFieldsCommand>(std::set<std::string>{"n", "hc"}),
       {C "/zv/zvMediaList?fields=n%2Cg%2Cb%2Cl%2Cmod%2Ccre%2Cs%2Cls%2Ct%2Cm%2Chc"}},
      {"list with fields", Transport::Legacy, make<ZVMediaListWithOptionalFieldsCommand>(std::set<std::string>{}), {},
       kNotSupported},

      // Metadata: the item's path with its "/" kept, each name escaped.
      {"v4info", Transport::Control, make<ZVMediaMetadataV4Command>(video()),
       {C "/zv/zvMediaMetadata?p=100ZELVO/ZELV0001.MP4&t=v4info"}},
      {"v5info", Transport::Control, make<ZVMediaMetadataV5Command>(video()),
       {C "/zv/zvMediaMetadata?p=100ZELVO/ZELV0001.MP4&t=v5info"}},
      {"metadata of another version", Transport::Control,
       [] {
         // A subclass local to this row that hands the base class version 7, for which it has no
         // type name. The request still goes out, with an empty "t".
         struct Other : ZVMediaMetadataCommandBase {
           Other() : ZVMediaMetadataCommandBase(video(), 7) {}
           const ZVCommandDescription& description() const override {
             // Static because the function returns a reference, which has to stay valid after the
             // call.
             static constexpr ZVCommandDescription d{.identifier = "X", .control = kControlForm};
             return d;
           }
         };
         return std::make_shared<Other>();
       },
       {C "/zv/zvMediaMetadata?p=100ZELVO/ZELV0001.MP4&t="}},
      {"v4info without media", Transport::Control, make<ZVMediaMetadataV4Command>(ZVCameraMediaPtr()), {}, kNoMedia},
      {"v4info", Transport::Legacy, make<ZVMediaMetadataV4Command>(video()), {}, kNotSupported},
      {"videoinfo", Transport::Control, make<ZVMediaMetadataCommand>(video()),
       {C "/zv/zvMediaMetadata?p=100ZELVO/ZELV0001.MP4&t=videoinfo"}},
      // The camera's own "t" keeps the password item out.
      {"videoinfo", Transport::Legacy, make<ZVMediaMetadataCommand>(video()),
       {LJ "/zv/zvMediaMetadata?p=100ZELVO/ZELV0001.MP4&t=dur"}},
      {"videoinfo with a name to escape", Transport::Control,
       make<ZVMediaMetadataCommand>(media("100ZELVO", "A&t=x#1 2.MP4")),
       {C "/zv/zvMediaMetadata?p=100ZELVO/A%26t%3Dx%231%202.MP4&t=videoinfo"}},
      {"videoinfo with ..", Transport::Legacy, make<ZVMediaMetadataCommand>(media("..", "ZELV0001.MP4")), {}, kBadName},
      // A "/" inside a name is escaped: the name stays one segment of the file path.
      {"videoinfo with a slash", Transport::Control, make<ZVMediaMetadataCommand>(media("100ZELVO", "a/b.MP4")),
       {C "/zv/zvMediaMetadata?p=100ZELVO/a%2Fb.MP4&t=videoinfo"}},
      {"videoinfo of a folder with a slash", Transport::Legacy,
       make<ZVMediaMetadataCommand>(media("100ZELVO/../x", "ZELV0012.MP4")),
       {LJ "/zv/zvMediaMetadata?p=100ZELVO%2F..%2Fx/ZELV0012.MP4&t=dur"}},
      {"videoinfo with a line break", Transport::Control,
       make<ZVMediaMetadataCommand>(media("100ZELVO", "a\r\nb.MP4")), {}, kBadName},
      {"videoinfo", Transport::BLE, make<ZVMediaMetadataCommand>(video()), {}, kNotSupported},
      {"session files", Transport::Control, make<ZVCameraMetadataSessionFileCommand>(), {C "/zv/zvMediaList?f=ses"}},
      {"global zvmf", Transport::Control, make<ZVGlobalZVMFGetCommand>(video()),
       {CR "/zv/zvMediaMetadata?p=100ZELVO/ZELV0001.MP4&t=zvmf"}},
      {"global zvmf without media", Transport::Control, make<ZVGlobalZVMFGetCommand>(ZVCameraMediaPtr()), {}, kNoMedia},
      {"calibration", Transport::Control, make<ZVCalibrationGetCommand>(), {CR "/zv/zvControl/getCalData"}},
      {"geometric calibration", Transport::Control, make<ZVGeoCalibrationGetCommand>(), {CR "/zv/zvControl/getGeoCal"}},
      {"calibration", Transport::Legacy, make<ZVCalibrationGetCommand>(), {}, kNotSupported},

      // Deletes.
      {"delete", Transport::Legacy, make<ZVDeleteFileCommand>(video()),
       {LB "/zv/zvMediaOp" T "&p=del&f=100ZELVO/ZELV0001.MP4"}},
      {"delete", Transport::Control, make<ZVDeleteFileCommand>(video()),
       {C "/zv/zvControl/command/storage/delete?p=100ZELVO/ZELV0001.MP4"}},
      {"delete v3", Transport::Control, make<ZVDeleteFileCommandV3>(video()),
       {C "/zv/zvControl/command/storage/delete?p=100ZELVO/ZELV0001.MP4"}},
      {"delete", Transport::BLE, make<ZVDeleteFileCommand>(video()), {}, kNotSupported},
      {"delete ..", Transport::Legacy, make<ZVDeleteFileCommand>(media("100ZELVO", "..")), {}, kBadName},
      {"delete without media", Transport::Control, make<ZVDeleteFileCommandV3>(ZVCameraMediaPtr()), {}, kNoMedia},
      {"delete group", Transport::Control, make<ZVDeleteFileGroupCommand>(media("100ZELVO", "G0020001.JPG")),
       {C "/zv/zvControl/command/storage/delete/group?p=100ZELVO/G0020001.JPG"}},
      {"delete group", Transport::Legacy, make<ZVDeleteFileGroupCommand>(video()), {}, kNotSupported},
      {"delete last", Transport::Legacy, make<ZVDeleteLastFileCommand>(), {L "/camera/DL" T}},
      {"delete last", Transport::Control, make<ZVDeleteLastFileCommand>(),
       {C "/zv/zvControl/command/storage/delete/last"}},
      {"delete all", Transport::Legacy, make<ZVDeleteAllFilesCommand>(), {L "/camera/DA" T}},
      {"delete all", Transport::Control, make<ZVDeleteAllFilesCommand>(), {C "/zv/zvControl/command/storage/delete/all"}},

      // Firmware update, first generation.
      {"fw start", Transport::Legacy, make<ZVFirmwareUpdateStartCommand>(), {L "/camera/OM" T "&p=%01"}},
      {"fw start", Transport::Control, make<ZVFirmwareUpdateStartCommand>(),
       {C "/zv/zvControl/command/fwupdate/download/start"}},
      {"fw start", Transport::BLE, make<ZVFirmwareUpdateStartCommand>(), {}, kNotSupported},
      {"fw done without prompt", Transport::Legacy, make<ZVFirmwareUpdateDoneCommand>(false), {L "/camera/OF" T "&p=%01"}},
      {"fw done without prompt", Transport::Control, make<ZVFirmwareUpdateDoneCommand>(false),
       {C "/zv/zvControl/command/fwupdate/download/done?p=0"}},
      {"fw done with prompt", Transport::Control, make<ZVFirmwareUpdateDoneCommand>(true),
       {C "/zv/zvControl/command/fwupdate/download/done?p=1"}},
      {"fw cancel", Transport::Legacy, make<ZVFirmwareUpdateCancelCommand>(), {L "/camera/OM" T "&p=%00"}},
      {"fw cancel", Transport::Control, make<ZVFirmwareUpdateCancelCommand>(),
       {C "/zv/zvControl/command/fwupdate/download/cancel"}},

      // Firmware update, second generation.
      {"fw show ui", Transport::Control, make<ZVFirmwareUpdateShowUICommand>(true), {C "/zv/zvSoftUpdate?request=showui"}},
      {"fw hide ui", Transport::Control, make<ZVFirmwareUpdateShowUICommand>(false), {C "/zv/zvSoftUpdate?request=hideui"}},
      {"fw status", Transport::Control, make<ZVFirmwareUpdateGetStatusCommand>(), {C "/zv/zvSoftUpdate?request=progress"}},
      {"fw delete", Transport::Control, make<ZVFirmwareUpdateDeleteCommand>(), {C "/zv/zvSoftUpdate?request=delete"}},
      {"fw start v2", Transport::Control, make<ZVFirmwareUpdateStartV2Command>(), {C "/zv/zvSoftUpdate?request=start"}},
      {"fw cancel v2", Transport::Control, make<ZVFirmwareUpdateCancelV2Command>(),
       {C "/zv/zvSoftUpdate?request=canceled"}},
      {"fw status", Transport::Legacy, make<ZVFirmwareUpdateGetStatusCommand>(), {}, kNotSupported},
      {"fw status", Transport::BLE, make<ZVFirmwareUpdateGetStatusCommand>(), {}, kNotSupported},

      // Diagnostics.
      {"log prepare", Transport::Control, make<ZVSystemLogPrepareCommand>(), {C "/zv/zvLogging?p=dumplogs"}},
      {"log clear", Transport::Control, make<ZVSystemLogClearCommand>(), {C "/zv/zvLogging?p=clear"}},
      {"analytics get", Transport::Control, make<ZVAnalyticsFileGetCommand>(), {CR "/zv/zvControl/analytics/get"}},
      {"analytics clear", Transport::Control, make<ZVAnalyticsFileClearCommand>(),
       {C "/zv/zvControl/analytics/clear"}},
      {"log prepare", Transport::Legacy, make<ZVSystemLogPrepareCommand>(), {}, kNotSupported},
      {"analytics get", Transport::BLE, make<ZVAnalyticsFileGetCommand>(), {}, kNotSupported},
  };
  return table;
}

#undef L
#undef LB
#undef LJ
#undef C
#undef CR
#undef T

class MediaCommandTest : public CommandTest {
 protected:
  // The base set-up comes first, as the client is used right after it. Tests that need another
  // reply put their own responder in place of this one.
  void SetUp() override {
    CommandTest::SetUp();
    // JSON requests get an object, raw ones a few bytes (an empty file is an error here).
    client->setResponder([](const platform::URLRequest&, bool json) {
      return json ? ScriptedReply{platform::Dictionary()} : ScriptedReply{platform::Bytes{1, 2, 3}};
    });
  }
  // Expects exactly one completion by the time execute() returns and does not wait for a later
  // one. A delete of a chaptered video, which completes on the main queue, would therefore fail
  // here. The response is returned as a shared pointer, so it can be kept while further commands
  // run.
  ZVCommandResponsePtr run(ZVCommand& command, Transport transport) {
    const zvtest::CompletionRecorder& done = execute(command, transport);
    EXPECT_EQ(done.calls(), 1);
    return done.last();
  }
};

// A new command, or a new transport for an existing one, is covered by adding its row to cases().
TEST_F(MediaCommandTest, EveryCommandSendsExactlyItsRequestOrRefuses) { expectRequestTable(cases()); }

TEST_F(MediaCommandTest, ListsAndLongMetadataWaitFortyFiveSecondsTheRestFive) {
  // The expected wait in seconds on the control transport. The long wait does not follow from the
  // path: the session file command also calls zvMediaList, yet waits only 5 seconds, and the
  // global zvmf command calls zvMediaMetadata and waits 5 as well.
  const std::vector<std::pair<std::shared_ptr<ZVCommand>, double>> commands = {
      {list(false), 45},
      {std::make_shared<ZVMediaListWithOptionalFieldsCommand>(), 45},
      {std::make_shared<ZVMediaMetadataV5Command>(video()), 45},
      {std::make_shared<ZVMediaMetadataCommand>(video()), 45},
      {std::make_shared<ZVGlobalZVMFGetCommand>(video()), 5},
      {std::make_shared<ZVCameraMetadataSessionFileCommand>(), 5},
  };
  for (const auto& [command, timeout] : commands) {
    // Drops the requests of the command before, so that exactly one is left to look at.
    client->clear();
    run(*command, Transport::Control);
    ASSERT_EQ(client->requests().size(), 1u);
    EXPECT_EQ(client->requests()[0].timeout, timeout) << client->requests()[0].url;
  }
  client->clear();
  // The same command that waits 45 seconds on the control transport waits 5 on the legacy one, so
  // the timeout belongs to the transport's form and not to the command as a whole.
  ZVMediaMetadataCommand legacyMetadata(video());
  run(legacyMetadata, Transport::Legacy);
  // at(0) throws if nothing was sent, which gtest reports as a failure of this test.
  EXPECT_EQ(client->requests().at(0).timeout, 5);
}

TEST_F(MediaCommandTest, AParsedListCarriesTheParsersItemsAndARejectedOneItsError) {
  // The temporary command lives until the end of this statement, so it is still there for the
  // whole of run().
  auto response = run(*list(false), Transport::Control);
  auto result = response->data().objectAs<ZVCameraMediaListParserResult>();
  ASSERT_TRUE(result);
  // One item from one call of the parser: the reply was parsed once, and its items were not added
  // twice.
  EXPECT_EQ(result->media().size(), 1u);
  EXPECT_EQ(result->unsupportedFields(), std::set<std::string>{"ghc"});

  // An array is valid JSON but not the dictionary the parser accepts. It returns false, and the
  // response then has to carry the parser's error and no data, not an empty list.
  client->setResponder([](const platform::URLRequest&, bool) { return ScriptedReply{platform::Value::array({1})}; });
  response = run(*list(false), Transport::Control);
  EXPECT_TRUE(response->data().isNull());
  ASSERT_TRUE(response->error());
  EXPECT_TRUE(response->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
}

TEST_F(MediaCommandTest, RepliesOfTheWrongKindAreErrorNineWithTheDataKept) {
  // Each kind of request gets the reply it can't use: JSON requests an array where an object is
  // expected, raw ones a file of no bytes.
  client->setResponder([](const platform::URLRequest&, bool json) {
    return json ? ScriptedReply{platform::Value::array({1})} : ScriptedReply{platform::Bytes{}};
  });
  ZVMediaMetadataV4Command metadata(video());
  auto response = run(metadata, Transport::Control);
  ASSERT_TRUE(response->error());
  EXPECT_TRUE(response->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  // Only the start of the message is compared, because the text after the dash is not fixed here.
  EXPECT_EQ(zvtest::developerMessage(response->error()).rfind("invalid response data - ", 0), 0u);

  // These three ask for raw bytes, so they get the empty file from the responder above. An empty
  // file has to count as invalid data and must not pass as a finished download.
  for (std::shared_ptr<ZVCommand> command : std::vector<std::shared_ptr<ZVCommand>>{
           std::make_shared<ZVCalibrationGetCommand>(), std::make_shared<ZVAnalyticsFileGetCommand>(),
           std::make_shared<ZVGlobalZVMFGetCommand>(video())}) {
    response = run(*command, Transport::Control);
    ASSERT_TRUE(response->error()) << command->identifier();
    EXPECT_TRUE(response->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  }
}

// The URL commands answer with the URL, synchronously; none where the item has no such file or a
// name can't stand in a URL.
struct URLCase {
  const char* name;
  Transport transport;
  std::function<std::shared_ptr<ZVCommand>()> make;
  // Empty means that the command succeeds but its response holds no URL. That differs from a
  // refusal, which is an error and has its own test below.
  std::optional<std::string> url;
};

// Changes the item in place and returns the same pointer, so a table row can build and adjust an
// item in one expression. An item shared with other rows would change for them too.
ZVCameraMediaPtr with(ZVCameraMediaPtr item, const std::function<void(ZVCameraMedia&)>& change) {
  change(*item);
  return item;
}

// Sets both things the proxy URL depends on: a file name and a size above zero. The exact size
// plays no part in the URL, but setting it to 0 again, as the "no proxy" rows do, leaves the
// command without one.
ZVCameraMediaPtr proxied(uint64_t type, uint64_t storageSource = 0) {
  return with(media("100ZELVO", "ZELV0001.MP4", type, storageSource), [](ZVCameraMedia& m) {
    m.lowResolutionFileName = "ZELV0001.LRV";
    m.lowResolutionMediaFileSize = 1000;
  });
}

// Rows come in pairs that differ in one respect, so a change in one rule shows up as one failing
// row. Storage source 1 moves most commands to zvMediaMetadata2 or videos2, but the raw photo and
// the cadrix audio keep the first card's path. Type 6 gets its .LRV file on the control transport
// and a screennail, t=scr, on the legacy one. Type 1 gets a screennail although it has no proxy
// file.
const std::vector<URLCase>& urlCases() {
  // A name that is exactly ".." gives no URL, but "../x" does: its slash is escaped to "..%2Fx",
  // which makes it an ordinary single segment. In the same way "ZELV0012.MP4?y&t=x" becomes
  // ZELV0012.MP4%3Fy%26t%3Dx and can't add a second "t" to the query. The name with a control
  // character is built with an explicit length of 3, because the literal alone would end at its
  // zero byte and leave just "a".
  static const std::vector<URLCase> table = {
      {"thumbnail", Transport::Control, make<ZVMediaThumbnailURLCommand>(video()),
       "http://172.20.110.51:80/zv/zvMediaMetadata?p=100ZELVO/ZELV0001.MP4"},
      {"thumbnail on the second card", Transport::Control,
       make<ZVMediaThumbnailURLCommand>(media("100ZELVO", "ZELV0001.MP4", 2, 1)),
       "http://172.20.110.51:80/zv/zvMediaMetadata2?p=100ZELVO/ZELV0001.MP4"},
      {"thumbnail", Transport::Legacy, make<ZVMediaThumbnailURLCommand>(video()),
       "http://10.5.5.9:8080/zv/zvMediaMetadata?p=100ZELVO/ZELV0001.MP4"},
      {"proxy", Transport::Control, make<ZVMediaLowResolutionURLCommand>(proxied(2)),
       "http://172.20.110.51:80/videos/DCIM/100ZELVO/ZELV0001.LRV"},
      {"proxy of the second kind on the second card", Transport::Control,
       make<ZVMediaLowResolutionURLCommand>(proxied(6, 1)), "http://172.20.110.51:80/videos2/DCIM/100ZELVO/ZELV0001.LRV"},
      {"no proxy", Transport::Control,
       make<ZVMediaLowResolutionURLCommand>(with(proxied(2), [](ZVCameraMedia& m) { m.lowResolutionMediaFileSize = 0; })),
       std::nullopt},
      {"photo screennail", Transport::Control,
       make<ZVMediaLowResolutionURLCommand>(media("100ZELVO", "ZELV0002.JPG", 1)),
       "http://172.20.110.51:80/zv/zvMediaMetadata?p=100ZELVO/ZELV0002.JPG&t=scr"},
      {"legacy proxy", Transport::Legacy, make<ZVMediaLowResolutionURLCommand>(proxied(2)),
       "http://10.5.5.9:8080/videos/DCIM/100ZELVO/ZELV0001.LRV"},
      {"legacy no proxy", Transport::Legacy,
       make<ZVMediaLowResolutionURLCommand>(with(proxied(2), [](ZVCameraMedia& m) { m.lowResolutionMediaFileSize = 0; })),
       std::nullopt},
      {"legacy second-kind video gets a screennail", Transport::Legacy,
       make<ZVMediaLowResolutionURLCommand>(proxied(6)),
       "http://10.5.5.9:8080/zv/zvMediaMetadata?p=100ZELVO/ZELV0001.MP4&t=scr"},
      {"high resolution", Transport::Control, make<ZVMediaHighResolutionURLCommand>(video()),
       "http://172.20.110.51:80/videos/DCIM/100ZELVO/ZELV0001.MP4"},
      {"high resolution on the second card", Transport::Control,
       make<ZVMediaHighResolutionURLCommand>(media("100ZELVO", "ZELV0001.MP4", 2, 1)),
       "http://172.20.110.51:80/videos2/DCIM/100ZELVO/ZELV0001.MP4"},
      {"high resolution", Transport::Legacy, make<ZVMediaHighResolutionURLCommand>(video()),
       "http://10.5.5.9:8080/videos/DCIM/100ZELVO/ZELV0001.MP4"},
      {"high resolution with a name to escape", Transport::Control,
       make<ZVMediaHighResolutionURLCommand>(media("100ZELVO", "a b?#.MP4")),
       "http://172.20.110.51:80/videos/DCIM/100ZELVO/a%20b%3F%23.MP4"},
      {"raw on the second card stays on the first card's path", Transport::Control,
       make<ZVRAWPhotoURLCommand>(with(media("100ZELVO", "ZELV0002.JPG", 1, 1),
                                       [](ZVCameraMedia& m) { m.rawPhotoFileName = "ZELV0002.GPR"; })),
       "http://172.20.110.51:80/videos/DCIM/100ZELVO/ZELV0002.GPR"},
      {"no raw", Transport::Control, make<ZVRAWPhotoURLCommand>(video()), std::nullopt},
      {"cadrix audio", Transport::Control,
       make<ZVCadrixAudioURLCommand>(
           with(media("100ZELVO", "ZELV0001.MP4", 2, 1), [](ZVCameraMedia& m) { m.audioFileName = "ZELV0001.WAV"; })),
       "http://172.20.110.51:80/videos/DCIM/100ZELVO/ZELV0001.WAV"},
      {"audio track", Transport::Control, make<ZVMediaAudioTrackURLCommand>(video()),
       "http://172.20.110.51:80/zv/zvMediaMetadata?p=100ZELVO/ZELV0001.MP4&t=tracks&trackNames=audio"},
      {"telemetry track", Transport::Control, make<ZVMediaTelemetryTrackURLCommand>(video()),
       "http://172.20.110.51:80/zv/zvMediaMetadata?p=100ZELVO/ZELV0001.MP4&t=tracks&trackNames=telemetry"},
      {"telemetry track on the second card", Transport::Control,
       make<ZVMediaTelemetryTrackURLCommand>(media("100ZELVO", "ZELV0001.MP4", 2, 1)),
       "http://172.20.110.51:80/zv/zvMediaMetadata2?p=100ZELVO/ZELV0001.MP4&t=tracks&trackNames=telemetry"},
      // Names that can't name a file give no URL; every other name stays one segment in its folder
      // and leaves the query as it is.
      {"high resolution ..", Transport::Control, make<ZVMediaHighResolutionURLCommand>(media("..", "passwd")),
       std::nullopt},
      {"thumbnail with a slash", Transport::Legacy, make<ZVMediaThumbnailURLCommand>(media("100ZELVO", "../x")),
       "http://10.5.5.9:8080/zv/zvMediaMetadata?p=100ZELVO/..%2Fx"},
      {"high resolution of a name that climbs", Transport::Control,
       make<ZVMediaHighResolutionURLCommand>(media("100ZELVO", "ZELV0012.MP4/../x")),
       "http://172.20.110.51:80/videos/DCIM/100ZELVO/ZELV0012.MP4%2F..%2Fx"},
      {"high resolution of a name with a query", Transport::Control,
       make<ZVMediaHighResolutionURLCommand>(media("100ZELVO", "ZELV0012.MP4?y")),
       "http://172.20.110.51:80/videos/DCIM/100ZELVO/ZELV0012.MP4%3Fy"},
      {"high resolution of a folder that climbs", Transport::Control,
       make<ZVMediaHighResolutionURLCommand>(media("100ZELVO/../x", "ZELV0012.MP4")),
       "http://172.20.110.51:80/videos/DCIM/100ZELVO%2F..%2Fx/ZELV0012.MP4"},
      {"telemetry of a name with a query", Transport::Control,
       make<ZVMediaTelemetryTrackURLCommand>(media("100ZELVO", "ZELV0012.MP4?y&t=x")),
       "http://172.20.110.51:80/zv/zvMediaMetadata?p=100ZELVO/ZELV0012.MP4%3Fy%26t%3Dx&t=tracks&trackNames=telemetry"},
      {"screennail of a folder that climbs", Transport::Control,
       make<ZVMediaLowResolutionURLCommand>(media("100ZELVO/../x", "ZELV0012.JPG", 1)),
       "http://172.20.110.51:80/zv/zvMediaMetadata?p=100ZELVO%2F..%2Fx/ZELV0012.JPG&t=scr"},
      {"proxy with a control character", Transport::Control,
       make<ZVMediaLowResolutionURLCommand>(
           with(proxied(2), [](ZVCameraMedia& m) { m.lowResolutionFileName = std::string("a\0b", 3); })),
       std::nullopt},
      {"telemetry of ..", Transport::Control, make<ZVMediaTelemetryTrackURLCommand>(media("100ZELVO", "..")),
       std::nullopt},
      {"without media", Transport::Control, make<ZVMediaHighResolutionURLCommand>(ZVCameraMediaPtr()), std::nullopt},
  };
  return table;
}

TEST_F(MediaCommandTest, URLCommandsAnswerAtOnceWithTheURLAndSendNothing) {
  for (const URLCase& c : urlCases()) {
    // Names the failing row in the output, as the checks below are the same for the whole table.
    SCOPED_TRACE(c.name);
    auto command = c.make();
    const auto response = run(*command, c.transport);  // counted before execute returned
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->error()) << response->description();
    const auto url = response->data().objectAs<platform::URL>();
    // A missing URL is turned into an empty optional, so rows with and without a URL go through
    // one comparison.
    EXPECT_EQ(url ? std::optional<std::string>(url->absoluteString()) : std::nullopt, c.url);
  }
  // The client is not cleared between rows, so this single check after the loop covers the whole
  // table.
  EXPECT_TRUE(client->requests().empty());
}

TEST_F(MediaCommandTest, URLCommandsRefuseWhereTheyHaveNoForm) {
  // The pairs mix two situations. The high-resolution and thumbnail commands work on both HTTP
  // transports and are refused only over BLE. The raw photo, cadrix audio and track commands are
  // run on the control transport in the table above, and here they are refused on another one.
  const std::vector<std::pair<std::shared_ptr<ZVCommand>, Transport>> refusals = {
      {std::make_shared<ZVMediaHighResolutionURLCommand>(video()), Transport::BLE},
      {std::make_shared<ZVMediaThumbnailURLCommand>(video()), Transport::BLE},
      {std::make_shared<ZVRAWPhotoURLCommand>(video()), Transport::Legacy},
      {std::make_shared<ZVCadrixAudioURLCommand>(video()), Transport::Legacy},
      {std::make_shared<ZVMediaAudioTrackURLCommand>(video()), Transport::Legacy},
      {std::make_shared<ZVMediaTelemetryTrackURLCommand>(video()), Transport::BLE},
  };
  for (const auto& [command, transport] : refusals) {
    const auto response = run(*command, transport);
    ASSERT_TRUE(response->error()) << command->identifier();
    // A refusal is an error with the unsupported code. A response without error or URL would
    // instead read as "this item has no such file".
    EXPECT_TRUE(response->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeUnsupported));
  }
  EXPECT_TRUE(client->requests().empty());
  // Both ways out are checked, since some of the refused commands were run over BLE and would
  // leave no trace in the HTTP client.
  EXPECT_TRUE(blePayloads().empty());
}

}  // namespace
}  // namespace cmdtest
