/*
 * Picks where a media item's small version is fetched from. Videos that qualify lead to a proxy
 * file under a DCIM folder, other items to the metadata endpoint with "t" set to "scr". The base
 * class calls legacyURL or controlURL with the item and builds the URL from the form and arguments
 * returned. No choice means no URL, which is not an error.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaLowResolutionURLCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaStoragePaths.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

// The screennail of a photo or group, from the metadata endpoint.
constexpr ZVControlForm kFirstCardScreennail{.path = "/zv/zvMediaMetadata",
                                             .query = {ZVQueryItemForm::filePath("p"), {"t", "scr"}}};
constexpr ZVControlForm kSecondCardScreennail{.path = "/zv/zvMediaMetadata2",
                                              .query = {ZVQueryItemForm::filePath("p"), {"t", "scr"}}};
constexpr ZVLegacyForm kLegacyProxy{.path = "/videos/DCIM/{}/{}", .root = ZVLegacyRoot::Boss};
constexpr ZVLegacyForm kLegacyScreennail{.path = "/zv/zvMediaMetadata", .root = ZVLegacyRoot::Boss,
                                         .query = {ZVQueryItemForm::filePath("p"), {"t", "scr"}}};

// The presence of a form tells the base class that the transport is supported; the URL itself is
// built from the form in the returned choice.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaLowResolutionURL,
    .legacy = kLegacyProxy,
    .control = ZVMediaStoragePaths::kFirstCardFile,
};

// The legacy camera names a video's proxy after the video, with the extension "LRV".
std::optional<std::string> legacyProxyName(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const size_t dot = name->rfind('.');
  // Cuts at the last dot, so "A.B.MP4" gives "A.B.LRV". A leading dot doesn't count as an
  // extension: ".MP4" gives ".MP4.LRV".
  return (dot == std::string::npos || dot == 0 ? *name : name->substr(0, dot)) + ".LRV";
}

}  // namespace

const ZVCommandDescription& ZVMediaLowResolutionURLCommand::description() const { return kDescription; }

std::optional<ZVMediaURLCommand::LegacyChoice> ZVMediaLowResolutionURLCommand::legacyURL(
    const ZVCameraMedia& media) const {
  // Only the first kind of video has a proxy on the legacy camera.
  if (media.type == ZVCameraMediaTypeVideo) {
    // Size zero means no proxy; there is no fallback to the screennail.
    if (media.lowResolutionMediaFileSize == 0) return std::nullopt;
    auto arguments = fileArguments(media, legacyProxyName(media.name));
    if (!arguments) return std::nullopt;
    // The choice keeps a bare pointer to the form, so the form must be a constant that outlives
    // it.
    return LegacyChoice{&kLegacyProxy, std::move(*arguments)};
  }
  auto arguments = filePathArguments(media);
  if (!arguments) return std::nullopt;
  return LegacyChoice{&kLegacyScreennail, std::move(*arguments)};
}

std::optional<ZVMediaURLCommand::ControlChoice> ZVMediaLowResolutionURLCommand::controlURL(
    const ZVCameraMedia& media) const {
  if (media.type == ZVCameraMediaTypeVideo || media.type == ZVCameraMediaTypeVideoNewNaming) {
    if (media.lowResolutionMediaFileSize == 0) return std::nullopt;
    // The proxy's name comes from the item here and isn't derived from the video's name.
    auto arguments = fileArguments(media, media.lowResolutionFileName);
    if (!arguments) return std::nullopt;
    return ControlChoice{&ZVMediaStoragePaths::file(media), std::move(*arguments)};
  }
  auto arguments = filePathArguments(media);
  if (!arguments) return std::nullopt;
  return ControlChoice{&ZVMediaStoragePaths::forCard(media, kFirstCardScreennail, kSecondCardScreennail),
                       std::move(*arguments)};
}
