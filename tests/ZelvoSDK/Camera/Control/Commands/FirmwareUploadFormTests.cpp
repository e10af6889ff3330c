// The firmware upload forms byte for byte against a fixed boundary, the same bodies read back by
// a multipart reader of the test's own, the file checks that keep a bad upload from being sent,
// and the readings of the camera's upload and update replies.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "CommandTestSupport.h"
#include "MultipartReader.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateCommandResponse.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateDoneV2Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateUploadCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateUploadV2Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUploadForm.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/foundation/FileManager.h"

namespace cmdtest {
namespace {

// Pins down how firmware reaches the camera and how its answers are read. The form tests turn a
// command's layout() into a request with ZVFirmwareUploadForm, compare the streamed body and its
// headers with literal text, and then split the same body with a separate multipart reader. Other
// tests execute the commands through the senders over the recording HTTP client, to see where
// uploads go and that a refused one leaves no request behind. The last two tests need no camera or
// sender: they pass JSON straight to the functions that read replies.
constexpr const char* kBoundary = "Boundary+0123ABCD4567EF89";

// The body as sent: the forms stream it, so it is read through the stream's own reader.
std::string text(const platform::URLRequest& request) {
  // The body has to be in the stream alone; a request that also holds it in memory fails here.
  EXPECT_FALSE(request.httpBody());
  if (!request.httpBodyStream()) return {};
  // Tests call text() twice on one request, so the stream has to yield the body from its start
  // each time.
  const auto body = request.httpBodyStream()->readAll();
  EXPECT_TRUE(body);
  return body ? std::string(body->begin(), body->end()) : std::string();
}

class FirmwareUploadFormTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The fixture's address is part of the name, so two fixtures alive in one process do not share
    // a directory.
    directory = platform::FileManager::temporaryDirectory() /
                ("zelvo-fw-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    // createDirectory and removeItem return an error, so a false value means success.
    ASSERT_FALSE(platform::FileManager::createDirectory(directory));
    firmware = directory / "firmware.zip";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test reads it. It holds 12 bytes, four of signature and eight of "-archive"; the offsets in
    // the tests below rest on that size. Binary mode keeps the bytes as written.
    std::ofstream(firmware, std::ios::binary) << "PK\x03\x04-archive";
  }
  void TearDown() override {
    EXPECT_FALSE(platform::FileManager::removeItem(directory));
    CommandTest::TearDown();
  }
  platform::URL url() const { return *platform::URL::fromString("http://172.20.110.51:80/zv/zvSoftUpdate"); }

  std::filesystem::path directory;
  std::filesystem::path firmware;
};

TEST_F(FirmwareUploadFormTest, TheFirstGenerationFormNamesFieldsBareAndCarriesTheWholeFile) {
  ZVFirmwareUpdateUploadCommand command(firmware, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  platform::ErrorPtr error;
  const auto request = ZVFirmwareUploadForm::request(url(), command.layout(), kBoundary, &error);
  ASSERT_TRUE(request) << (error ? error->description() : "");
  // The three text fields have bare names, while the file part quotes its name and file name. The
  // file is announced as firmware.zvu although it is firmware.zip on disk. The line break after
  // each content belongs to the delimiter that follows, and the last delimiter ends in two more
  // dashes.
  const std::string expected =
      "--Boundary+0123ABCD4567EF89\r\nContent-Disposition: form-data; name=DirectToSD\r\n\r\n1\r\n"
      "--Boundary+0123ABCD4567EF89\r\nContent-Disposition: form-data; name=sha1\r\n\r\n"
      "da39a3ee5e6b4b0d3255bfef95601890afd80709\r\n"
      "--Boundary+0123ABCD4567EF89\r\nContent-Disposition: form-data; name=update\r\n\r\nsubmit\r\n"
      "--Boundary+0123ABCD4567EF89\r\nContent-Disposition: form-data; name=\"file\"; filename=\"firmware.zvu\"\r\n"
      "Content-Type: application/zip\r\n\r\nPK\x03\x04-archive\r\n"
      "--Boundary+0123ABCD4567EF89--\r\n";
  EXPECT_EQ(text(*request), expected);
  EXPECT_EQ(request->httpMethod(), "POST");
  EXPECT_EQ(request->timeoutInterval(), 120);
  EXPECT_EQ(request->cachePolicy(), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), "multipart/form-data; boundary=Boundary+0123ABCD4567EF89");
  // The length covers the whole body with its delimiters and part headers, not just the file. It
  // has to match the stream exactly, or the receiver would stop early or wait for bytes that never
  // come.
  EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(expected.size()));

