/*
 * Carries white-balance parameters between the client's flat record and the library's own, and
 * runs the library's calls on a short-lived library record in between. The two-way path is
 * throughRecord: object to record, the call, record back to object. The plain copies and that path
 * share copyFields, so a field missing there is lost in both directions.
 */
#include "OmniraKit/Renderer/AWBParamsObject.h"

#include <algorithm>

namespace {

// One list of the shared fields serves both directions.
template <typename From, typename To>
void copyFields(const From& from, To& to) {
  to.scaleR = from.scaleR;
  to.scaleB = from.scaleB;
  to.scaleR_D50tuning = from.scaleR_D50tuning;
  to.scaleB_D50tuning = from.scaleB_D50tuning;
  to.scaleR_resultsAWB = from.scaleR_resultsAWB;
  to.scaleB_resultsAWB = from.scaleB_resultsAWB;
  to.colorTemperature = from.colorTemperature;
  // Only the source's length bounds this copy, so the destination matrix must have at least as
  // many elements.
  std::copy(std::begin(from.colorMatrix), std::end(from.colorMatrix), std::begin(to.colorMatrix));
  to.exposureTime = from.exposureTime;
  to.gain = from.gain;
  to.callRate = from.callRate;
  to.disable = from.disable;
  to.useDebug = from.useDebug;
  to.nbCurrentFrame = from.nbCurrentFrame;
  to.usePRM = from.usePRM;
  to.deltaColorTemp = from.deltaColorTemp;
  to.tint = from.tint;
}

// Runs `call` on a fresh library record made from the object, then hands the record back.
template <typename Call>
void throughRecord(AWBParamsObject* object, Call call) {
  if (!object) return;
  // The record lives for one call: library fields that copyFields leaves out do not carry over
  // from initAWB2 to a later executeAWB2.
  awb::params record;
  copyFields(*object, record);
  call(record);
  copyFields(record, *object);
}

}  // namespace

extern "C" {

void copyToAWBParamsObject(const awb::params* record, AWBParamsObject* object) {
  if (record && object) copyFields(*record, *object);
}

void copyFromAWBParamsObject(const AWBParamsObject* object, awb::params* record) {
  if (object && record) copyFields(*object, *record);
}

void initAWB2(AWBParamsObject* object, QMRCC_AWB_Context* context) {
  // The context is tested here and the object inside throughRecord, so the library sees neither as
  // null.
  if (!context) return;
  throughRecord(object, [context](awb::params& record) { awb::initAWB(&record, context); });
}

void executeAWB2(const awb::stats* stats, AWBParamsObject* object, QMRCC_AWB_Context* context, uint16_t height,
                 uint16_t width) {
  if (!stats || !context) return;
  throughRecord(object, [&](awb::params& record) { awb::executeAWB(stats, &record, context, height, width); });
}

void computeThumbnails2(const uint16_t* image, uint16_t height, uint16_t width, awb::stats* stats) {
  if (image && stats) awb::computeThumbnails(image, height, width, stats);
}

void uninitAWB(AWBParamsObject*, QMRCC_AWB_Context*) {}
void updateAWBInputParams(AWBParamsObject*, QMRCC_AWB_Context*) {}
void ensureSanity(AWBParamsObject*) {}

}  // extern "C"
