/*
 * Checks the response object that carries either a command's data or its error: whether an error
 * arrives through the factory or through a setter, the data ends up null. Copies in both
 * directions are then shown to keep their payload apart from the source, while the error stays the
 * same object. The last test fixes the text that description() builds.
 */
#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Camera/Control/ZVMutableCommandResponse.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

using platform::Value;
using namespace std::string_view_literals;

platform::ErrorPtr someError() { return ZVSDKError::errorWithCode(9, std::string("invalid")); }

Value nestedPayload() {
  return Value::dictionary({{"items", Value::array({Value::dictionary({{"n", 1}})})}, {"name", "a"}});
}

TEST(ZVCommandResponseTest, AnErrorAlwaysDropsTheData) {
  // One error object serves both failing rows, because the check on error() compares pointers, not
  // messages.
  const auto error = someError();
  struct Case {
    Value data;
    platform::ErrorPtr error;
    Value expectedData;
  } cases[] = {
      {nestedPayload(), error, Value()},
      {nestedPayload(), nullptr, nestedPayload()},
      {Value(), error, Value()},
      {Value(), nullptr, Value()},
  };
  for (const auto& c : cases) {
    const auto response = ZVCommandResponse::commandResponseWithData(c.data, c.error);
    EXPECT_EQ(response->data(), c.expectedData);
    EXPECT_EQ(response->error(), c.error);
  }
}

TEST(ZVCommandResponseTest, MutableSettersNeverLeaveBothDataAndError) {
  ZVMutableCommandResponse response(nestedPayload());
  response.setError(someError());
  EXPECT_TRUE(response.data().isNull());

  response.setData(Value("late"));
  EXPECT_TRUE(response.data().isNull()) << "data set while an error is held must not be kept";

  // Only once the error is cleared does setData take hold, so swapping these two calls would lose
  // "after".
  response.setError(nullptr);
  response.setData(Value("after"));
  EXPECT_EQ(response.data(), Value("after"));
  EXPECT_EQ(response.error(), nullptr);
}

TEST(ZVCommandResponseTest, CopyOfAMutableResponseIsImmutableAndOwnsItsPayload) {
  auto source = std::make_shared<ZVMutableCommandResponse>(nestedPayload());
  const std::shared_ptr<ZVCommandResponse> copy = source->copy();
  EXPECT_EQ(std::dynamic_pointer_cast<ZVMutableCommandResponse>(copy), nullptr);

  // The edit below goes down to n inside the first element of items, because a copy that shared
  // nested storage with its source would then show 2 where nestedPayload() has 1.
  Value changed = source->data();
  (*changed.dictionaryPtr())["items"sv].arrayPtr()->front().dictionaryPtr()->set("n", 2);
  source->setData(changed);
  EXPECT_EQ(copy->data(), nestedPayload());
}

TEST(ZVCommandResponseTest, MutableCopyOwnsItsPayloadAndSharesTheError) {
  const auto error = someError();
  const auto withError = ZVCommandResponse::commandResponseWithData({}, error);
  EXPECT_EQ(withError->mutableCopy()->error(), error) << "the error is the same object, never copied";

  const auto source = ZVCommandResponse::commandResponseWithData(nestedPayload(), nullptr);
  const auto copy = source->mutableCopy();
  Value edited = copy->data();
  (*edited.dictionaryPtr())["items"sv].arrayPtr()->front().dictionaryPtr()->set("n", 5);
  copy->setData(edited);
  EXPECT_EQ(source->data(), nestedPayload());
  // Proves that the edit to 5 took hold in the copy; without it the check on the source could pass
  // for nothing.
  EXPECT_NE(copy->data(), nestedPayload());
}

TEST(ZVCommandResponseTest, DescriptionNamesClassAndShowsMissingPartsAsNull) {
  const auto empty = ZVCommandResponse::commandResponseWithData({}, nullptr);
  const std::string text = empty->description();
  // With start position 0, rfind can match only at index 0, so this is a starts-with test.
  EXPECT_EQ(text.rfind("ZVCommandResponse (", 0), 0u) << text;
  EXPECT_NE(text.find(") data: (null)  error: (null)"), std::string::npos) << text;

  const auto failed = ZVMutableCommandResponse({}, someError());
  const std::string failedText = failed.description();
  EXPECT_EQ(failedText.rfind("ZVMutableCommandResponse (", 0), 0u) << failedText;
  EXPECT_NE(failedText.find("  error: " + someError()->localizedDescription()), std::string::npos) << failedText;
}

}  // namespace