  // The reader checks the structure on its own terms: four parts, with the file as the last.
  const auto parts = multipart::readMultipart(text(*request), kBoundary);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 4u);
  EXPECT_EQ((*parts)[0].name, "DirectToSD");
  EXPECT_EQ((*parts)[1].content, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ((*parts)[3].fileName, "firmware.zvu");
  EXPECT_EQ((*parts)[3].contentType, "application/zip");
  EXPECT_EQ((*parts)[3].content, "PK\x03\x04-archive");
}

TEST_F(FirmwareUploadFormTest, TheSecondGenerationUploadQuotesFieldsAndSendsTheTailFromTheOffset) {
  struct Row {
    uint64_t offset;
    std::string file;
  };
  // Offset 0 sends all 12 bytes, and offset 4 skips the signature and leaves "-archive". Offset 12
  // equals the file's size, which is still valid: the file part is there but empty.
  for (const Row& row : {Row{0, "PK\x03\x04-archive"}, Row{4, "-archive"}, Row{12, ""}}) {
    SCOPED_TRACE(row.offset);
    // "abc" is no real digest; the form carries the text it is given.
    ZVFirmwareUpdateUploadV2Command command(firmware, row.offset, "abc");
    const auto request = ZVFirmwareUploadForm::request(url(), command.layout(), kBoundary, nullptr);
    ASSERT_TRUE(request);
    // Unlike the first form, this one quotes the field names and announces the file as
    // firmware.zip. The offset is sent as decimal text ahead of the file.
    const std::string expected =
        "--Boundary+0123ABCD4567EF89\r\nContent-Disposition: form-data; name=\"sha1\"\r\n\r\nabc\r\n"
        "--Boundary+0123ABCD4567EF89\r\nContent-Disposition: form-data; name=\"offset\"\r\n\r\n" +
        std::to_string(row.offset) +
        "\r\n--Boundary+0123ABCD4567EF89\r\nContent-Disposition: form-data; name=\"file\"; "
        "filename=\"firmware.zip\"\r\nContent-Type: application/zip\r\n\r\n" +
        row.file + "\r\n--Boundary+0123ABCD4567EF89--\r\n";
    EXPECT_EQ(text(*request), expected);
    // The length follows the tail and the digits of the offset: compared with offset 0, offset 4
    // makes the body 4 bytes shorter, and offset 12 makes it 11 shorter, since 12 file bytes go
    // and one digit is added.
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(expected.size()));
    const auto parts = multipart::readMultipart(text(*request), kBoundary);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 3u);
    EXPECT_EQ((*parts)[1].name, "offset");
    EXPECT_EQ((*parts)[2].content, row.file);
  }
}

TEST_F(FirmwareUploadFormTest, TheCompletionFormClosesRightAfterItsLastField) {
  ZVFirmwareUpdateDoneV2Command command("abc");
  const auto request = ZVFirmwareUploadForm::request(url(), command.layout(), kBoundary, nullptr);
  ASSERT_TRUE(request);
  // There is no file part, so the closing delimiter comes straight after the line break that ends
  // "true", with no empty part between them.
  const std::string expected =
      "--Boundary+0123ABCD4567EF89\r\nContent-Disposition: form-data; name=\"sha1\"\r\n\r\nabc\r\n"
      "--Boundary+0123ABCD4567EF89\r\nContent-Disposition: form-data; name=\"complete\"\r\n\r\ntrue\r\n"
      "--Boundary+0123ABCD4567EF89--\r\n";
  EXPECT_EQ(text(*request), expected);
  EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(expected.size()));
  const auto parts = multipart::readMultipart(text(*request), kBoundary);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[1].content, "true");
}

