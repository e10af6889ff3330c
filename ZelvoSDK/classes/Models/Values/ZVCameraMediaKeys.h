/*
 * Names the JSON fields once, so that the code reading a media list, a metadata reply or a
 * session-file list looks them up by constant instead of by literal. The constants are views of
 * string literals, fixed at compile time and valid for the whole run. Some texts repeat with
 * different meanings: "b" is both a key and a group-type value, and so is "t", so a constant must
 * be picked by its role and not by its text.
 */
#pragma once
// Keys under which the camera's media list and metadata JSON are read, the derivative size keys
// and the optional property keys of a media item. The values are the camera's and must not change.

#include <array>
#include <string_view>

inline constexpr std::string_view ZVCameraMediaKeyMedia = "media";
inline constexpr std::string_view ZVCameraMediaKeyFileSystem = "fs";
inline constexpr std::string_view ZVCameraMediaKeyDirectory = "d";
inline constexpr std::string_view ZVCameraMediaKeyName = "n";
inline constexpr std::string_view ZVCameraMediaKeyGroup = "g";
inline constexpr std::string_view ZVCameraMediaKeyCardId = "id";
// First member number of a group entry. The entry counts as a range only when this and "l" are
// both non-zero: "b" 3 with "l" 12 claims ten items.
inline constexpr std::string_view ZVCameraMediaKeyBegin = "b";
inline constexpr std::string_view ZVCameraMediaKeyLast = "l";
inline constexpr std::string_view ZVCameraMediaKeyMissing = "m";
inline constexpr std::string_view ZVCameraMediaKeySize = "s";
inline constexpr std::string_view ZVCameraMediaKeyGroupType = "t";
// This and the next two are values found under "t", not keys. Another text there leaves the
// entry's group type at 0.
inline constexpr std::string_view ZVCameraMediaKeyGroupTypeBurstValue = "b";
inline constexpr std::string_view ZVCameraMediaKeyGroupTypeTimelapseValue = "t";
inline constexpr std::string_view ZVCameraMediaKeyGroupTypeContinuousShotValue = "c";
inline constexpr std::string_view ZVCameraMediaKeyDurationSeconds = "dur";
inline constexpr std::string_view ZVCameraMediaKeyProfile = "profile";
inline constexpr std::string_view ZVCameraMediaKeyChapter = "chapter";
inline constexpr std::string_view ZVCameraMediaKeyModifyTime = "mod";
// When a list entry lacks this key, its creation date is taken from "mod".
inline constexpr std::string_view ZVCameraMediaKeyCreateTime = "cre";
inline constexpr std::string_view ZVCameraMediaKeyTaggedMoments = "tags";
inline constexpr std::string_view ZVCameraMediaKeyGroupTagoraCount = "ghc";
inline constexpr std::string_view ZVCameraMediaKeyGroupTagoraTags = "ghi";
inline constexpr std::string_view ZVCameraMediaKeyUnsupportedFields = "unsupported_fields";
inline constexpr std::string_view ZVCameraMediaKeyGumi = "gumi";
inline constexpr std::string_view ZVCameraMediaKeyRotation = "rot";
inline constexpr std::string_view ZVCameraMediaKeyContentType = "ct";
inline constexpr std::string_view ZVCameraMediaKeyWidth = "w";
inline constexpr std::string_view ZVCameraMediaKeyHeight = "h";

// Derivative sizes.
inline constexpr std::string_view ZVCameraMediaKeyLRVSize = "ls";
// Read alongside "ls" and stored under its own key; neither stands in for the other.
inline constexpr std::string_view ZVCameraMediaKeyLRVSize_ZVS0059 = "glrv";
inline constexpr std::string_view ZVCameraMediaKeyMRVSize = "ms";
inline constexpr std::string_view ZVCameraMediaKeyDerivativeExtremeQualitySize = "gx";
inline constexpr std::string_view ZVCameraMediaKeyDerivativeHighQualitySize = "gh";
inline constexpr std::string_view ZVCameraMediaKeyDerivativeMediumQualitySize = "gm";
inline constexpr std::string_view ZVCameraMediaKeyDerivativeLowQualitySize = "gl";

// Optional properties: booleans, but "hc" (a count) and "hi" (an array of integers).
inline constexpr std::string_view ZVCameraMediaOptionalPropertyClip = "cl";
// In a metadata reply, a text under this key also decides where the tag moments come from: "hi"
// when it is there, "tags" otherwise.
inline constexpr std::string_view ZVCameraMediaOptionalPropertyHighlightCount = "hc";
inline constexpr std::string_view ZVCameraMediaOptionalPropertyHighlightTags = "hi";
inline constexpr std::string_view ZVCameraMediaOptionalPropertyRaw = "raw";
inline constexpr std::string_view ZVCameraMediaOptionalPropertyWDR = "wdr";
inline constexpr std::string_view ZVCameraMediaOptionalPropertyEIS = "eis";
inline constexpr std::string_view ZVCameraMediaOptionalPropertyTranscode = "tr";
inline constexpr std::string_view ZVCameraMediaOptionalPropertyCadrixAudio = "cda";

// A metadata reply whose "gumi" equals this text is read as having no hash.
inline constexpr std::string_view ZVCameraMediaMetadataGUMINotCalculated = "00000000000000000000000000000000";

// The per-file fields a media list asks for when the caller adds none.
inline constexpr std::array<std::string_view, 10> kZVCameraMediaDefaultListFields = {
    ZVCameraMediaKeyName,       ZVCameraMediaKeyGroup,      ZVCameraMediaKeyBegin, ZVCameraMediaKeyLast,
    ZVCameraMediaKeyModifyTime, ZVCameraMediaKeyCreateTime, ZVCameraMediaKeySize,  ZVCameraMediaKeyLRVSize,
    ZVCameraMediaKeyGroupType,  ZVCameraMediaKeyMissing,
};
