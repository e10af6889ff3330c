/*
 * Builds requests that carry the access password in their query and sends them through the HTTP
 * client given at creation. processCommand() hands this sender to the command, which can then use
 * requestWithURL() and the send functions. The send functions all end in
 * ZVHTTPCommandTransport::send() and differ in serializer, retries, identifier and progress. The
 * password is guarded by a mutex and read anew for each request that needs it, so a change applies
 * to requests built afterwards.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"

#include <algorithm>
#include <cstdio>

#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCommandTransport.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPRedaction.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLHTTPResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLJSONResponseSerializer.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/URLComponents.h"

namespace {

// How the password is kept in memory: the query characters less those that would end or change
// the item.
const platform::URLCharacterSet& storedPasswordCharacters() {
  static const platform::URLCharacterSet set = platform::URLCharacterSet::queryAllowed().removing("&#@^");
  return set;
}

}  // namespace

std::shared_ptr<ZVLegacyCommandSender> ZVLegacyCommandSender::create(std::shared_ptr<ZVHTTPClient> httpClient,
                                                                     std::string ipAddress, std::optional<int64_t> port,
                                                                     std::optional<int64_t> bossPort) {
  return create(std::move(httpClient), ZVCameraEndpoint(std::move(ipAddress), port, bossPort));
}

std::shared_ptr<ZVLegacyCommandSender> ZVLegacyCommandSender::create(std::shared_ptr<ZVHTTPClient> httpClient,
                                                                     ZVCameraEndpoint endpoint) {
  return std::shared_ptr<ZVLegacyCommandSender>(new ZVLegacyCommandSender(std::move(httpClient), std::move(endpoint)));
}

ZVLegacyCommandSender::ZVLegacyCommandSender(std::shared_ptr<ZVHTTPClient> httpClient, ZVCameraEndpoint endpoint)
    : endpoint_(std::move(endpoint)), httpClient_(std::move(httpClient)) {}

std::string ZVLegacyCommandSender::defaultPassword() {
  // A value in the user defaults wins over the factory value. It is looked up on each call, so a
  // changed setting needs no new sender.
  return platform::UserDefaults::standard()
      .stringForKey(kZVLegacyDefaultPasswordKey)
      .value_or(std::string(kZVLegacyDefaultPasswordFactoryValue));
}

std::string ZVLegacyCommandSender::password() const {
  {
    // The lock covers only the stored copy and is released before the user defaults are read.
    std::lock_guard lock(mutex_);
    if (password_) {
      // The stored form is decoded, so callers get plain text. If it does not decode, the default
      // password is used instead.
      if (auto plain = platform::removePercentEncoding(*password_)) return *plain;
    }
  }
  return defaultPassword();
}

void ZVLegacyCommandSender::setPassword(std::optional<std::string> password) {
  std::optional<std::string> stored;
  // A password of a&b is kept as a%26b. An absent password, or one that cannot be encoded, leaves
  // nothing stored, and password() then returns the default. Encoding happens before the lock is
  // taken, which keeps the locked part to one assignment.
  if (password) stored = platform::percentEncode(*password, storedPasswordCharacters());
  std::lock_guard lock(mutex_);
  password_ = std::move(stored);
}

std::optional<platform::URL> ZVLegacyCommandSender::baseURL() const { return endpoint_.httpURL("/"); }

std::optional<platform::URL> ZVLegacyCommandSender::bossURL() const { return endpoint_.bossURL("/"); }

// Gives no request when the URL is absent or the new query cannot be applied. The result can go
// straight to a send function, which answers an absent request with an error.
std::optional<platform::URLRequest> ZVLegacyCommandSender::requestWithURL(const std::optional<platform::URL>& url) const {
  if (!url) return std::nullopt;
  platform::URLComponents components(*url);
  const auto items = components.queryItems().value_or(std::vector<platform::URLQueryItem>{});
  // A URL that already names a password item is used unchanged, so a command can bring its own
  // password and the item is not doubled.
  const bool hasPassword = std::any_of(items.begin(), items.end(), [](const platform::URLQueryItem& item) {
    return item.name == kZVLegacyPasswordQueryItem;
  });
  std::optional<platform::URL> target = url;
  if (!hasPassword) {
    // The command's query stays exactly as it wrote it, behind the password item.
    platform::URLComponents withPassword;
    // password() returns plain text, and this step escapes it exactly once. Passing the stored,
    // already escaped form would escape its percent signs again.
    withPassword.setQueryItems(std::vector<platform::URLQueryItem>{{std::string(kZVLegacyPasswordQueryItem), password()}});
    std::string query = *withPassword.percentEncodedQuery();
    // With password abc and the query p=1 the result is t=abc&p=1. The already encoded query is
    // joined as text, since parsing and rebuilding it could change the command's own escapes. An
    // empty query adds no trailing ampersand.
    if (const auto& existing = components.percentEncodedQuery(); existing && !existing->empty()) query += "&" + *existing;
    if (!components.setPercentEncodedQuery(query)) return std::nullopt;
    target = components.url();
    if (!target) return std::nullopt;
  }
  // The local cache is bypassed, so a repeated command reaches the camera instead of being
  // answered from an earlier reply.
  platform::URLRequest request(*target, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData,
                               kRequestTimeoutInterval);
  for (const char* header : {"Accept-Encoding", "Accept-Language", "User-Agent"}) request.setValue("", header);
  return request;
}

// Returns the text percent-encoded behind one escaped byte that holds its length, or nothing on
// failure. The result is already encoded and must not be encoded again.
std::optional<std::string> ZVLegacyCommandSender::makeLengthPrefixedStringParameter(std::string_view value,
                                                                                   platform::ErrorPtr* error) {
  // Callers may pass a null error pointer and judge by the empty result alone.
  auto fail = [error](const char* message) -> std::optional<std::string> {
    if (error) *error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, message);
    return std::nullopt;
  };
  // The limit counts bytes, not characters, because the length has to fit one byte; an accented
  // letter in UTF-8 counts as two.
  if (value.size() > kMaximumLengthPrefixedBytes) return fail("Value longer than 255 bytes");
  const auto encoded = platform::percentEncode(value, platform::URLCharacterSet::unreserved());
  if (!encoded) return fail("Value is not UTF-8 text");
  char prefix[8];
  // The length is that of the raw value before encoding. The five bytes of "cam 1" give %05, and
  // the whole result is %05cam%201, although the encoded text is seven characters long. An empty
  // value gives just %00.
  std::snprintf(prefix, sizeof prefix, "%%%02zx", value.size());
  // Cleared on success, so a caller reusing one error variable does not see an older failure.
  if (error) *error = nullptr;
  return std::string(prefix) + *encoded;
}

void ZVLegacyCommandSender::sendLegacyRequest(std::optional<platform::URLRequest> request,
                                              ZVCommandCompletionBlock completionBlock) {
  sendLegacyRequest(std::move(request), 0, 0.0, std::move(completionBlock));
}

// No identifier is passed on, so cancelRequestWithCommandIdentifier() cannot reach these requests;
// cancelling all of the client's requests still does.
void ZVLegacyCommandSender::sendLegacyRequest(std::optional<platform::URLRequest> request, uint64_t retryCount,
                                              double retryInterval, ZVCommandCompletionBlock completionBlock) {
  ZVHTTPCommandTransport::send(httpClient_, std::move(request), ZVURLHTTPResponseSerializer::serializer(), std::nullopt,
                               retryCount, retryInterval, std::move(completionBlock), nullptr);
}

void ZVLegacyCommandSender::sendZVCommandRequest(std::optional<platform::URLRequest> request,
                                                 ZVCommandCompletionBlock completionBlock) {
  sendZVCommandRequest(std::move(request), std::nullopt, std::move(completionBlock), nullptr);
}

void ZVLegacyCommandSender::sendZVCommandRequest(std::optional<platform::URLRequest> request,
                                                 std::optional<std::string> identifier,
                                                 ZVCommandCompletionBlock completionBlock) {
  sendZVCommandRequest(std::move(request), std::move(identifier), std::move(completionBlock), nullptr);
}

// The shorter forms end here. The reply goes through the JSON serializer, and a failed request is
// not resent: the retry count is fixed at zero.
void ZVLegacyCommandSender::sendZVCommandRequest(std::optional<platform::URLRequest> request,
                                                 std::optional<std::string> identifier,
                                                 ZVCommandCompletionBlock completionBlock,
                                                 ZVHTTPClientProgressBlock uploadProgressBlock) {
  ZVHTTPCommandTransport::send(httpClient_, std::move(request), ZVURLJSONResponseSerializer::serializer(),
                               std::move(identifier), 0, 0.0, std::move(completionBlock),
                               std::move(uploadProgressBlock));
}

// Works only for a request sent with this same identifier; without a client there is nothing to
// cancel.
void ZVLegacyCommandSender::cancelRequestWithCommandIdentifier(const std::string& identifier) {
  if (httpClient_) httpClient_->cancelRequest(identifier);
}

bool ZVLegacyCommandSender::canProcessCommandWithIdentifier(std::string_view identifier) const {
  return canProcessCommandWithIdentifierSupportedCommands(identifier,
                                                          ZVCommandSenderConfig::supportedLegacyWiFiCommands());
}

bool ZVLegacyCommandSender::canProcessInternalCommandWithIdentifier(std::string_view identifier) const {
  return canProcessCommandWithIdentifierSupportedCommands(identifier,
                                                          ZVCommandSenderConfig::supportedInternalLegacyWiFiCommands());
}

// The public and the internal check differ only in the table they pass. A listed command is still
// declined while there is no client or the endpoint is not reachable, so the answer can differ
// between senders.
bool ZVLegacyCommandSender::canProcessCommandWithIdentifierSupportedCommands(
    std::string_view identifier, const ZVCommandIdentifierTable& supportedCommands) const {
  return httpClient_ && endpoint_.isReachable() && supportedCommands.contains(identifier);
}

void ZVLegacyCommandSender::processCommand(const std::shared_ptr<ZVCommand>& command,
                                           ZVCommandCompletionBlock completionBlock) {
  // Must come first, since the next line dereferences the command. The block is moved only after
  // this check, so the refusal still has it.
  if (refuseMissingCommand(command, completionBlock)) return;
  // The command gets a shared pointer and can keep the sender alive while it works. This needs a
  // sender owned by a shared pointer, which create() provides; otherwise shared_from_this()
  // throws.
  command->executeWithLegacyCommandSender(shared_from_this(), std::move(completionBlock));
}
