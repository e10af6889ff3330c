/*
 * Follows a camera's media list from the JSON reply to the grid and on to the video that a chosen
 * item opens. The parser tests call the static functions directly and compare entries of three
 * strings: metadata URL, video URL and shown name. The browser tests launch the whole program with
 * a canned reply, which has to be set before the window opens because opening it sends the
 * request. Replies come on another thread, so those tests wait before they look at the grid. The
 * last test leaves the fakes aside and runs the real HTTP client against a simulated camera.
 */
#include "app/CameraConnectViewController.h"

#include <gtest/gtest.h>

#include <future>

#include "AppTestSupport.h"
#include "app/URLSessionCameraHTTPClient.h"
#include "app/WebController.h"
#include "platform/foundation/PrintableText.h"
#include "platform/ui/TerminalUIBackend.h"
#include "platform/ui/Window.h"
#include "tools/CameraHTTPSimulator.h"

using namespace app_test;
using Entry = CameraConnectViewController::Entry;

namespace {

constexpr std::string_view kCamera = "172.26.102.51";

std::vector<Entry> parse(std::string_view json) {
  return CameraConnectViewController::parseMediaList(platform::bytesFromString(json), std::string(kCamera));
}

TEST(MediaListTest, OnlyTheLastFolderIsListed) {
  // 100ZELVO has a file and is still left out. In 101ZELVO, the object without "n" and the one
  // whose "n" is a number are skipped, and their neighbours B.MP4 and C.JPG keep their order.
  const auto entries = parse(R"({"media":[{"d":"100ZELVO","fs":[{"n":"A.MP4"}]},
                                          {"d":"101ZELVO","fs":[{"n":"B.MP4"},{"x":1},{"n":7},{"n":"C.JPG"}]}]})");
  EXPECT_EQ(entries, (std::vector<Entry>{
                         {"http://172.26.102.51/zv/zvMediaMetadata?p=101ZELVO/B.MP4",
                          "http://172.26.102.51/videos/DCIM/101ZELVO/B.MP4", "B.MP4"},
                         {"http://172.26.102.51/zv/zvMediaMetadata?p=101ZELVO/C.JPG",
                          "http://172.26.102.51/videos/DCIM/101ZELVO/C.JPG", "C.JPG"},
                     }));
}

TEST(MediaListTest, RepliesOfAnotherShapeGiveNothing) {
  // In turn: no JSON at all, a root that isn't an object, "media" empty or not an array, an
  // element that isn't an object, a folder without a name, and "fs" of the wrong type or empty.
  // Each must give an empty list and not throw.
  for (std::string_view reply : {"", "not json", "[]", R"({"media":[]})", R"({"media":{}})", R"({"media":[7]})",
                                 R"({"media":[{"fs":[{"n":"A.MP4"}]}]})", R"({"media":[{"d":"100ZELVO","fs":{}}]})",
                                 R"({"media":[{"d":"100ZELVO","fs":[]}]})"}) {
    EXPECT_TRUE(parse(reply).empty()) << reply;
  }
}

// Names come from the camera: they are encoded per path segment and never change the URL's shape.
TEST(MediaListTest, NamesAreEncodedPerSegmentAndUnsafeOnesAreRefused) {
  struct Case {
    const char* folder;
    const char* file;
    const char* metadata;  // nullptr: refused
    const char* video;
  };
  // The two URLs escape differently. In the metadata query &, = and + become %26, %3D and %2B,
  // since they would otherwise split or alter the parameter; in the video path they stay. A
  // percent sign becomes %25 in both, so "100%.mp4" isn't read as the start of an escape. Refused
  // are separators, "?", "#", empty and dot names, ".." anywhere in a name (even "a..b.mp4"),
  // control characters and bytes that aren't UTF-8.
  const Case cases[] = {
      {"100ZELVO", "My Clip.mp4", "p=100ZELVO/My%20Clip.mp4", "DCIM/100ZELVO/My%20Clip.mp4"},
      {"100ZELVO", "a&b=c+d.mp4", "p=100ZELVO/a%26b%3Dc%2Bd.mp4", "DCIM/100ZELVO/a&b=c+d.mp4"},
      {"100ZELVO", "100%.mp4", "p=100ZELVO/100%25.mp4", "DCIM/100ZELVO/100%25.mp4"},
      {"100ZELVO", "\xC3\xA9t\xC3\xA9.mp4", "p=100ZELVO/%C3%A9t%C3%A9.mp4", "DCIM/100ZELVO/%C3%A9t%C3%A9.mp4"},
      {"100ZELVO", "../secret", nullptr, nullptr},
      {"100ZELVO", "a/b.mp4", nullptr, nullptr},
      {"100ZELVO", "a?x=1", nullptr, nullptr},
      {"100ZELVO", "a#frag", nullptr, nullptr},
      {"100ZELVO", "", nullptr, nullptr},
      {"..", "A.MP4", nullptr, nullptr},
      {"DCIM/100", "A.MP4", nullptr, nullptr},
      {"100ZELVO", "\xFF\xFE.mp4", nullptr, nullptr},
      {".", "A.MP4", nullptr, nullptr},
      {"100ZELVO", ".", nullptr, nullptr},
      {"100ZELVO", "evil\x1b]0;title\x07.mp4", nullptr, nullptr},
      {"100ZELVO", "two\nlines.mp4", nullptr, nullptr},
      {"100ZELVO", "a..b.mp4", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " | " + c.file);
    const auto entry = CameraConnectViewController::entryFor(std::string(kCamera), c.folder, c.file);
    // A refused row has neither URL, so the comparisons below must not be reached with its null
    // pointers.
    if (!c.metadata) {
      EXPECT_FALSE(entry);
      continue;
    }
    ASSERT_TRUE(entry);
    EXPECT_EQ((*entry)[0], "http://172.26.102.51/zv/zvMediaMetadata?" + std::string(c.metadata));
    EXPECT_EQ((*entry)[1], "http://172.26.102.51/videos/" + std::string(c.video));
    // The shown name stays as the camera sent it; only the URLs carry escapes.
    EXPECT_EQ((*entry)[2], c.file);
  }
  // An unsafe folder name refuses the whole list; an unsafe file name only its entry.
  EXPECT_TRUE(parse(R"({"media":[{"d":"../x","fs":[{"n":"A.MP4"}]}]})").empty());
  EXPECT_EQ(parse(R"({"media":[{"d":"100ZELVO","fs":[{"n":"../A"},{"n":"B.MP4"}]}]})").size(), 1u);
}

