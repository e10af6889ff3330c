/*
 * Both transports build their arguments through the same path check, so they accept and refuse the
 * same items.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Delete/ZVDeleteFileCommandBase.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaFilePath.h"

ZVRequestArguments ZVDeleteFileCommandBase::legacyArguments() const {
  return ZVMediaFilePath::requestArguments(media_);
}

ZVRequestArguments ZVDeleteFileCommandBase::controlArguments() const {
  return ZVMediaFilePath::requestArguments(media_);
}
