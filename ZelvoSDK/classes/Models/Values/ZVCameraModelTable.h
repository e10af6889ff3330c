#pragma once
// The camera models: model numbers (the camera info's "model_number"), the model codes at the
// head of a firmware version (three letters or digits, a point, two digits) and the products'
// display names. Codes match by exact, case-sensitive text.
// Fixed tables, built once; any thread may call.

#include <cstdint>
#include <optional>
#include <string_view>

// Model codes. "KM1.11" and "KM2.14" belong to cameras without a model number.
inline constexpr std::string_view kZVCameraModelString_VEXA_1 = "KM1.11";
inline constexpr std::string_view kZVCameraModelString_VEXA_2 = "KM2.14";
inline constexpr std::string_view kZVCameraModelString_VEXA_2_WIFI = "KM2.17";
inline constexpr std::string_view kZVCameraModelString_VEXA_3_PELLANDO = "KN3.21";
inline constexpr std::string_view kZVCameraModelString_VEXA_3_TORVEN = "KN3.22";
inline constexpr std::string_view kZVCameraModelString_VEXA_3_GRENTAL = "KN3.23";
inline constexpr std::string_view kZVCameraModelString_VEXA_3_PELLANDO_2 = "KN3.29";
inline constexpr std::string_view kZVCameraModelString_VEXA_3_PLUS_OSTRAVEN = "KN3.30";
inline constexpr std::string_view kZVCameraModelString_VEXA_3_PLUS_DELMIRE = "KN3.31";
inline constexpr std::string_view kZVCameraModelString_VEXA_3_ESKARO = "KN3.40";
inline constexpr std::string_view kZVCameraModelString_VEXA_3_QUENDAL = "KN3.41";
inline constexpr std::string_view kZVCameraModelString_VEXA_3_VARNOSK = "KN3.42";
inline constexpr std::string_view kZVCameraModelString_VEXA_4_FOLWICK = "KR4.11";
inline constexpr std::string_view kZVCameraModelString_VEXA_4_ZANDOR = "KR4.12";
inline constexpr std::string_view kZVCameraModelString_VEXA_4_TRESKAL = "KT1.11";
inline constexpr std::string_view kZVCameraModelString_VEXA_5_HOLVINE = "KS5.12";
inline constexpr std::string_view kZVCameraModelString_VEXA_5_ULBRENT = "KS5.13";
inline constexpr std::string_view kZVCameraModelString_TWINARA = "KF1.14";
inline constexpr std::string_view kZVCameraModelString_VEXA_6_SAVELLO = "KV6.11";
inline constexpr std::string_view kZVCameraModelString_VEXA_6_NYMBRIO = "KV6.12";
inline constexpr std::string_view kZVCameraModelString_MOSKEL = "KW7.11";
inline constexpr std::string_view kZVCameraModelString_FENDRAL = "K81.11";
inline constexpr std::string_view kZVCameraModelString_RANDLEX = "K81.12";
inline constexpr std::string_view kZVCameraModelString_KESTOVA = "K81.13";
inline constexpr std::string_view kZVCameraModelString_QUARLE = "JX5.04";
inline constexpr std::string_view kZVCameraModelString_OMBREL = "J62.07";

class ZVCameraModelTable {
 public:
  // The product's display name; none for a model number without an entry, 0 included.
  static std::optional<std::string_view> productNameForModel(uint64_t model);
  // The model number of a model code; 0 for a code without an entry.
  static uint64_t modelForModelString(std::string_view modelString);
};
