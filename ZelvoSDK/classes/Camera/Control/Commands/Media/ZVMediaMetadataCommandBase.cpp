/*
 * Fixes the request type at construction and adds it to the media arguments for each request.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataCommandBase.h"

ZVMediaMetadataCommandBase::ZVMediaMetadataCommandBase(ZVCameraMediaPtr media, uint64_t commandVersion)
    : ZVMediaCommand(media) {
  if (commandVersion == 0) requestQueryParameter_ = "v4info";
  if (commandVersion == 1) requestQueryParameter_ = "v5info";
}

ZVRequestArguments ZVMediaMetadataCommandBase::controlArguments() const {
  ZVRequestArguments arguments = ZVMediaCommand::controlArguments();
  // Goes after the base's arguments because the form lists "p" before "t".
  if (!arguments.error) arguments.query.push_back(requestQueryParameter_.value_or(""));
  return arguments;
}