class MediaBrowserTest : public AppFixture {
 protected:
  std::shared_ptr<CameraConnectViewController> open() {
    // Takes the same way as the program's import action, so launch() must have run. The result is
    // null if no media window came up or it holds another kind of controller.
    delegate->importMedia();
    auto controller = delegate->mediaController();
    return controller ? std::dynamic_pointer_cast<CameraConnectViewController>(controller->contentViewController())
                      : nullptr;
  }
};

TEST_F(MediaBrowserTest, TheListComesFromTheCameraNextToTheHostAddressAndPlaysTheChosenFile) {
  http->setBody(R"({"media":[{"d":"100ZELVO","fs":[{"n":"A.MP4"},{"n":"B.MP4"},{"n":"C 1.MP4"}]}]})");
  launch();
  auto media = open();
  ASSERT_TRUE(media);
  EXPECT_EQ(usage->count("Import Media"), 1u);
  // The reply arrives on the fake client's thread, so the grid fills some time after open()
  // returns.
  ASSERT_TRUE(waitFor([&] { return media->collectionView()->numberOfItems() == 3; }));
  EXPECT_EQ(http->urls(), std::vector<std::string>{"http://172.26.102.51/zv/zvMediaList"});
  EXPECT_EQ(media->collectionView()->sizeForItemAtIndexPath({0, 0}), (platform::Size{200, 200}));

  // Section 0, item 2 is the third file. Its name has a space, so the URL must read C%201.MP4
  // while the title stays "C 1.MP4".
  ASSERT_TRUE(media->collectionView()->selectItemsAtIndexPaths({{0, 2}}));
  ASSERT_EQ(opener->urls(), std::vector<std::string>{"http://172.26.102.51/videos/DCIM/100ZELVO/C%201.MP4"});
  std::shared_ptr<WebController> playback;
  // The playback window has no accessor here, so it is found among the application's windows by
  // the type of its content.
  for (const auto& window : application->windows()) {
    if (auto web = std::dynamic_pointer_cast<WebController>(window->contentViewController())) playback = web;
  }
  ASSERT_TRUE(playback);
  EXPECT_EQ(playback->title(), "C 1.MP4");
  EXPECT_EQ(playback->webView()->navigationDelegate(), std::dynamic_pointer_cast<platform::WebNavigationDelegate>(playback));

  // Shown again, the window keeps its list and asks for nothing.
  delegate->mediaController()->close();
  EXPECT_EQ(open(), media);
  platform::DispatchQueue::drainMain();
  // The fake records a URL inside get() itself, so a second request would show up here whether or
  // not its reply had come.
  EXPECT_EQ(http->urls().size(), 1u);
  EXPECT_EQ(media->collectionView()->numberOfItems(), 3u);
}

