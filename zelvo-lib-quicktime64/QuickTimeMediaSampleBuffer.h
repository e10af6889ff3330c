#pragma once
// The buffer one media sample travels in between the reader and the movie writer; its valid
// bytes are the sample.

#include "ZelvoMetadata/IO/FileBuffer.h"

class QuickTimeMediaSampleBuffer : public FileBuffer {};
