#pragma once
// A camera connected for a test the way a user's camera is: the SDK's Ethernet scanner finds the
// simulated camera on the loopback link (a test network whose only interface is loopback, so the
// host's own links play no part) and the connector connects it. Runs the main queue until the
// outcome; the camera, or null with the failure recorded.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/dispatch/DispatchQueue.h"
#include "support/FakeNetworkEnvironment.h"
#include "tools/CameraHTTPSimulator.h"
#include "tools/CameraLinkConnection.h"

namespace cameratest {

inline std::shared_ptr<ZVCamera> connectedCamera(
    const test_support::CameraHTTPSimulator& simulator,
    std::optional<platform::URLSessionConfiguration> sessionConfiguration = std::nullopt) {
  auto network = std::make_shared<test_support::FakeNetworkEnvironment>();
  network->interfaces->setAddresses(std::vector<platform::InterfaceAddress>{test_support::ipv4("lo", simulator.address())});
  CameraLinkConnection::Options options;
  options.cameraAddress = simulator.address();
  options.cameraPort = simulator.port();
  options.interfaces = network->interfaces;
  options.changes = network->changes;
  options.sessionConfiguration = std::move(sessionConfiguration);
  auto link = CameraLinkConnection::create(std::move(options));
  bool finished = false;
  std::shared_ptr<ZVCamera> camera;
  platform::ErrorPtr error;
  link->start([&](std::shared_ptr<ZVCamera> connected, platform::ErrorPtr failure) {
    finished = true;
    camera = std::move(connected);
    error = std::move(failure);
  });
  // A wide net only a hung run reaches.
  platform::DispatchQueue::runMainUntil([&] { return finished; }, std::chrono::seconds(60));
  if (!finished) link->cancel();
  EXPECT_TRUE(camera) << (error ? error->localizedDescription() +
                                      (error->underlyingError() ? ": " + error->underlyingError()->localizedDescription() : "")
                                : finished ? "no camera" : "no outcome");
  return camera;
}

}  // namespace cameratest
