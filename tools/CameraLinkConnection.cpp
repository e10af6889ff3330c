/*
 * Finds a camera on the wired network and connects to it, reporting the outcome once through a
 * completion. A scan result from the scanner starts the connector, and the connector's success or
 * failure ends in finish(), which stops the scan. While an attempt runs the object holds a shared
 * reference to itself, which finish() and cancel() give up.
 */
#include "tools/CameraLinkConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectionRequest.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVScanResult.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueCheck.h"

namespace {

bool isLoopback(const std::string& address) {
  in_addr parsed{};
  return ::inet_pton(AF_INET, address.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

}  // namespace

std::shared_ptr<CameraLinkConnection> CameraLinkConnection::create(Options options) {
  return std::shared_ptr<CameraLinkConnection>(new CameraLinkConnection(std::move(options)));
}

CameraLinkConnection::CameraLinkConnection(Options options) : options_(std::move(options)) {
  ZVEthernetNetworkScanner::Configuration configuration;
  configuration.interfaces = options_.interfaces;
  configuration.changes = options_.changes;
  configuration.cameraPort = options_.cameraPort;
  configuration.sessionConfiguration = options_.sessionConfiguration;
  if (isLoopback(options_.cameraAddress)) {
    configuration.cameraAddressRule = ZVEthernetNetworkScanner::loopbackCameraRule(options_.cameraAddress);
  }
  scanner_ = ZVEthernetNetworkScanner::create(std::move(configuration));
  connector_ = ZVCameraConnector::create();
}

void CameraLinkConnection::start(Completion completion) {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  if (running_) return;
  // The delegates below are registered weakly, so this reference keeps the object alive if the
  // caller drops its own.
  running_ = shared_from_this();
  completion_ = std::move(completion);
  connecting_ = false;
  scanner_->setDelegate(weak_from_this());
  connector_->setDelegate(weak_from_this());
  scanner_->start();
}

void CameraLinkConnection::cancel() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  scanner_->stop();
  if (connecting_) connector_->cancel();
  connecting_ = false;
  // The completion is dropped uncalled, so a cancelled attempt reports nothing.
  completion_ = nullptr;
  running_.reset();
}

void CameraLinkConnection::scannerDidAddScanResult(const std::shared_ptr<ZVNetworkScanner>&,
                                                   const std::shared_ptr<ZVScanResult>& result) {
  // The first result wins; later ones are ignored while its connection is pending.
  if (!running_ || connecting_ || !result) return;
  connecting_ = true;
  connector_->connect(ZVConnectionRequest::create(result->identifier(), ZVConnectionRequest::Connectables{result->connectable()}));
}

void CameraLinkConnection::connectorDidConnectToCamera(const std::shared_ptr<ZVCameraConnector>&,
                                                       const std::shared_ptr<ZVCamera>& camera) {
  finish(camera, nullptr);
}

void CameraLinkConnection::connectorDidFailToConnectWithError(const std::shared_ptr<ZVCameraConnector>&,
                                                              const platform::ErrorPtr& error) {
  finish(nullptr, error);
}

void CameraLinkConnection::finish(std::shared_ptr<ZVCamera> camera, platform::ErrorPtr error) {
  // A connector callback arriving after cancel() or an earlier finish ends here.
  if (!running_) return;
  scanner_->stop();
  connecting_ = false;
  // State is cleared before the call, so the completion may call start() again.
  auto completion = std::move(completion_);
  completion_ = nullptr;
  // Let go of ourselves last: the completion may drop the caller's hold.
  auto self = std::move(running_);
  if (completion) completion(std::move(camera), std::move(error));
}
