#pragma once
// What a parsed media list gives: the items in the parser's order and the list fields the camera
// declared it does not supply. An immutable value: any thread.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"

class ZVCameraMediaListParserResult {
 public:
  ZVCameraMediaListParserResult(std::vector<ZVCameraMediaPtr> media, std::set<std::string> unsupportedFields)
      : media_(std::move(media)), unsupportedFields_(std::move(unsupportedFields)) {}

  const std::vector<ZVCameraMediaPtr>& media() const { return media_; }
  const std::set<std::string>& unsupportedFields() const { return unsupportedFields_; }

 private:
  std::vector<ZVCameraMediaPtr> media_;
  std::set<std::string> unsupportedFields_;
};
