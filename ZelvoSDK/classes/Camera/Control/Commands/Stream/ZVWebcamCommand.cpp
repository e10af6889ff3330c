/*
 * Builds webcam mode requests for the HTTP control API. The factories choose a path component and,
 * for a start, a resolution; controlArguments later places both in the request. A command's choice
 * is fixed when it is made, so changing mode takes a new command.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVWebcamCommand.h"

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

// Shared by the description and queryItems, so the name reported to callers matches the one sent.
constexpr std::string_view kResolutionItem = "res";

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_Webcam,
    .control = ZVControlForm{.path = "/zv/zvWebcam/{}", .query = {kResolutionItem}, .requiresDictionary = true},
};

}  // namespace

std::shared_ptr<ZVWebcamCommand> ZVWebcamCommand::startLTPStreamCommandWithResolution(uint64_t resolution,
                                                                                     bool isLowPower) {
  // With resolution 4 and low power, the request becomes "/zv/zvWebcam/PREVIEWLTP?res=4".
  return std::shared_ptr<ZVWebcamCommand>(new ZVWebcamCommand(isLowPower ? "PREVIEWLTP" : "STARTLTP", resolution));
}

std::shared_ptr<ZVWebcamCommand> ZVWebcamCommand::startTSStreamCommandWithResolution(uint64_t resolution,
                                                                                    bool isLowPower) {
  return std::shared_ptr<ZVWebcamCommand>(new ZVWebcamCommand(isLowPower ? "PREVIEW" : "START", resolution));
}

std::shared_ptr<ZVWebcamCommand> ZVWebcamCommand::stopStreamCommand() {
  // The absent resolution, rather than a zero, is what makes this a request without a query.
  return std::shared_ptr<ZVWebcamCommand>(new ZVWebcamCommand("STOP", std::nullopt));
}

std::optional<std::vector<platform::URLQueryItem>> ZVWebcamCommand::queryItems() const {
  // None is distinct from an empty list here: it tells the caller that the request has no query
  // part.
  if (!resolution_) return std::nullopt;
  return std::vector<platform::URLQueryItem>{{std::string(kResolutionItem), std::to_string(*resolution_)}};
}

const ZVCommandDescription& ZVWebcamCommand::description() const { return kDescription; }

ZVRequestArguments ZVWebcamCommand::controlArguments() const {
  // Stays empty for a stop, so "res" gets no value; a resolution of 0 would still be sent as "0".
  std::optional<std::string> resolution;
  if (resolution_) resolution = std::to_string(*resolution_);
  return {.path = {component_}, .query = {resolution}};
}