TEST_F(MediaBrowserTest, AFailedFetchOrAnEmptyFolderLeavesAnEmptyGrid) {
  // No value makes the transport fail; the second body is a valid list whose only folder has no
  // files.
  for (std::optional<std::string> body : {std::optional<std::string>(), std::optional<std::string>(R"({"media":[{"d":"1","fs":[]}]})")}) {
    // On the second pass this drops the program of the first, so launch() starts with a fresh
    // delegate and no media window.
    delegate.reset();
    http->setBody(body);
    launch();
    auto media = open();
    ASSERT_TRUE(media);
    // The grid is empty before and after, so its count can't serve as a signal; the recorded
    // request does.
    ASSERT_TRUE(waitFor([&] { return !http->urls().empty(); }));
    platform::DispatchQueue::drainMain();
    EXPECT_EQ(media->collectionView()->numberOfItems(), 0u);
    EXPECT_TRUE(media->contents().empty());
    // A new client has no URLs yet, so the wait in the next pass can't be met by this pass's
    // request. The environment needs the new pointer too, as the next delegate is built from it.
    http = std::make_shared<FakeCameraHTTPClient>();
    environment.cameraHTTP = http;
  }
}

// Names come from the camera: in the terminal each is escaped on its own, so none can erase the
// screen, set the title or turn the text around, while the grid's own lines stay lines.
TEST_F(MediaBrowserTest, TheTerminalShowsEachNameEscapedAndTheGridAsLines) {
  // JSON's own escapes: the parser turns them into the characters.
  http->setBody(R"({"media":[{"d":"100ZELVO","fs":[)"
                R"({"n":"A\u009b2J.MP4"},{"n":"\u009d0;owned\u009c.MP4"},)"
                R"({"n":"clip\u202e4PM.exe"},{"n":"\u2066x\u2069\u202a\u202d.MP4"},)"
                R"({"n":"C0\u001b[2J.MP4"},{"n":"B.MP4"}]}]})");
  launch();
  auto media = open();
  ASSERT_TRUE(media);
  ASSERT_TRUE(waitFor([&] { return media->collectionView()->numberOfItems() == 5; }));  // the C0 name is refused
  std::string text;  // what the terminal prints of every part of the screen
  // All parts are joined, so a raw character is found wherever on the screen it slipped through.
  for (const auto& [part, shown] : platform::TerminalUIBackend::describe(*application, 0)) text += shown;
  // The UTF-8 bytes of the characters in the names: U+009B, U+009D and U+009C, which terminals may
  // read as control sequences, then the direction marks U+202E, U+202A, U+202D, U+2066 and U+2069,
  // and last the plain escape character.
  for (std::string_view mark : {"\xc2\x9b", "\xc2\x9d", "\xc2\x9c", "\xe2\x80\xae", "\xe2\x80\xaa", "\xe2\x80\xad",
                                "\xe2\x81\xa6", "\xe2\x81\xa9", "\x1b"}) {
    // The mark is printed in escaped form, so a failure message doesn't itself upset the terminal.
    EXPECT_EQ(text.find(mark), std::string::npos) << platform::PrintableText::of(mark);
  }
  EXPECT_NE(text.find("5 items\n    0  \"A\\u009b2J.MP4\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"clip\\u202e4PM.exe\""), std::string::npos);
  EXPECT_NE(text.find("\"\\u2066x\\u2069\\u202a\\u202d.MP4\""), std::string::npos);
  // B.MP4 is sixth in the reply but has index 4: the refused name takes no place in the grid.
  EXPECT_NE(text.find("\n    4  \"B.MP4\""), std::string::npos);
  EXPECT_EQ(text.find("\\n"), std::string::npos);  // no line of the grid printed as an escape
}

// The real client fetches the list over HTTP (from a camera simulated on this host). An error page
// is no media list: nothing is handed over, so the list on screen stays as it was.
TEST(URLSessionCameraHTTPClientTest, HandsOverTheBodiesOfSuccessfulRepliesOnly) {
  test_support::CameraHTTPSimulator camera;
  camera.respond("/zv/zvMediaList", test_support::SimulatedResponse::json(R"({"media":[]})"));
  camera.respond("/missing", test_support::SimulatedResponse::text("<html>nope</html>", "text/html", 404));
  // The same valid JSON as the good reply, so only the status 500 can be the reason that no body
  // is handed over.
  camera.respond("/broken", test_support::SimulatedResponse::json(R"({"media":[]})", 500));
  URLSessionCameraHTTPClient client;
  for (auto [path, expected] : {std::pair<const char*, const char*>{"/zv/zvMediaList", R"({"media":[]})"},
                                {"/missing", nullptr}, {"/broken", nullptr}}) {
    SCOPED_TRACE(path);
    // A promise takes one value, so a completion called twice would throw. The lambda refers to
    // this local, which therefore has to live until the reply is in.
    std::promise<std::optional<platform::Bytes>> reply;
    client.get(camera.baseURL() + path, [&](std::optional<platform::Bytes> body) { reply.set_value(std::move(body)); });
    auto future = reply.get_future();
    // Asserted before get(), which would otherwise block for good if the completion never came.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto body = future.get();
    // For an error page the completion still has to be called, but without a body.
    ASSERT_EQ(body.has_value(), expected != nullptr);
    if (expected) EXPECT_EQ(platform::stringFromBytes(*body), expected);
  }
}

}  // namespace
