/*
 * Finds the fixed text of a title by a linear search of a small table, and merges two titles field
 * by field.
 */
#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPresetTitle.h"

#include <string_view>
#include <utility>

namespace {

// The identifiers have gaps (13, 16, 34 to 50), so a table position isn't an identifier and the
// lookup compares the stored numbers.
constexpr std::pair<int64_t, std::string_view> kTitleTexts[] = {
    {-1, "Unknown"}, {0, "Activity"},   {1, "Standard"},  {2, "Cinematic"},       {3, "Photo"},        {4, "Trillowen"},
    {5, "Burst"},    {6, "Night"},      {7, "Zipflow"},   {8, "Time Lapse"},      {9, "Night Lapse"},  {10, "Video"},
    {11, "SloMo"},   {12, "360 Video"}, {14, "Panorama"}, {15, "360 Photo"},      {17, "360 Zipflow"}, {18, "Custom"},
    {19, "Air"},     {20, "Bike"},      {21, "Epic"},     {22, "Indoor"},         {23, "Motor"},       {24, "Mounted"},
    {25, "Outdoor"}, {26, "POV"},       {27, "Selfie"},   {28, "Skate"},          {29, "Snow"},        {30, "Trail"},
    {31, "Travel"},  {32, "Water"},     {33, "Looping"},  {51, "360 Time Lapse"},
};

std::string_view baseText(int64_t identifier) {
  for (const auto& [known, text] : kTitleTexts) {
    if (known == identifier) return text;
  }
  return {};
}

}  // namespace

std::string ZVCameraPresetTitle::text() const {
  std::string text(baseText(identifier_));
  // Only an absent number is left out: identifier 18 with number 2 gives "Custom 2", and a number
  // 0 would still be shown.
  if (number_) text += " " + std::to_string(*number_);
  return text;
}

ZVCameraPresetTitle ZVCameraPresetTitle::mergeTitle(const ZVCameraPresetTitle& newer) const {
  // Each field is chosen by itself: {18, 2} merged with a newer {-1, 3} gives {18, 3}.
  return {newer.identifier_ != kUnknownIdentifier ? newer.identifier_ : identifier_,
          newer.number_ ? newer.number_ : number_};
}
