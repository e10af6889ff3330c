#pragma once
// The simulated BLE camera's network-management side (feature 0x02 on the network-management
// characteristic pair): the payloads a camera answers with, and a camera that sees a list of
// access points and answers a scan (reply, then the start-scanning notification), the pages of
// its entries (at most `pageSize` per page) and a connect (reply, then the provisioning-state
// notification), recording what it was asked. It also ends a Wireless 2.0 pairing (feature 0x03,
// on the same characteristic pair): like a real camera it refuses a pairing-complete that names no
// device. The BLE camera fixture sends its answers, framed, on the response characteristic.
// Thread-safe: the radio calls it on its own queue.

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/proto/notif_provisioning_state.pb.h"
#include "ZelvoSDK/proto/notif_start_scan.pb.h"
#include "ZelvoSDK/proto/request_connect.pb.h"
#include "ZelvoSDK/proto/request_connect_new.pb.h"
#include "ZelvoSDK/proto/request_get_ap_entries.pb.h"
#include "ZelvoSDK/proto/request_pairing_finish.pb.h"
#include "ZelvoSDK/proto/response_connect.pb.h"
#include "ZelvoSDK/proto/response_connect_new.pb.h"
#include "ZelvoSDK/proto/response_generic.pb.h"
#include "ZelvoSDK/proto/response_get_ap_entries.pb.h"
#include "ZelvoSDK/proto/response_start_scan.pb.h"
#include "platform/foundation/Bytes.h"

namespace netmgmt_test {

using platform::Bytes;

inline constexpr uint8_t kFeature = 0x02;
inline constexpr uint8_t kWirelessFeature = 0x03;

// Feature and message id, then the message.
inline Bytes payload(uint8_t feature, uint8_t id, const google::protobuf::MessageLite& message) {
  std::string bytes;
  message.SerializePartialToString(&bytes);
  Bytes result{feature, id};
  result.insert(result.end(), bytes.begin(), bytes.end());
  return result;
}

inline Bytes scanReply(EnumScanning state) {
  ResponseStartScanning reply;
  reply.set_result(EnumResultGenericResultSuccess);
  reply.set_scanning_state(state);
  return payload(kFeature, 0x82, reply);
}

inline Bytes scanNotification(EnumScanning state, int32_t scanId, int32_t total, int32_t configured) {
  NotifStartScanning notification;
  notification.set_scanning_state(state);
  notification.set_scan_id(scanId);
  notification.set_total_entries(total);
  notification.set_total_configured_ssid(configured);
  return payload(kFeature, 0x0B, notification);
}

// The replies to the two connects share their fields.
template <class Reply>
Bytes connectReplyWithId(uint8_t id, EnumResultGeneric result, EnumProvisioning state) {
  Reply reply;
  reply.set_result(result);
  reply.set_provisioning_state(state);
  reply.set_timeout_seconds(30);
  return payload(kFeature, id, reply);
}

// The reply to a connect to a known network (0x84), and to a new network (0x85).
inline Bytes connectReply(EnumResultGeneric result, EnumProvisioning state) {
  return connectReplyWithId<ResponseConnect>(0x84, result, state);
}
inline Bytes connectNewReply(EnumResultGeneric result, EnumProvisioning state) {
  return connectReplyWithId<ResponseConnectNew>(0x85, result, state);
}

inline Bytes provisioningNotification(EnumProvisioning state) {
  NotifProvisioningState notification;
  notification.set_provisioning_state(state);
  return payload(kFeature, 0x0C, notification);
}

class AccessPointCamera {
 public:
  struct AccessPoint {
    std::string ssid;
    int32_t bars = 3;
    int32_t frequencyMHz = 2412;
    int32_t flags = 0;  // authenticated 1, configured 2, best SSID 4, associated 8
  };
  struct Connect {
    std::string ssid;
    std::optional<std::string> password;  // only for a new network
    int32_t ownerPurpose = 0;
  };

  AccessPointCamera(std::vector<AccessPoint> accessPoints, size_t pageSize)
      : accessPoints_(std::move(accessPoints)), pageSize_(pageSize) {}

  // The state in which the camera's connect ends (notified after a "started" reply).
  void setConnectOutcome(EnumProvisioning state) {
    std::lock_guard lock(mutex_);
    connectOutcome_ = state;
  }

