/*
 * Lists the video capture nodes in a folder and tells whether this user may use them. Each call
 * scans the folder afresh through videoNodes() and keeps nothing, so plugged devices and changed
 * permissions show at the next call. Listing asks the driver, while the access methods look just
 * at file permissions.
 */
#include "platform/media/V4L2CaptureDeviceSource.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> videoNodes(const fs::path& folder) {
  std::vector<fs::path> nodes;
  // With the error code, a folder that can't be opened gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().starts_with("video")) nodes.push_back(entry.path());
  }
  // Directory order is unspecified, so sorting keeps results stable. It goes by text: video10
  // comes before video2.
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

std::string permissions(mode_t mode) {
  std::string text = S_ISCHR(mode) ? "c" : "-";
  const char* letters = "rwxrwxrwx";
  // The mask runs from the owner's read bit down to others' execute: a character device with mode
  // 0660 gives crw-rw----.
  for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
  return text;
}

std::string groupName(gid_t gid) {
  if (const group* entry = ::getgrgid(gid)) return entry->gr_name;
  return std::to_string(gid);
}

}  // namespace

std::vector<CaptureDeviceInfo> V4L2CaptureDeviceSource::videoDevices() {
  std::vector<CaptureDeviceInfo> devices;
  for (const auto& node : videoNodes(devices_)) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability caps{};
    const bool queried = ::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
    ::close(fd);
    if (!queried) continue;
    // capabilities covers the whole physical device, device_caps just this node. A camera's
    // metadata node may report capture in the first but not in the second, and must be left out.
    const uint32_t capabilities = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(capabilities & V4L2_CAP_VIDEO_CAPTURE)) continue;
    const char* card = reinterpret_cast<const char*>(caps.card);
    // The card field has a fixed size, so the length is bounded by it.
    std::string name(card, strnlen(card, sizeof caps.card));
    devices.push_back(CaptureDeviceInfo{name, name, node.string(), true});
  }
  return devices;
}

CaptureAuthorizationStatus V4L2CaptureDeviceSource::authorizationStatus() {
  const auto nodes = videoNodes(devices_);
  // With no node there is nothing to be denied; otherwise one node open to reading and writing is
  // enough.
  if (nodes.empty()) return CaptureAuthorizationStatus::Authorized;
  for (const auto& node : nodes) {
    if (::access(node.c_str(), R_OK | W_OK) == 0) return CaptureAuthorizationStatus::Authorized;
  }
  return CaptureAuthorizationStatus::Denied;
}

std::string V4L2CaptureDeviceSource::accessAdvice() {
  std::string advice;
  std::set<std::string> groups;
  for (const auto& node : videoNodes(devices_)) {
    struct stat st {};
    // Nodes the user can already use, or that have vanished since the scan, need no advice.
    if (::access(node.c_str(), R_OK | W_OK) == 0 || ::stat(node.c_str(), &st) != 0) continue;
    const std::string group = groupName(st.st_gid);
    advice += node.string() + " belongs to the group \"" + group + "\" (" + permissions(st.st_mode) + "). ";
    groups.insert(group);
  }
  if (groups.empty()) return advice;
  // The set names each group once: two blocked nodes of one group give two node sentences but one
  // instruction to join.
  for (const auto& group : groups) {
    advice += "Add your user to the group \"" + group + "\" (sudo usermod -aG " + group + " \"$USER\") and log in again. ";
  }
  // Drops the trailing space.
  advice.pop_back();
  return advice;
}

void V4L2CaptureDeviceSource::requestAccess(std::function<void(bool)> completion) {
  // Decided on the calling thread; the completion then runs on a global queue, not inside this
  // call.
  const bool granted = authorizationStatus() == CaptureAuthorizationStatus::Authorized;
  DispatchQueue::global()->async([completion = std::move(completion), granted] { completion(granted); });
}

}  // namespace platform
