/*
 * Answers two lookups from one constant list: a model number finds its display name by a linear
 * scan, and a model code finds its number through a sorted map filled from the same list. A new
 * camera therefore needs only a row here and a constant for its code. The names returned and the
 * map's keys are views of string literals, so they stay valid for the whole run.
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraModelTable.h"

#include <array>
#include <functional>
#include <map>

namespace {

struct Model {
  uint64_t model;
  std::string_view productName;
  std::array<std::string_view, 2> modelStrings;  // an empty second code when there is one only
};

// Models 14 and 34 share a display name; model 2 has two codes.
constexpr Model kModels[] = {
    {1, "HD VEXA2", {kZVCameraModelString_VEXA_2_WIFI}},
    {2, "VEXA3 Pellit Edition", {kZVCameraModelString_VEXA_3_PELLANDO, kZVCameraModelString_VEXA_3_PELLANDO_2}},
    {3, "VEXA3 Ambrin Edition", {kZVCameraModelString_VEXA_3_TORVEN}},
    {4, "VEXA3 Korvel Edition", {kZVCameraModelString_VEXA_3_GRENTAL}},
    {10, "VEXA3+ Ambrin Edition", {kZVCameraModelString_VEXA_3_PLUS_OSTRAVEN}},
    {11, "VEXA3+ Korvel Edition", {kZVCameraModelString_VEXA_3_PLUS_DELMIRE}},
    {12, "VEXA4 Ambrin", {kZVCameraModelString_VEXA_4_FOLWICK}},
    {13, "VEXA4 Korvel", {kZVCameraModelString_VEXA_4_ZANDOR}},
    {14, "VEXA", {kZVCameraModelString_VEXA_3_ESKARO}},
    {15, "VEXA+ LCD", {kZVCameraModelString_VEXA_3_QUENDAL}},
    {16, "VEXA Cubrae", {kZVCameraModelString_VEXA_4_TRESKAL}},
    {17, "VEXA+", {kZVCameraModelString_VEXA_3_VARNOSK}},
    {19, "VEXA5 Korvel", {kZVCameraModelString_VEXA_5_HOLVINE}},
    {21, "VEXA5 Cubrae", {kZVCameraModelString_VEXA_5_ULBRENT}},
    {22, "Twinara", {kZVCameraModelString_TWINARA}},
    {24, "VEXA6 Korvel", {kZVCameraModelString_VEXA_6_SAVELLO}},
    {29, "VEXA6 Pellit", {kZVCameraModelString_VEXA_6_NYMBRIO}},
    {30, "VEXA7 Korvel", {kZVCameraModelString_MOSKEL}},
    {32, "VEXA7 Pellit", {kZVCameraModelString_RANDLEX}},
    {33, "VEXA7 Ambrin", {kZVCameraModelString_KESTOVA}},
    {34, "VEXA", {kZVCameraModelString_FENDRAL}},
    {50, "VEXA8 Korvel", {kZVCameraModelString_QUARLE}},
    {51, "Orbex", {kZVCameraModelString_OMBREL}},
};

}  // namespace

std::optional<std::string_view> ZVCameraModelTable::productNameForModel(uint64_t model) {
  for (const auto& entry : kModels) {
    if (entry.model == model) return entry.productName;
  }
  return std::nullopt;
}

uint64_t ZVCameraModelTable::modelForModelString(std::string_view modelString) {
  // Initialized by the first call, with concurrent callers waiting for it; afterwards the map is
  // only read, so no lock is needed.
  static const auto models = [] {
    std::map<std::string_view, uint64_t, std::less<>> byCode;
    for (const auto& entry : kModels) {
      for (const auto code : entry.modelStrings) {
        // A row with one code leaves its second slot empty. Without this test the empty text would
        // be stored for model 1, the first such row. emplace keeps an existing entry, so a code
        // repeated in a later row would not replace the earlier one.
        if (!code.empty()) byCode.emplace(code, entry.model);
      }
    }
    return byCode;
  }();
  const auto found = models.find(modelString);
  // No row has the number 0, so 0 can only mean "not found": "KN3.29" gives 2, "KM1.11" gives 0.
  return found != models.end() ? found->second : 0;
}