TEST_F(FirmwareUploadFormTest, EveryBoundaryIsFreshAndHasSixteenUpperCaseHexDigits) {
  const std::string first = ZVFirmwareUploadForm::newBoundary();
  // regex_match has to cover the whole string, so extra characters before or after the sixteen
  // digits fail too. The plus sign is escaped because it is a literal part of the boundary.
  EXPECT_TRUE(std::regex_match(first, std::regex("Boundary\\+[0-9A-F]{16}"))) << first;
  EXPECT_NE(first, ZVFirmwareUploadForm::newBoundary());
}

TEST_F(FirmwareUploadFormTest, AnUnreadableFileOrAnOffsetBeyondItSendsNothing) {
  // The legacyToo flag marks the rows whose command is also run through the legacy sender; code is
  // the error expected from the control sender.
  struct Row {
    std::function<std::shared_ptr<ZVCommand>()> make;
    bool legacyToo;
    int64_t code;
  };
  const auto missing = directory / "absent.zip";
  // A missing file and a directory in place of a file both make the request invalid. In the last
  // row the file is readable, but offset 13 lies one past its 12 bytes, so the parameter is at
  // fault and the code differs.
  const std::vector<Row> rows = {
      {[&] { return std::make_shared<ZVFirmwareUpdateUploadCommand>(missing, "abc"); }, true,
       ZVSDKErrorCodeInvalidRequest},
      {[&] { return std::make_shared<ZVFirmwareUpdateUploadCommand>(directory, "abc"); }, true,
       ZVSDKErrorCodeInvalidRequest},
      {[&] { return std::make_shared<ZVFirmwareUpdateUploadV2Command>(missing, 0, "abc"); }, false,
       ZVSDKErrorCodeInvalidRequest},
      {[&] { return std::make_shared<ZVFirmwareUpdateUploadV2Command>(firmware, 13, "abc"); }, false,
       ZVSDKErrorCodeInvalidParameter},
  };
  for (const Row& row : rows) {
    // A recorder on the stack will do, because a refusal completes before the execute call
    // returns.
    zvtest::CompletionRecorder done;
    row.make()->executeWithZVControlCommandSender(control, done.block());
    ASSERT_EQ(done.calls(), 1);
    EXPECT_TRUE(done.last()->error() && done.last()->error()->is(ZVSDKErrorDomain, row.code))
        << done.last()->description();
    if (row.legacyToo) {
      zvtest::CompletionRecorder legacyDone;
      // The row makes a second, fresh command for this run. Here the test asks only that there is
      // an error, not which one.
      row.make()->executeWithLegacyCommandSender(legacy, legacyDone.block());
      ASSERT_EQ(legacyDone.calls(), 1);
      EXPECT_TRUE(legacyDone.last()->error());
    }
  }
  // Both senders share this client, so one check after the loop covers every row and both
  // transports.
  EXPECT_TRUE(client->requests().empty());
}

