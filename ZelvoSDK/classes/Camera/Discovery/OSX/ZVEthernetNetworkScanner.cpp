/*
 * Finds cameras attached through a network interface by deriving a likely camera address from each
 * local IPv4 address and asking that address for its camera info. A sync compares the current
 * interfaces with the stored ones, sends requests for new ones and drops those that went away. An
 * answer becomes a scan result only if its request is still current and carries a usable serial
 * number. The maps of results, interfaces and outstanding requests are shared by these steps
 * without a lock, and scanning work belongs on the main queue. Network changes trigger another
 * sync until stop().
 */
#include "ZelvoSDK/classes/Camera/Discovery/OSX/ZVEthernetNetworkScanner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <regex>
#include <unordered_set>

#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVCameraInfoCommand.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfo.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraModelTable.h"
#include "ZelvoSDK/classes/Models/Values/ZVScanResultIdentifier.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueCheck.h"
#include "platform/foundation/PrintableText.h"
#include "platform/net/NetworkEnvironment.h"

namespace {

const int32_t& logComponent() { return ZVLOG_ZelvoSDK_Camera_Scanner; }

// Fills only the first %@; a format without one comes back unchanged.
std::string formatted(std::string_view format, std::string_view argument) {
  std::string text(format);
  const auto at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

const std::regex& addressPattern() {
  static const std::regex pattern(formatted(ZVEthernetNetworkScanner::kAddressPatternTemplate,
                                            ZVEthernetNetworkScanner::kAddressFirstOctet));
  return pattern;
}

// The reply as a log line: below Trace the camera's serial number and MAC address stay out.
std::string loggableReply(const ZVCommandResponsePtr& response) {
  if (!response) return "(null)";
  if (ZVSDKLog::levelForComponent(static_cast<uint64_t>(logComponent())) >= ZVSDKLogLevelTrace) {
    return platform::PrintableText::of(response->description());
  }
  // Masking is done on a local value, from which a separate response is built for the log. Only
  // keys that are present are replaced, so the log still shows when a camera sent no serial
  // number.
  platform::Value data = response->data();
  if (auto* top = data.dictionaryPtr()) {
    if (auto* info = top->find("info"); info && info->dictionaryPtr()) {
      for (auto key : {kZVCameraInfoSerialNumberKey, kZVCameraInfoMacAddressKey}) {
        if (auto* value = info->dictionaryPtr()->find(key)) *value = platform::Value("<private>");
      }
    }
  }
  return platform::PrintableText::of(ZVCommandResponse(data, response->error()).description());
}

}  // namespace

ZVEthernetNetworkScanner::ZVEthernetNetworkScanner(Configuration configuration)
    : configuration_(std::move(configuration)) {
  // Sources given by the caller win; the defaults fill only the gaps. Later code still checks both
  // pointers for null.
  if (!configuration_.interfaces) configuration_.interfaces = platform::NetworkEnvironment::interfaceSource();
  if (!configuration_.changes) configuration_.changes = platform::NetworkEnvironment::changeSource();
}

std::shared_ptr<ZVEthernetNetworkScanner> ZVEthernetNetworkScanner::create() { return create(Configuration{}); }

// The scanner must be owned by a shared_ptr, because requests and delegate calls use
// shared_from_this().
std::shared_ptr<ZVEthernetNetworkScanner> ZVEthernetNetworkScanner::create(Configuration configuration) {
  return std::shared_ptr<ZVEthernetNetworkScanner>(new ZVEthernetNetworkScanner(std::move(configuration)));
}

// Covers an owner that lets go without stopping. Because stop() checks for the main queue, the
// last reference should be released there. After an earlier stop() the token is 0, so no observer
// is removed twice.
ZVEthernetNetworkScanner::~ZVEthernetNetworkScanner() { stop(); }

// Returns nullopt when the address list could not be had, and an empty list when it was read but
// nothing qualified. Wi-Fi interfaces are skipped before the rule is asked, so a custom rule
// cannot bring them back.
std::optional<std::vector<ZVEthernetInterface>> ZVEthernetNetworkScanner::cameraEthernetInterfaces(
    const std::optional<std::vector<platform::InterfaceAddress>>& addresses,
    const std::vector<std::string>& wifiInterfaceNames, const CameraAddressRule& rule) {
  if (!addresses) return std::nullopt;
  std::vector<ZVEthernetInterface> candidates;
  for (const auto& entry : *addresses) {
    if (entry.family != AF_INET || entry.address.empty()) continue;
    if (std::find(wifiInterfaceNames.begin(), wifiInterfaceNames.end(), entry.interfaceName) != wifiInterfaceNames.end()) {
      continue;
    }
    auto remote = rule ? rule(entry) : usbEthernetCameraAddress(entry);
    if (!remote || remote->empty()) continue;
    ZVEthernetInterface interface(entry.interfaceName, entry.address, std::move(*remote));
    ZVLOG(logComponent(), ZVSDKLogLevelDebug, "Found network interface - %s", interface.description().c_str());
    candidates.push_back(std::move(interface));
  }
  return candidates;
}

// The camera's address is derived, not discovered: a local address a.b.c.d that fits the pattern
// gives a.b.c. followed by kCameraHostNumber. match_continuous makes the match begin at the first
// character, so a fitting piece further along does not count.
std::optional<std::string> ZVEthernetNetworkScanner::usbEthernetCameraAddress(const platform::InterfaceAddress& address) {
  if (address.family != AF_INET) return std::nullopt;
  if (!std::regex_search(address.address, addressPattern(), std::regex_constants::match_continuous)) return std::nullopt;
  const auto lastDot = address.address.rfind('.');
  return address.address.substr(0, lastDot + 1) + std::string(kCameraHostNumber);
}

ZVEthernetNetworkScanner::CameraAddressRule ZVEthernetNetworkScanner::loopbackCameraRule(std::string cameraAddress) {
  in_addr parsed{};
  // inet_pton returns 1 only for valid dotted IPv4 text. The bytes are turned to host order before
  // the shift, so 0x7F000001 >> 24 gives 127. This must be worked out before the string is moved
  // into the lambda; for any other address the rule rejects every interface.
  const bool loopback = ::inet_pton(AF_INET, cameraAddress.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
  return [loopback, cameraAddress = std::move(cameraAddress)](const platform::InterfaceAddress& address) {
    if (!loopback || address.family != AF_INET || address.address != cameraAddress) return std::optional<std::string>();
    return std::optional<std::string>(cameraAddress);
  };
}

std::optional<std::vector<ZVEthernetInterface>> ZVEthernetNetworkScanner::cameraEthernetInterfaces() const {
  if (!configuration_.interfaces) return std::nullopt;
  return cameraEthernetInterfaces(configuration_.interfaces->interfaceAddresses(), wifiInterfaceNames(),
                                  configuration_.cameraAddressRule);
}

std::vector<std::string> ZVEthernetNetworkScanner::wifiInterfaceNames() const {
  std::vector<std::string> names = configuration_.interfaces ? configuration_.interfaces->wirelessInterfaceNames()
                                                             : std::vector<std::string>{};
  // An empty name would otherwise match, and exclude, an address entry that has no interface name.
  names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
  return names;
}

void ZVEthernetNetworkScanner::start() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  if (scanning_) {
    ZVLOG(logComponent(), ZVSDKLogLevelDebug, "scanner %p already running", static_cast<const void*>(this));
    return;
  }
  scanning_ = true;
  // Results of an earlier run are kept through stop() and cleared here without removal calls to
  // the delegate. lastRequest_ is not reset, so a late answer from the earlier run cannot match a
  // new request.
  scanResults_.clear();
  interfaces_.clear();
  commandSenders_.clear();
  syncScanResults();
  startNetworkMonitor();
}

// Outstanding requests are not cancelled; their answers are discarded because scanning_ is false.
void ZVEthernetNetworkScanner::stop() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  scanning_ = false;
  stopNetworkMonitor();
}

