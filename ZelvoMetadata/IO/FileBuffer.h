#pragma once
// The buffer file reads go into (a `GenericBuffer` by another name, as the readers' users call it).

#include "ZelvoMetadata/IO/GenericBuffer.h"

class FileBuffer : public GenericBuffer {};
