/*
 * Checks which value and which error the HTTP and JSON response serializers give for a reply's
 * status, content type and body. The first test walks a table, builds a response and body for each
 * row, passes both to `objectForResponse` through the shared base type, and compares the returned
 * value and the error separately, since a row may expect both. The second test gives the JSON
 * serializer a file response and a null response, to which the status and content type rules must
 * not apply.
 */
#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/HTTP/ZVURLHTTPResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLJSONResponseSerializer.h"
#include "platform/net/HTTPURLResponse.h"

namespace {

enum class Kind { HTTP, JSON };
// None is a null value, Bytes the untouched body, and Decoded whatever `Value::fromJSON` makes of
// the same body text.
enum class Result { None, Bytes, Decoded };

struct Case {
  const char* name;
  Kind serializer;
  int status;
  const char* contentType;  // null: no Content-Type header
  const char* body;
  Result result;
  int64_t errorCode;  // 0: no error
  bool underlying;    // the decoding error is underneath
};

platform::URLResponsePtr httpResponse(int status, const char* contentType) {
  platform::HTTPHeaderFields headers;
  // The header is left out for null rather than sent empty, so the rows without a type test a
  // response that has no such field.
  if (contentType) headers.emplace_back("Content-Type", contentType);
  return std::make_shared<platform::HTTPURLResponse>(*platform::URL::fromString("http://192.168.1.51:80/x"), status,
                                                     headers);
}

}  // namespace

TEST(ZVURLResponseSerializerTest, StatusTypeAndBodyGiveResultAndError) {
  constexpr int64_t kBadStatus = ZVURLResponseSerializerErrorBadServerResponse;
  constexpr int64_t kBadContent = ZVURLResponseSerializerErrorCannotDecodeContentData;
  const Case cases[] = {
      {"http 200 passes the body", Kind::HTTP, 200, "application/octet-stream", "\x01\x02", Result::Bytes, 0, false},
      {"http 500 keeps the body", Kind::HTTP, 500, "text/html", "oops", Result::Bytes, kBadStatus, false},
      {"http without a type", Kind::HTTP, 204, nullptr, "", Result::Bytes, 0, false},
      {"json object", Kind::JSON, 200, "application/json", R"({"a":1})", Result::Decoded, 0, false},
      {"json array, charset ignored", Kind::JSON, 200, "text/json; charset=utf-8", "[1,2]", Result::Decoded, 0, false},
      {"json from text/javascript", Kind::JSON, 201, "text/javascript", "{}", Result::Decoded, 0, false},
      {"html page is not decoded", Kind::JSON, 200, "text/html", "<html></html>", Result::None, kBadContent, false},
      {"html without a body is still refused", Kind::JSON, 200, "text/html", "", Result::None, kBadContent, false},
      {"a body without a type is refused", Kind::JSON, 200, nullptr, "{}", Result::None, kBadContent, false},
      {"404 error document is decoded", Kind::JSON, 404, "application/json", R"({"error":1})", Result::Decoded, kBadStatus, false},
      {"404 html: status wins", Kind::JSON, 404, "text/html", "<p>", Result::None, kBadStatus, false},
      {"not JSON", Kind::JSON, 200, "application/json", "{nope", Result::None, kBadContent, true},
      {"a bare number is not a document", Kind::JSON, 200, "application/json", "42", Result::None, kBadContent, true},
      {"204 empty, no type", Kind::JSON, 204, nullptr, "", Result::None, 0, false},
      {"500 with bad JSON keeps the status error", Kind::JSON, 500, "application/json", "{nope", Result::None, kBadStatus, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<ZVURLResponseSerializer> serializer;
    if (c.serializer == Kind::HTTP) {
      serializer = ZVURLHTTPResponseSerializer::serializer();
    } else {
      serializer = ZVURLJSONResponseSerializer::serializer();
    }
    // Declared inside the loop so that an error set by one row cannot satisfy or fail the next.
    platform::ErrorPtr error;
    const auto body = platform::bytesFromString(c.body);
    const platform::Value result = serializer->objectForResponse(httpResponse(c.status, c.contentType), body, &error);
    switch (c.result) {
      case Result::None: EXPECT_TRUE(result.isNull()) << result.description(); break;
      case Result::Bytes: EXPECT_EQ(result, platform::Value(body)); break;
      // The body of a Decoded row must be valid JSON, because the parse result is dereferenced
      // here.
      case Result::Decoded: EXPECT_EQ(result, *platform::Value::fromJSON(c.body)); break;
    }
    if (c.errorCode == 0) {
      // The message is built only if the expectation fails, which means `error` is set, so the
      // dereference does not meet a null.
      EXPECT_FALSE(error) << error->description();
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->domain(), kZVURLResponseSerializerErrorDomain);
      EXPECT_EQ(error->code(), c.errorCode);
      // Compared in both directions: "{nope" with status 200 must carry the parse error
      // underneath, while the same body with status 500 must not.
      EXPECT_EQ(error->underlyingError() != nullptr, c.underlying);
    }
  }
}

TEST(ZVURLResponseSerializerTest, ResponsesThatAreNotHTTPAreValid) {
  auto serializer = ZVURLJSONResponseSerializer::serializer();
  auto fileResponse = std::make_shared<platform::URLResponse>(platform::URL::fileURL("/tmp/x.json"), std::nullopt, 2,
                                                              std::nullopt);
  // Shared by the three calls below; the check for no error comes after both validations and so
  // covers the two of them.
  platform::ErrorPtr error;
  EXPECT_TRUE(serializer->isValidResponse(fileResponse, platform::bytesFromString("{}"), &error));
  EXPECT_TRUE(serializer->isValidResponse(nullptr, std::nullopt, &error));
  EXPECT_FALSE(error);
  EXPECT_EQ(serializer->objectForResponse(fileResponse, platform::bytesFromString("{}"), &error),
            *platform::Value::fromJSON("{}"));
}