void ZVEthernetNetworkScanner::syncScanResults() {
  // An unreadable interface list counts as empty, so the stored results are then removed and
  // reported as gone.
  const auto candidates = cameraEthernetInterfaces().value_or(std::vector<ZVEthernetInterface>{});
  addScanResultsAndNotify(candidates);
  removeScanResultsAndNotify(candidates);
}

void ZVEthernetNetworkScanner::addScanResultsAndNotify(const std::vector<ZVEthernetInterface>& candidates) {
  // Collecting into a set also merges equal candidates, so each interface gets one request per
  // pass.
  std::unordered_set<ZVEthernetInterface> known;
  for (const auto& [name, interface] : interfaces_) known.insert(interface);
  std::unordered_set<ZVEthernetInterface> fresh;
  for (const auto& candidate : candidates) {
    // An interface whose camera is being asked already waits for that answer.
    if (!known.contains(candidate) && !commandSenders_.contains(candidate)) fresh.insert(candidate);
  }
  for (const auto& interface : fresh) {
    std::shared_ptr<ZVHTTPClient> client = configuration_.sessionConfiguration
                                               ? ZVHTTPCameraClient::create(*configuration_.sessionConfiguration)
                                               : ZVHTTPCameraClient::create();
    auto sender = ZVControlCommandSender::commandSenderForEthernetWithHTTPClient(
        client, interface.remoteAddress(), configuration_.cameraPort, std::string());
    const uint64_t request = ++lastRequest_;
    // Stored before the command is sent, so that a completion running inside processCommand
    // already finds its entry.
    commandSenders_.insert_or_assign(interface, Probe{sender, request});
    // The completion holds the scanner until it runs.
    sender->processCommand(std::make_shared<ZVCameraInfoCommand>(),
                           [self = shared_from_this(), interface, request](ZVCommandResponsePtr response) {
                             self->cameraInfoDidArrive(interface, request, response);
                           });
  }
}

