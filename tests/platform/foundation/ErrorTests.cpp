/*
 * Checks what an error reports from its domain, code and user info, including a nested cause.
 * Description and cause are looked up in the user info under fixed keys; when an entry is absent
 * or of the wrong type, the description is built from domain and code and there is no cause.
 * Errors made from errno take their text from the system.
 */
#include "platform/foundation/Error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/foundation/ValuePrinter.h"

namespace platform {
namespace {

TEST(ErrorTest, UserInfoCarriesDescriptionAndUnderlyingError) {
  ErrorPtr cause = Error::make(std::string(kURLErrorDomain), kURLErrorTimedOut,
                               Value::dictionary({{kLocalizedDescriptionKey, "The request timed out."}}));
  ErrorPtr error = Error::make("ZVSDKErrorDomain", 3,
                               Value::dictionary({{"extra", 5},
                                                  {kUnderlyingErrorKey, Value::object(cause)},
                                                  {kLocalizedDescriptionKey, "BLE Response timed out."}}));

  EXPECT_EQ(error->domain(), "ZVSDKErrorDomain");
  EXPECT_EQ(error->code(), 3);
  EXPECT_TRUE(error->is("ZVSDKErrorDomain", 3));
  EXPECT_FALSE(error->is(kURLErrorDomain, 3));
  EXPECT_EQ(error->localizedDescription(), "BLE Response timed out.");
  // The cause comes back as the same object that was wrapped, not as a copy.
  EXPECT_EQ(error->underlyingError(), cause);
  EXPECT_TRUE(error->underlyingError()->is(kURLErrorDomain, kURLErrorTimedOut));
  ASSERT_NE(error->userInfoValue("extra"), nullptr);
  EXPECT_EQ(*error->userInfoValue("extra"), Value(5));
  EXPECT_EQ(error->userInfoValue("absent"), nullptr);

  const std::string text = error->description();
  EXPECT_NE(text.find("Domain=ZVSDKErrorDomain Code=3 \"BLE Response timed out.\""), std::string::npos) << text;
  // The outer error's text also contains that of its cause.
  EXPECT_NE(text.find("Domain=NSURLErrorDomain Code=-1001"), std::string::npos) << text;
}

TEST(ErrorTest, WithoutUserInfoTheDescriptionNamesDomainAndCode) {
  struct Case {
    const char* name;
    Value userInfo;
  };
  // In the last case both keys are present but hold the wrong types, so neither value may be used.
  const std::vector<Case> cases = {
      {"no user info", Value()},
      {"user info that is not a dictionary", Value("text")},
      {"description that is not text", Value::dictionary({{kLocalizedDescriptionKey, 7}, {kUnderlyingErrorKey, "not an error"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built directly rather than through make(), with the same domain and code for each case, so
    // one expected text fits all three.
    Error error(std::string(kBluetoothErrorDomain), kBluetoothErrorConnectionTimeout, c.userInfo);
    EXPECT_EQ(error.localizedDescription(), "The operation couldn't be completed. (CBErrorDomain error 6.)");
    EXPECT_EQ(error.underlyingError(), nullptr);
  }
  // User info that is not a dictionary is dropped and reads as null instead of being kept as text.
  EXPECT_TRUE(Error("d", 1, Value("text")).userInfo().isNull());
}

TEST(ErrorTest, FromErrnoIsPOSIXWithTheSystemText) {
  ErrorPtr plain = Error::fromErrno(ENOENT);
  EXPECT_TRUE(plain->is(kPOSIXErrorDomain, ENOENT));
  EXPECT_EQ(plain->localizedDescription(), "No such file or directory");

  // A context given with the code goes in front of the system text, followed by a colon and a
  // space.
  ErrorPtr withContext = Error::fromErrno(EACCES, "/var/x");
  EXPECT_EQ(withContext->localizedDescription(), "/var/x: Permission denied");
}

}  // namespace
}  // namespace platform
