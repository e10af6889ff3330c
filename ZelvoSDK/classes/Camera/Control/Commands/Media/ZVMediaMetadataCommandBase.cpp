#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaMetadataCommandBase.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaFilePath.h"

ZVMediaMetadataCommandBase::ZVMediaMetadataCommandBase(ZVCameraMediaPtr media, uint64_t commandVersion)
    : media_(media ? media->copy() : nullptr) {
  if (commandVersion == 0) requestQueryParameter_ = "v4info";
  if (commandVersion == 1) requestQueryParameter_ = "v5info";
}

ZVRequestArguments ZVMediaMetadataCommandBase::controlArguments() const {
  ZVRequestArguments arguments = ZVMediaFilePath::requestArguments(media_);
  if (!arguments.error) arguments.query.push_back(requestQueryParameter_.value_or(""));
  return arguments;
}