void ZVEthernetNetworkScanner::cameraInfoDidArrive(const ZVEthernetInterface& interface, uint64_t request,
                                                   const ZVCommandResponsePtr& response) {
  ZVLOG(logComponent(), ZVSDKLogLevelDebug, "Camera Info response %s", loggableReply(response).c_str());
  // Only the request still current for the interface counts: one from before the last start, or
  // for an interface that went away meanwhile, reports nothing.
  const auto probe = commandSenders_.find(interface);
  // For example, if request 4 went out before a restart and request 5 after it, answer 4 finds 5
  // stored for the interface and is ignored, leaving request 5 in place.
  if (probe == commandSenders_.end() || probe->second.request != request) return;
  // The sender is let go on a later turn of the main queue, not from inside its own completion.
  platform::DispatchQueue::main()->async([finished = std::move(probe->second.sender)] {});
  // The entry goes before the reply is judged. A failed request therefore leaves the interface
  // neither known nor pending, and the next sync asks again.
  commandSenders_.erase(probe);
  if (!scanning_ || !response || response->error() || !response->data().isDictionary()) return;
  const auto info = ZVCameraInfo::infoWithProperties(response->data().find("info"));
  const auto identifier = ZVScanResultIdentifier(info->model(), info->serialNumber().value_or(std::string()));
  if (!identifier) {
    // No four serial characters to build the camera's key from: not a camera this scanner can name.
    ZVLOG(logComponent(), ZVSDKLogLevelError, "Camera Info response without a usable serial number from %s",
          interface.description().c_str());
    return;
  }
  auto result = std::make_shared<ZVEthernetScanResult>(*identifier);
  result->setVersion(info->version());
  result->setModel(info->model());
  // A model missing from the table still gives a result, only without a product name set here.
  if (auto name = ZVCameraModelTable::productNameForModel(info->model())) result->setDisplayName(std::string(*name));
  const std::string mac = info->macAddress().value_or(std::string());
  result->setConnectable(configuration_.sessionConfiguration
                             ? std::make_shared<ZVEthernetConnectable>(interface.localAddress(), interface.remoteAddress(),
                                                                       configuration_.cameraPort, mac,
                                                                       *configuration_.sessionConfiguration)
                             : std::make_shared<ZVEthernetConnectable>(interface.localAddress(), interface.remoteAddress(),
                                                                       configuration_.cameraPort, mac));
  // Both maps are keyed by interface name and must change together, since removal walks
  // interfaces_ to find the results to drop. The delegate is called after both are updated, so it
  // sees a settled state if it calls back.
  scanResults_.insert_or_assign(interface.name(), result);
  interfaces_.insert_or_assign(interface.name(), interface);
  if (auto delegate = delegate_.lock()) delegate->scannerDidAddScanResult(shared_from_this(), result);
}

