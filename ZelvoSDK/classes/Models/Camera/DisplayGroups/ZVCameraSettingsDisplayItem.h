#pragma once
// One entry of a settings display group: a setting (ZVCameraSettingDisplay) or a command
// (ZVCameraCommandDisplay), with the widget type the client should show and its precedence, which
// the client sorts by. Whether it is visible follows the descriptor's validity rules.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ZVCameraSettingsDisplayGroup;

class ZVCameraSettingsDisplayItem {
 public:
  virtual ~ZVCameraSettingsDisplayItem() = default;

  virtual std::shared_ptr<ZVCameraSettingsDisplayGroup> group() const = 0;
  virtual void setGroup(const std::shared_ptr<ZVCameraSettingsDisplayGroup>& group) = 0;
  virtual std::string key() const = 0;
  virtual std::string displayName() const = 0;
  virtual const std::string& type() const = 0;
  virtual uint64_t precedence() const = 0;
  virtual bool isCurrentlyVisible() const = 0;
  virtual size_t hash() const { return std::hash<std::string>{}(key()); }
  virtual std::string description() const = 0;
};
