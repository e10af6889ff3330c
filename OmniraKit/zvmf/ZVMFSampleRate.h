// The true sample rate of one telemetry stream over a whole MP4 file: sensors do not run at their
// nominal rates, so it is measured from the stream's sample counters ("TSMP") and timestamps
// ("STMP", whose unit is found here) against the payload times. No lasting state.
#pragma once

#include <cstdint>

#include "OmniraKit/zvmf/MP4Source.h"

// Samples per second of stream `key` over the whole file, from its sample counters and timestamps
// and the payload times. `flags` bit 0 fits a least-squares line instead. The first and last
// sample times are written only when both are given and a payload after the first holds the key.
double GetZVMFSampleRate(MP4Source* source, uint32_t key, uint32_t flags, double* first, double* last);