void ZVEthernetNetworkScanner::removeScanResultsAndNotify(const std::vector<ZVEthernetInterface>& candidates) {
  const std::unordered_set<ZVEthernetInterface> present(candidates.begin(), candidates.end());
  std::vector<std::shared_ptr<ZVEthernetScanResult>> removed;
  std::vector<std::string> names;
  for (const auto& [name, interface] : interfaces_) {
    // Names are gathered first because erasing from interfaces_ inside this loop would invalidate
    // its iterator.
    if (!present.contains(interface)) names.push_back(name);
  }
  for (const auto& name : names) {
    if (auto it = scanResults_.find(name); it != scanResults_.end()) removed.push_back(it->second);
    scanResults_.erase(name);
    interfaces_.erase(name);
  }
  // A request for an interface that went away is dropped with its sender; the senders die once
  // the table is settled.
  std::vector<std::shared_ptr<ZVCommandSender>> dropped;
  for (auto it = commandSenders_.begin(); it != commandSenders_.end();) {
    if (present.contains(it->first)) {
      ++it;
      continue;
    }
    // Moving the sender out delays its release until this function returns, when no iteration over
    // the map is under way.
    dropped.push_back(std::move(it->second.sender));
    it = commandSenders_.erase(it);
  }
  // The tables are already updated here, so a missing delegate loses only the notices. The loop
  // below runs over a local list, which a delegate calling start() or stop() cannot disturb.
  auto delegate = delegate_.lock();
  if (!delegate) return;
  for (const auto& result : removed) delegate->scannerDidRemoveScanResult(shared_from_this(), result);
}

void ZVEthernetNetworkScanner::startNetworkMonitor() {
  ZVLOG(logComponent(), ZVSDKLogLevelDebug, "Starting ethernet interface monitor");
  // A nonzero token means an observer is registered; a second one would make every change sync
  // twice.
  if (changeToken_ || !configuration_.changes) return;
  std::weak_ptr<ZVEthernetNetworkScanner> weak = weak_from_this();
  // News arrives on the change source's thread; the scanner works on the main queue.
  changeToken_ = configuration_.changes->addObserver([weak](const platform::NetworkChange&) {
    platform::DispatchQueue::main()->async([weak] {
      if (auto self = weak.lock()) self->IPConfigurationChanged();
    });
  });
}

void ZVEthernetNetworkScanner::stopNetworkMonitor() {
  ZVLOG(logComponent(), ZVSDKLogLevelDebug, "Stopping ethernet interface monitor");
  if (changeToken_ && configuration_.changes) configuration_.changes->removeObserver(changeToken_);
  // Clearing the token lets a later start() register again.
  changeToken_ = 0;
}

void ZVEthernetNetworkScanner::IPConfigurationChanged() {
  // A block queued on the main queue before stop() can still run after the observer is removed,
  // and this check ends it.
  if (!scanning_) return;
  ZVLOG(logComponent(), ZVSDKLogLevelDebug, "Ethernet interface state change");
  syncScanResults();
}
