#pragma once
// Debug dumps of the white-balance block: its records as JSON objects (keys are the field names,
// in record order) and its statistics as DXR raw images. Written synchronously by the caller; a
// file that cannot be opened is reported on standard output and nothing is written.

#include <string>

#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/awb.h"

namespace awb {

void c2json(const QMRCC_AWB_Context& context, const std::string& path);
void c2json(const QMRCC_AWB_LiveParams& liveParams, const std::string& path);
void c2json(const std::string& path);  // the sizing constants
void c2json(const params& p, const std::string& path);
void c2json(const QMRCC_AWB_Results& results, const std::string& path);
void c2json(const QMRCC_AWB_Inputs& inputs, const std::string& path);

// Red, green and blue statistics as 3 planes of 30 rows and 45 columns.
void writeStats(const std::string& path, const stats& s);
void writeStats(const std::string& path, const QMRCC_AWB_Stats& s);

}  // namespace awb
