/*
 * Builds immutable errors and renders them as text. Lookups in the user-info dictionary feed both
 * the short description and the underlying error, and the full description combines domain, code,
 * short description and dictionary. Nested errors are rendered by the same method, so a chain of
 * causes appears in one string.
 */
#include "platform/foundation/Error.h"

#include <cstring>

namespace platform {

// User info that is not a dictionary is dropped for a null value, so the other methods deal with
// just those two cases.
Error::Error(std::string domain, int64_t code, Value userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(userInfo.isDictionary() ? std::move(userInfo) : Value()) {}

ErrorPtr Error::make(std::string domain, int64_t code, Value userInfo) {
  return std::make_shared<const Error>(std::move(domain), code, std::move(userInfo));
}

// With errnum 2 and the context "/a" the description reads "/a: No such file or directory";
// without a context it is the system's text alone.
ErrorPtr Error::fromErrno(int errnum, std::string_view context) {
  char buffer[256];
  // The GNU strerror_r: returns the text, which may or may not be in `buffer`.
  const char* text = strerror_r(errnum, buffer, sizeof buffer);
  std::string description = context.empty() ? std::string(text) : std::string(context) + ": " + text;
  return make(std::string(kPOSIXErrorDomain), errnum,
              Value::dictionary({{Value(kLocalizedDescriptionKey), Value(std::move(description))}}));
}

const Value* Error::userInfoValue(std::string_view key) const { return userInfo_.find(key); }

std::string Error::localizedDescription() const {
  // An entry of another type than string counts as missing, and the generic sentence is used.
  if (const Value* text = userInfoValue(kLocalizedDescriptionKey); text && text->isString()) return text->string();
  return "The operation couldn't be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

// Null covers both a missing entry and one that holds something other than an Error.
ErrorPtr Error::underlyingError() const {
  const Value* underlying = userInfoValue(kUnderlyingErrorKey);
  return underlying ? underlying->objectAs<Error>() : nullptr;
}

std::string describeError(const ErrorPtr& error) { return error ? error->description() : std::string("(null)"); }

// An error without user info ends after the quoted description; an empty dictionary adds no braces
// either. The localized description shows up twice when the dictionary supplies it, once in quotes
// and once among the entries.
std::string Error::description() const {
  std::string text = "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + localizedDescription() + "\"";
  if (const Dictionary* info = userInfo_.dictionaryPtr(); info && !info->empty()) {
    text += " UserInfo={";
    bool first = true;
    for (const auto& [key, value] : *info) {
      if (!first) text += ", ";
      first = false;
      text += key.description() + "=";
      // An underlying error shows as its own description rather than as an opaque pointer.
      if (ErrorPtr nested = value.objectAs<Error>()) {
        text += nested->description();
      } else {
        text += value.description();
      }
    }
    text += "}";
  }
  return text;
}

}  // namespace platform
