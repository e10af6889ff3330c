#pragma once
// One entry of a settings display group: a setting (ZVCameraSettingDisplay) or a command
// (ZVCameraCommandDisplay), with the widget type the client should show and its precedence, which
// the client sorts by. Whether it is visible follows the descriptor's validity rules. The group
// is held weakly: the group owns its items.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ZVCameraSettingsDisplayGroup;

class ZVCameraSettingsDisplayItem {
 public:
  virtual ~ZVCameraSettingsDisplayItem() = default;

  std::shared_ptr<ZVCameraSettingsDisplayGroup> group() const { return group_.lock(); }
  void setGroup(const std::shared_ptr<ZVCameraSettingsDisplayGroup>& group) { group_ = group; }
  const std::string& type() const { return type_; }
  void setType(std::string type) { type_ = std::move(type); }
  uint64_t precedence() const { return precedence_; }
  void setPrecedence(uint64_t precedence) { precedence_ = precedence; }

  virtual std::string key() const = 0;
  virtual std::string displayName() const = 0;
  virtual bool isCurrentlyVisible() const = 0;
  size_t hash() const { return std::hash<std::string>{}(key()); }
  virtual std::string description() const = 0;

 protected:
  ZVCameraSettingsDisplayItem(const std::shared_ptr<ZVCameraSettingsDisplayGroup>& group, std::string type,
                              uint64_t precedence)
      : group_(group), type_(std::move(type)), precedence_(precedence) {}

 private:
  std::weak_ptr<ZVCameraSettingsDisplayGroup> group_;
  std::string type_;
  uint64_t precedence_;
};