TEST_F(FirmwareUploadFormTest, UploadsGoToTheirEndpointsTheLegacyOneWithThePassword) {
  ZVFirmwareUpdateUploadCommand first(firmware, "abc");
  // One recorder serves all three uploads because their outcomes are not examined, only the
  // requests they leave.
  zvtest::CompletionRecorder done;
  first.executeWithLegacyCommandSender(legacy, done.block());
  first.executeWithZVControlCommandSender(control, done.block());
  ZVFirmwareUpdateUploadV2Command second(firmware, 0, "abc");
  second.executeWithZVControlCommandSender(control, done.block());
  // The URLs stand in the order of the calls. One and the same command goes to port 8080 with the
  // password item on the legacy sender, and to port 80 without it on the control sender. The
  // second-generation upload has a path of its own.
  EXPECT_EQ(client->urls(), (std::vector<std::string>{"http://10.5.5.9:8080/zv/zvUpdate?t=zevezozor",
                                                      "http://172.20.110.51:80/zv/zvUpdate",
                                                      "http://172.20.110.51:80/zv/zvSoftUpdate"}));
  // The form's two-minute time-out must survive the way through the sender to the client.
  EXPECT_EQ(client->requests()[0].timeout, 120);
}

TEST(FirmwareUploadStatusTest, OnlyAStatusOfZeroIsSuccess) {
  struct Row {
    const char* reply;
    std::optional<std::string> errorMessage;
  };
  // Zero counts as success both as text and as a number. Another status becomes the error's
  // message, so 3 gives "3". An empty object is an error as well, though its message reads "0": a
  // missing status is not taken for success.
  for (const Row& row : {Row{R"({"status":"0"})", std::nullopt}, Row{R"({"status":0})", std::nullopt},
                         Row{R"({"status":3})", "3"}, Row{R"({"status":"12"})", "12"}, Row{R"({})", "0"}}) {
    SCOPED_TRACE(row.reply);
    const auto reply = *platform::Value::fromJSON(std::string_view(row.reply));
    const auto checked =
        ZVFirmwareUpdateUploadCommand::checkedStatus(ZVCommandResponse::commandResponseWithData(reply, nullptr));
    if (!row.errorMessage) {
      EXPECT_FALSE(checked->error());
      continue;
    }
    ASSERT_TRUE(checked->error());
    EXPECT_TRUE(checked->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
    EXPECT_EQ(zvtest::developerMessage(checked->error()), *row.errorMessage);
  }
}

TEST(FirmwareUpdateCommandResponseTest, ReadsTheCamerasUpdateState) {
  struct Row {
    const char* reply;
    int64_t status;
    std::optional<std::string> sha1;
    uint64_t bytes;
    bool complete;
  };
  // The second row gives the status and the completion flag as text, and both are still read: "6"
  // as 6 and "1" as true. The byte count is stricter, so the text "99" in the third row reads as
  // 0. That row also shows the defaults: no status gives 0, and no sha1 gives no value, while the
  // empty sha1 of the first row stays an empty text.
  for (const Row& row : {
           Row{R"({"status":0,"sha1":"","bytes_complete":0,"complete":false})", 0, "", 0, false},
           Row{R"({"status":"6","sha1":"ab12","bytes_complete":1048576,"complete":"1"})", 6, "ab12", 1048576, true},
           Row{R"({"bytes_complete":"99","complete":true})", 0, std::nullopt, 0, true},
       }) {
    SCOPED_TRACE(row.reply);
    platform::ErrorPtr error;
    const auto response = ZVFirmwareUpdateCommandResponse::firmwareUpdateCommandResponseFromJSON(
        *platform::Value::fromJSON(std::string_view(row.reply)), &error);
    ASSERT_TRUE(response);
    EXPECT_FALSE(error);
    EXPECT_EQ(response->status(), row.status);
    EXPECT_EQ(response->sha1(), row.sha1);
    EXPECT_EQ(response->bytesCompleted(), row.bytes);
    EXPECT_EQ(response->isCompleted(), row.complete);
  }
  platform::ErrorPtr error;
  // An array has no fields to read, so there is no response object at all and the reason comes
  // back through the error argument.
  EXPECT_FALSE(ZVFirmwareUpdateCommandResponse::firmwareUpdateCommandResponseFromJSON(platform::Value::array({}), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(zvtest::developerMessage(error), "Invalid data");
}

}  // namespace
}  // namespace cmdtest
