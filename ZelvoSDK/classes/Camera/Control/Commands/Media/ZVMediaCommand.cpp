/*
 * Both HTTP transports take their arguments from one shared function, so an item is accepted or
 * refused alike on either.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaFilePath.h"

ZVRequestArguments ZVMediaCommand::legacyArguments() const { return ZVMediaFilePath::requestArguments(media_); }

ZVRequestArguments ZVMediaCommand::controlArguments() const { return ZVMediaFilePath::requestArguments(media_); }