  // The payloads the camera sends for one written network-management payload (unframed).
  std::vector<Bytes> answer(const Bytes& written) {
    if (written.size() < 2) return {};
    const uint8_t* body = written.data() + 2;
    const int size = static_cast<int>(written.size() - 2);
    std::lock_guard lock(mutex_);
    if (written[0] == kWirelessFeature && written[1] == 0x01) {  // pairing complete
      RequestPairingFinish request;
      ResponseGeneric reply;
      if (!request.ParseFromArray(body, size)) {
        reply.set_result(EnumResultGenericResultIllFormed);
      } else {
        pairingFinishes_.push_back({request.result() == EnumPairingFinishStateSuccess, request.phone_name()});
        reply.set_result(request.phone_name().empty() ? EnumResultGenericResultArgumentInvalid
                                                      : EnumResultGenericResultSuccess);
      }
      return {payload(kWirelessFeature, 0x81, reply)};
    }
    if (written[0] != kFeature) return {};
    switch (written[1]) {
      case 0x02: {  // start scanning: every scan gets a new identifier
        ++scanId_;
        return {scanReply(EnumScanningScanningStarted),
                scanNotification(EnumScanningScanningSuccess, scanId_, static_cast<int32_t>(accessPoints_.size()),
                                 configuredCount())};
      }
      case 0x03: {  // the entries from an index
        RequestGetApEntries request;
        if (!request.ParseFromArray(body, size)) return {};
        pageRequests_.emplace_back(request.start_index(), request.max_entries());
        ResponseGetApEntries reply;
        reply.set_result(EnumResultGenericResultSuccess);
        reply.set_scan_id(scanId_);
        const size_t start = static_cast<size_t>(std::max(0, request.start_index()));
        const size_t wanted = std::min(pageSize_, static_cast<size_t>(std::max(0, request.max_entries())));
        for (size_t i = start; i < accessPoints_.size() && i < start + wanted; ++i) {
          auto* entry = reply.add_entries();
          entry->set_ssid(accessPoints_[i].ssid);
          entry->set_signal_strength_bars(accessPoints_[i].bars);
          entry->set_signal_frequency_mhz(accessPoints_[i].frequencyMHz);
          entry->set_scan_entry_flags(accessPoints_[i].flags);
        }
        return {payload(kFeature, 0x83, reply)};
      }
      case 0x04: {  // connect to a known network
        RequestConnect request;
        if (!request.ParseFromArray(body, size)) return {};
        connects_.push_back({request.ssid(), std::nullopt, request.owner_purpose()});
        return {connectReply(EnumResultGenericResultSuccess, EnumProvisioningProvisioningStarted),
                provisioningNotification(connectOutcome_)};
      }
      case 0x05: {  // connect to a new network
        RequestConnectNew request;
        if (!request.ParseFromArray(body, size)) return {};
        connects_.push_back({request.ssid(), request.password(), request.owner_purpose()});
        return {connectNewReply(EnumResultGenericResultSuccess, EnumProvisioningProvisioningStarted),
                provisioningNotification(connectOutcome_)};
      }
      default: return {};
    }
  }

  // (start index, number of entries) of every entries request, in order.
  std::vector<std::pair<int32_t, int32_t>> pageRequests() const {
    std::lock_guard lock(mutex_);
    return pageRequests_;
  }
  std::vector<Connect> connects() const {
    std::lock_guard lock(mutex_);
    return connects_;
  }
  struct PairingFinish {
    bool success = false;
    std::string deviceName;
  };
  // Every pairing-complete the camera could read, refused ones included.
  std::vector<PairingFinish> pairingFinishes() const {
    std::lock_guard lock(mutex_);
    return pairingFinishes_;
  }

 private:
  int32_t configuredCount() const {
    int32_t configured = 0;
    for (const auto& accessPoint : accessPoints_) configured += (accessPoint.flags & 2) ? 1 : 0;
    return configured;
  }

  mutable std::mutex mutex_;
  const std::vector<AccessPoint> accessPoints_;
  const size_t pageSize_;
  EnumProvisioning connectOutcome_ = EnumProvisioningProvisioningSuccessNewAp;
  int32_t scanId_ = 0;
  std::vector<std::pair<int32_t, int32_t>> pageRequests_;
  std::vector<Connect> connects_;
  std::vector<PairingFinish> pairingFinishes_;
};

}  // namespace netmgmt_test
