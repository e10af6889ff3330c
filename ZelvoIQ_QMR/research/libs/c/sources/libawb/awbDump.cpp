/*
 * Writes the white-balance state to JSON files for debugging, and window statistics to a
 * three-channel image file. Each c2json overload hands writeFile a function that emits the
 * members, while writeFile owns the stream and the outermost object. Small helpers write the
 * records that occur in several places, such as scale pairs, results and masks. Keys appear in the
 * order of the calls, and begin and end calls must pair up for the nesting to hold. Most integers
 * are written as signed 32-bit numbers, while the temporal record, the parameters and the macros
 * use the plain member calls.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/awbDump.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/DXRWriter.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/common/JsonDumpWriter.h"

namespace awb {
namespace {

using qmrcc::JsonDumpWriter;

// An existing file is emptied first, so a dump holds one run only. When the file can't be opened,
// the body is not run and the caller gets no status, only the printed line; a failed dump
// therefore never stops executeAWB.
void writeFile(const std::string& path, const std::function<void(JsonDumpWriter&)>& body) {
  std::ofstream file(path, std::ios::trunc);
  if (!file) {
    std::fputs(("awb::c2json couldn't open " + path + ". Abort.\n").c_str(), stdout);
    return;
  }
  // Declared after the stream, so the writer is destroyed before the file closes.
  JsonDumpWriter w(file);
  w.begin();
  // Runs to completion before writeFile returns, which is why the callers' lambdas may capture
  // their records by reference. The outer object is already open here, so a body writes members
  // straight away and must not call begin or end itself.
  body(w);
  w.end();
}

// The members of a scale pair; the temporal record writes them unsigned, the rest as signed 32.
void scaleMembers(JsonDumpWriter& w, const AWB_tsScales& s, bool unsignedValues = false) {
  // Only the members are written, without an enclosing object, so that the same code serves a
  // named object in scales and an unnamed array element in scalesArray. Both branches must keep
  // the same keys in the same order.
  if (unsignedValues) {
    w.numbers("usLocalRBScales", s.usLocalRBScales, 2);
    w.member("bIsValid", s.bIsValid);
  } else {
    w.numbersI32("usLocalRBScales", s.usLocalRBScales, 2);
    w.memberI32("bIsValid", s.bIsValid);
  }
}

// Signed output is the default; the temporal record is the one caller that passes true.
void scales(JsonDumpWriter& w, const char* key, const AWB_tsScales& s, bool unsignedValues = false) {
  w.beginObject(key);
  scaleMembers(w, s, unsignedValues);
  w.endObject();
}

// The array arrives as a bare pointer, so its length is not known here: s must have at least
// D_CC_AWB_NB_WINDOWS entries. Elements follow the window index, row × 45 + column, so element 46
// is row 1, column 1.
void scalesArray(JsonDumpWriter& w, const char* key, const AWB_tsScales* s) {
  w.beginArray(key);
  for (uint32_t i = 0; i < D_CC_AWB_NB_WINDOWS; ++i) {
    w.beginElement();
    scaleMembers(w, s[i]);
    w.endElement();
  }
  w.endArray();
}

// The results record: unsigned fields as unsigned inside the temporal record, else as signed 32.
void results(JsonDumpWriter& w, const QMRCC_AWB_Results& r, bool temporal) {
  // Writes members only; the caller decides where they go. The temporal record opens an object
  // named results around them, while the dump of a results record puts them at the top level. A
  // new field has to be added to both branches, or the two dumps stop having the same keys.
  if (temporal) {
    w.numbers("usWBScales", r.usWBScales, 2);
    w.member("ePreset", r.ePreset);
    w.member("colorTemperature", r.colorTemperature);
    w.numbers("colorMatrix", r.colorMatrix, 9);
    w.numbers("usFdSkinScales", r.usFdSkinScales, 2);
    w.numbers("usFdGrayScales", r.usFdGrayScales, 2);
  } else {
    w.numbersI32("usWBScales", r.usWBScales, 2);
    w.memberI32("ePreset", r.ePreset);
    w.memberI32("colorTemperature", r.colorTemperature);
    w.numbersI32("colorMatrix", r.colorMatrix, 9);
    w.numbersI32("usFdSkinScales", r.usFdSkinScales, 2);
    w.numbersI32("usFdGrayScales", r.usFdGrayScales, 2);
  }
}

// The grey masks and the hue mask share their ellipse fields; only the grey masks carry ucIsBinary.
template <typename Mask>
void ellipseMask(JsonDumpWriter& w, const char* key, const Mask& m) {
  w.beginObject(key);
  w.memberI32("ucMaskWidth", m.ucMaskWidth);
  w.memberI32("ucMaskHeight", m.ucMaskHeight);
  w.memberI32("ucEllipseHalfWidth", m.ucEllipseHalfWidth);
  w.memberI32("ucEllipseHalfHeight", m.ucEllipseHalfHeight);
  w.memberI32("iSinA_24bit_0s23", m.iSinA_24bit_0s23);
  w.memberI32("iCosA_24bit_0s23", m.iCosA_24bit_0s23);
  // The requires test is decided at compile time for each Mask type, and the untaken branch is not
  // instantiated. A mask type without the field therefore still compiles and its key is simply
  // absent from the dump. This needs C++20.
  if constexpr (requires { m.ucIsBinary; }) w.memberI32("ucIsBinary", m.ucIsBinary);
  w.endObject();
}

// Writes its own key, so it can appear once per enclosing object. The live parameters always
// include it, the engine inputs only under a condition.
void clsMaps(JsonDumpWriter& w, const QMRCC_AWB_CLSMaps& m) {
  w.beginObject("clsMaps");
  w.numbersI32("r", m.r, D_CC_AWB_NB_WINDOWS);
  w.numbersI32("b", m.b, D_CC_AWB_NB_WINDOWS);
  w.memberI32("frac", m.frac);
  w.endObject();
}

// Everything in this record goes through the unsigned or plain calls, and the flag passed to
// scales and results below keeps the nested records to the same form. Using the signed calls for
// one field would mix two number forms within the record.
void temporal(JsonDumpWriter& w, const QMRCC_AWB_Temporal& t) {
  w.beginObject("temporal");
  w.member("forcedSmoothingCoeff", t.forcedSmoothingCoeff);
  w.member("forcedSmoothingCoeffRemainingDuration", t.forcedSmoothingCoeffRemainingDuration);
  const AWB_tsTemporalSmoothing& s = t.stTemporalSmoothing;
  w.beginObject("stTemporalSmoothing");
  w.numbers("usPreviousEstimatedScales", s.usPreviousEstimatedScales, 2);
  w.numbers("usPreviousScalesApplied", s.usPreviousScalesApplied, 2);
  w.numbers("usPreviousScalesSmoothed", s.usPreviousScalesSmoothed, 2);
  w.numbers("usPreviousGreyWorldScales", s.usPreviousGreyWorldScales, 2);
  w.member("uiCount", s.uiCount);
  w.member("uiStabCount", s.uiStabCount);
  w.member("ui_noSuddenChangeCount", s.ui_noSuddenChangeCount);
  w.member("uiSmoothingCoefficient", s.uiSmoothingCoefficient);
  w.member("ePreset", s.ePreset);
  w.member("fSmoothingSpeedFactor", s.fSmoothingSpeedFactor);
  w.endObject();
  w.member("luxLevel", t.luxLevel);
  // The true argument selects the unsigned form; leaving it out would silently fall back to
  // signed.
  scales(w, "stStdWBScales", t.stStdWBScales, true);
  w.beginObject("results");
  results(w, t.results, true);
  w.endObject();
  w.endObject();
}

}  // namespace

// The record is only read, but it must not change during the call, since the values are taken
// field by field while the file is written. In executeAWB this runs after the engine, so the dump
// shows the context as it will enter the next frame.
void c2json(const QMRCC_AWB_Context& c, const std::string& path) {
  writeFile(path, [&c](JsonDumpWriter& w) {
    temporal(w, c.temporal);
    w.beginArray("pstStatistics");
    // The loop takes its length from the array itself, so it follows a change of the declared
    // size. The numbers calls need an explicit count, which must match the declaration of the
    // field they are given.
    for (const AWB_tsStatistics& s : c.pstStatistics) {
      w.beginElement();
      w.memberI32("usUnsaturatedRedAccum", s.usUnsaturatedRedAccum);
      w.memberI32("usUnsaturatedGreenAccum", s.usUnsaturatedGreenAccum);
      w.memberI32("usUnsaturatedBlueAccum", s.usUnsaturatedBlueAccum);
      w.memberI32("usSaturatedBayerPercentage", s.usSaturatedBayerPercentage);
      w.endElement();
    }
    w.endArray();
    scalesArray(w, "pstLocalScales_ColoredLS_corr", c.pstLocalScales_ColoredLS_corr);
    scalesArray(w, "pstLocalScales", c.pstLocalScales);
    w.beginArray("stVotesAndWeightedGrey");
    for (const AWB_tsVotesAndWeightedGrey& v : c.stVotesAndWeightedGrey) {
      w.beginElement();
      w.memberI32("uiVoteGrey", v.uiVoteGrey);
      w.numbersI32("uiVotes", v.uiVotes, E_AWB_NB_COLORS);
      w.numbersI32("usWeightedGrey", v.usWeightedGrey, 2);
      w.endElement();
    }
    w.endArray();
    const AWB_tsPrivateResults& pr = c.stPrivateResults;
    w.beginObject("stPrivateResults");
    w.numbersI32("usGreyWorldScales", pr.usGreyWorldScales, 2);
    w.numbersI32("usFinalScales", pr.usFinalScales, 2);
    w.memberI32("eIlluminantType", pr.eIlluminantType);
    w.memberI32("ucIsGreyworld", pr.ucIsGreyworld);
    w.numbersI32("uiIlluminantComposition", pr.uiIlluminantComposition, E_CC_NB_AWB_PRESET);
    w.endObject();
    w.numbersI32("puctInclusionTable", c.puctInclusionTable, D_CC_AWB_NB_WINDOWS);
    w.beginArray("pstQFncParams");
    // Elements carry no index or name of their own; a reader identifies one by counting from zero.
    // The same holds for the other arrays of objects in this dump.
    for (const AWB_tsQFncParams& q : c.pstQFncParams) {
      w.beginElement();
      w.memberI32("iMainAxisRadius_8u0", q.iMainAxisRadius_8u0);
      w.memberI32("iSecondaryAxisRadius_8u0", q.iSecondaryAxisRadius_8u0);
      w.memberI32("uiSqr_secondaryAxisRaduis_16u47", q.uiSqr_secondaryAxisRaduis_16u47);
      w.memberI32("uiSqr__secondary_div_main_0u31", q.uiSqr__secondary_div_main_0u31);
      w.memberI32("iSinA_24bit_0s23", q.iSinA_24bit_0s23);
      w.memberI32("iCosA_24bit_0s23", q.iCosA_24bit_0s23);
      w.memberI32("ssMaskMinusWidthHalf", q.ssMaskMinusWidthHalf);
      w.memberI32("ssMaskMinusHeightHalf", q.ssMaskMinusHeightHalf);
      w.memberI32("ssMaskWidthMinusWidthHalf", q.ssMaskWidthMinusWidthHalf);
      w.memberI32("ssMaskHeightMinusHeightHalf", q.ssMaskHeightMinusHeightHalf);
      w.endElement();
    }
    w.endArray();
    w.beginArray("stPresetsList");
    for (const AWB_tsPreset& p : c.stPresetsList) {
      w.beginElement();
      w.memberI32("usEnable", p.usEnable);
      w.numbersI32("usGreyScales", p.usGreyScales, 2);
      w.numbersI32("usColorScales", p.usColorScales, 6);
      // The mask is nested inside the preset's own element, so it has to be written before
      // endElement.
      ellipseMask(w, "stGreyMask", p.stGreyMask);
      w.endElement();
    }
    w.endArray();
    const AWB_tsCMInterpolation& cm = c.stCMInterpolation;
    w.beginObject("stCMInterpolation");
    w.numbersI32("usInterpControlGrToCT", cm.usInterpControlGrToCT, D_AWB_CM_NB_GR_POINTS);
    w.numbersI32("usInterpControlCtToCM", cm.usInterpControlCtToCM, D_AWB_CM_NB_GR_POINTS);
    w.numbersI32("usInterpControlIsoToCM", cm.usInterpControlIsoToCM, D_AWB_CM_NB_ISO_POINTS);
    w.numbersI32("usInterpValuesGrToCt", cm.usInterpValuesGrToCt, D_AWB_CM_NB_GR_POINTS);
    // The three-dimensional table is written as one flat list, starting at its first element and
    // relying on C++ arrays being contiguous, with the last index running fastest. The count is
    // the product of the three lengths, nine being the entries of one colour matrix, so each group
    // of nine numbers is one matrix.
    w.numbersI32("sInterpValuesCtIsoToCM", &cm.sInterpValuesCtIsoToCM[0][0][0],
                 D_AWB_CM_NB_GR_POINTS * D_AWB_CM_NB_ISO_POINTS * 9);
    w.endObject();
    w.numbersI32("ucPresetToIlluminantType", c.ucPresetToIlluminantType, E_CC_NB_AWB_PRESET);
    w.memberI32("isFirstCall", c.isFirstCall);
    w.memberI32("stdColorTemperature", c.stdColorTemperature);
    w.beginObject("stPRMInitParameters");
    w.numbersI32("llsMap", c.stPRMInitParameters.llsMap, D_CC_AWB_NB_WINDOWS);
    w.endObject();
    scales(w, "stMaxLumaScales", c.stMaxLumaScales);
    w.numbersI32("usMaxLumaPos", c.usMaxLumaPos, 2);
    const AWB_stSortedLuminances& l = c.stSortedLuminances;
    w.beginObject("stSortedLuminances");
    // Both arrays are written at full capacity whatever the counters say. The counters follow in
    // the same object, so a reader can tell how many entries the engine reported.
    w.numbersI32("lumArray", l.lumArray, D_AWB_PRM_NB_LUM_MAX);
    w.numbersI32("lumIndices", l.lumIndices, D_AWB_PRM_NB_LUM_MAX);
    w.memberI32("nbStatUsed", l.nbStatUsed);
    w.memberI32("nbSortedLum", l.nbSortedLum);
    w.memberI32("lumMin", l.lumMin);
    w.memberI32("lumMax", l.lumMax);
    w.endObject();
    scales(w, "stAverageLumaScales", c.stAverageLumaScales);
    scales(w, "stPRMfullScales", c.stPRMfullScales);
    scales(w, "stPRMdistScales", c.stPRMdistScales);
    scales(w, "stPRMblendScales", c.stPRMblendScales);
    scales(w, "stPRMquadrantScales", c.stPRMquadrantScales);
    scales(w, "stPRMcolorTempScales", c.stPRMcolorTempScales);
    w.memberI32("usColorTempMinGr", c.usColorTempMinGr);
    w.memberI32("usColorTempMaxGr", c.usColorTempMaxGr);
    scales(w, "stPRMfinalScales", c.stPRMfinalScales);
    w.memberI32("GW_check", c.GW_check);
    // Goes through numbers instead of numbersI32, unlike its neighbours. The live parameters write
    // their own blendCoeffs the same way, so the two lists can be compared directly.
    w.numbers("blendCoeffs", c.blendCoeffs, D_AWB_PRM_NB_BLENDING_COEFFS);
    w.numbersI32("statsLuma", c.statsLuma, D_CC_AWB_NB_WINDOWS);
    w.numbersI32("statsSat", c.statsSat, D_CC_AWB_NB_WINDOWS);
    w.numbersI32("usFdNeutralGrs", c.usFdNeutralGrs, QMRCC_AWB_FDNEUTRALS);
    w.numbersI32("usFdNeutralGbs", c.usFdNeutralGbs, QMRCC_AWB_FDNEUTRALS);
    w.memberI32("usGWYinterceptMin", c.usGWYinterceptMin);
    w.memberI32("usGWYinterceptMax", c.usGWYinterceptMax);
    w.memberI32("usGWSlope", c.usGWSlope);
    w.memberI32("usGWSlopeShift", c.usGWSlopeShift);
    w.memberI32("usGWBlueMin", c.usGWBlueMin);
    w.memberI32("usRedSaturationThreshold", c.usRedSaturationThreshold);
    w.memberI32("usBlueSaturationThreshold", c.usBlueSaturationThreshold);
    w.beginObject("stScalesLimit");
    w.memberI32("usMinGr", c.stScalesLimit.usMinGr);
    w.memberI32("usMaxGr", c.stScalesLimit.usMaxGr);
    w.memberI32("usMinGb", c.stScalesLimit.usMinGb);
    w.memberI32("usMaxGb", c.stScalesLimit.usMaxGb);
    w.endObject();
  });
}

// executeAWB passes its local copy after the query and the engine run, so the dump shows the
// values in force for that frame and not the library defaults.
void c2json(const QMRCC_AWB_LiveParams& p, const std::string& path) {
  writeFile(path, [&p](JsonDumpWriter& w) {
    w.memberI32("ucRawDataPrecision", p.ucRawDataPrecision);
    w.memberI32("ucGlobalFixedPart", p.ucGlobalFixedPart);
    w.memberI32("usOffset", p.usOffset);
    w.memberI32("ucStatistics_NbWinX", p.ucStatistics_NbWinX);
    w.memberI32("ucStatistics_NbWinY", p.ucStatistics_NbWinY);
    w.beginArray("stColorMasksList");
    for (const AWB_tsColorMask& m : p.stColorMasksList) {
      w.beginElement();
      w.memberI32("ucMaskWidth", m.ucMaskWidth);
      w.memberI32("ucMaskHeight", m.ucMaskHeight);
      w.memberI32("cCenterWeight", m.cCenterWeight);
      w.memberI32("uiTotalWeight", m.uiTotalWeight);
      w.endElement();
    }
    w.endArray();
    // The hue mask shares the helper with the grey masks of the presets but has no ucIsBinary, so
    // that key does not appear here.
    ellipseMask(w, "stHueMask", p.stHueMask);
    clsMaps(w, p.clsMaps);
    w.memberI32("usStatisticsUnderExposureThreshold", p.usStatisticsUnderExposureThreshold);
    w.memberI32("usStatisticsMaxSaturatedBayersThreshold", p.usStatisticsMaxSaturatedBayersThreshold);
    w.memberI32("usLocalScalesMinValidWndGWPercentage", p.usLocalScalesMinValidWndGWPercentage);
    w.memberI32("ucRelativeThresholdSkin_div_Grey", p.ucRelativeThresholdSkin_div_Grey);
    const AWB_tsTemporalSmoothingParameters& t = p.stTemporalSmoothingParameters;
    w.beginObject("stTemporalSmoothingParameters");
    w.memberI32("ui_framerate", t.ui_framerate);
    w.memberI32("ui_k_prec", t.ui_k_prec);
    w.memberI32("ui_k_estim", t.ui_k_estim);
    w.memberI32("ui_dOscillationsThresh", t.ui_dOscillationsThresh);
    w.memberI32("ui_dOscillationsDelay", t.ui_dOscillationsDelay);
    w.memberI32("ui_dGlobalThreshLowGain", t.ui_dGlobalThreshLowGain);
    w.memberI32("ui_dGlobalThreshHighGain", t.ui_dGlobalThreshHighGain);
    w.memberI32("ui_dEstimSmoothedThreshLow", t.ui_dEstimSmoothedThreshLow);
    w.memberI32("ui_dEstimSmoothedDelay", t.ui_dEstimSmoothedDelay);
    w.memberI32("ui_dEstimSmoothedThreshHighLowGain", t.ui_dEstimSmoothedThreshHighLowGain);
    w.memberI32("ui_dEstimSmoothedThreshHighHighGain", t.ui_dEstimSmoothedThreshHighHighGain);
    w.memberI32("ui_k_cvg_min", t.ui_k_cvg_min);
    w.memberI32("ui_k_cvg_max", t.ui_k_cvg_max);
    w.memberI32("ui_GainThresh", t.ui_GainThresh);
    w.memberI32("ui_AllowGWGainThresh", t.ui_AllowGWGainThresh);
    w.endObject();
    w.numbersI32("cRedAdditiveLSCompensationBias", p.cRedAdditiveLSCompensationBias, E_CC_NB_AWB_PRESET);
    w.numbersI32("cBlueAdditiveLSCompensationBias", p.cBlueAdditiveLSCompensationBias, E_CC_NB_AWB_PRESET);
    w.memberI32("stdCT", p.stdCT);
    w.numbersI32("cAdditiveTuningBias", p.cAdditiveTuningBias, 2);
    w.memberI32("ucPowGrey", p.ucPowGrey);
    w.memberI32("ucPowColor", p.ucPowColor);
    w.beginObject("imgSize");
    w.memberI32("height", p.imgSize.height);
    w.memberI32("width", p.imgSize.width);
    w.endObject();
    const AWB_tsFaceDetectionParameters& f = p.stFaceDetectionParameters;
    w.beginObject("stFaceDetectionParameters");
    w.memberI32("m00", f.m00);
    w.memberI32("m01", f.m01);
    w.memberI32("m10", f.m10);
    w.memberI32("m11", f.m11);
    w.memberI32("m20", f.m20);
    w.memberI32("m21", f.m21);
    w.memberI32("m30", f.m30);
    w.memberI32("m31", f.m31);
    w.memberI32("minNbOfStatForFD", f.minNbOfStatForFD);
    w.memberI32("varianceRatioThresholdForSigmaFilter", f.varianceRatioThresholdForSigmaFilter);
    w.memberI32("numberOfIterationForSigmaFilter", f.numberOfIterationForSigmaFilter);
    w.memberI32("varianceThresholdForSigmaFilter", f.varianceThresholdForSigmaFilter);
    w.memberI32("xminForStdVsFD", f.xminForStdVsFD);
    w.memberI32("xmaxForStdVsFD", f.xmaxForStdVsFD);
    w.memberI32("minDistForDistanceToLearned", f.minDistForDistanceToLearned);
    w.memberI32("maxDistForDistanceToLearned", f.maxDistForDistanceToLearned);
    w.memberI32("minDistNbForPixNbFromFace", f.minDistNbForPixNbFromFace);
    w.memberI32("maxDistNbForPixNbFromFace", f.maxDistNbForPixNbFromFace);
    w.endObject();
    // In a dump made by executeAWB, usePRM is 0 or 1, because it is set there from the flag in
    // params before the query.
    const AWB_tsPRMLiveParameters& m = p.stPRMLiveParameters;
    w.beginObject("stPRMLiveParameters");
    w.memberI32("usePRM", m.usePRM);
    w.memberI32("useDistanceClipping", m.useDistanceClipping);
    w.memberI32("maxDistSTDtoPRM", m.maxDistSTDtoPRM);
    w.memberI32("useQuadrantProtection", m.useQuadrantProtection);
    w.memberI32("useCCTminClipping", m.useCCTminClipping);
    w.memberI32("minDeltaCCT", m.minDeltaCCT);
    w.memberI32("useCCTmaxClipping", m.useCCTmaxClipping);
    w.memberI32("maxDeltaCCT", m.maxDeltaCCT);
    w.memberI32("nbStatUsed", m.nbStatUsed);
    w.memberI32("useLLSmap", m.useLLSmap);
    w.memberI32("useSatAfterLLS", m.useSatAfterLLS);
    w.memberI32("satAfterLLS", m.satAfterLLS);
    w.memberI32("satBayerPercentageMax", m.satBayerPercentageMax);
    w.memberI32("lumaThresholdMin", m.lumaThresholdMin);
    w.memberI32("lumaThresholdMax", m.lumaThresholdMax);
    w.memberI32("useRGBluma", m.useRGBluma);
    w.numbersI32("lumaCoeffs", m.lumaCoeffs, 3);
    w.numbers("blendCoeffs", m.blendCoeffs, D_AWB_PRM_NB_BLENDING_COEFFS);
    w.endObject();
  });
}

// Records the array sizes the program was built with, so that the flat lists in the other dumps
// can be folded back into rows. With 45 windows across and 30 down, entry 1349 is the last window,
// row 29 and column 44. It needs no record, hence the single argument and the empty capture.
void c2json(const std::string& path) {
  writeFile(path, [](JsonDumpWriter& w) {
    w.member("D_CC_ENABLE_FLASH", D_CC_ENABLE_FLASH);
    w.member("D_CC_AWB_NB_WINDOWS_X", D_CC_AWB_NB_WINDOWS_X);
    w.member("D_CC_AWB_NB_WINDOWS_Y", D_CC_AWB_NB_WINDOWS_Y);
    w.member("D_AWB_TEMP_NB_VALUES", D_AWB_TEMP_NB_VALUES);
    w.member("E_CC_NB_AWB_PRESET", E_CC_NB_AWB_PRESET);
    w.member("D_AWB_PRM_NB_BLENDING_COEFFS", D_AWB_PRM_NB_BLENDING_COEFFS);
    w.member("QMRCC_AWB_FDNEUTRALS", QMRCC_AWB_FDNEUTRALS);
    w.member("D_AWB_PRM_NB_LUM_MAX", D_AWB_PRM_NB_LUM_MAX);
    w.member("E_AWB_NB_COLORS", E_AWB_NB_COLORS);
    w.member("D_AWB_TEMP_LUX_NB", D_AWB_TEMP_LUX_NB);
  });
}

// After a successful run, scaleR and scaleB can be checked against the tuning and engine scales in
// the same file. A blue tuning scale of 422 has the reciprocal 155, so an engine blue of 422 gives
// (155 × 422 + 128) >> 8, which is 256: nothing is left to apply.
void c2json(const params& p, const std::string& path) {
  writeFile(path, [&p](JsonDumpWriter& w) {
    w.member("scaleR", p.scaleR);
    w.member("scaleB", p.scaleB);
    w.member("scaleR_D50tuning", p.scaleR_D50tuning);
    w.member("scaleB_D50tuning", p.scaleB_D50tuning);
    w.member("scaleR_resultsAWB", p.scaleR_resultsAWB);
    w.member("scaleB_resultsAWB", p.scaleB_resultsAWB);
    w.member("colorTemperature", p.colorTemperature);
    w.numbers("colorMatrix", p.colorMatrix, 9);
    w.member("exposureTime", p.exposureTime);
    w.member("gain", p.gain);
    w.member("callRate", p.callRate);
    w.member("disable", p.disable);
    w.member("jsonPath", p.jsonPath);
    w.member("useDebug", p.useDebug);
    w.member("nbCurrentFrame", p.nbCurrentFrame);
    w.member("usePRM", p.usePRM);
    w.member("deltaColorTemp", p.deltaColorTemp);
    w.member("tint", p.tint);
  });
}

// Passing false selects the signed form, so this dump can differ in number form from the results
// object inside the context dump, though the keys are the same.
void c2json(const QMRCC_AWB_Results& r, const std::string& path) {
  writeFile(path, [&r](JsonDumpWriter& w) { results(w, r, false); });
}

void c2json(const QMRCC_AWB_Inputs& in, const std::string& path) {
  writeFile(path, [&in](JsonDumpWriter& w) {
    w.beginObject("time");
    w.memberI32("periodCallActual", in.time.periodCallActual);
    w.memberI32("periodEncoding", in.time.periodEncoding);
    w.endObject();
    w.beginObject("geometry");
    w.beginObject("window");
    w.memberI32("xStart", in.geometry.window.xStart);
    w.memberI32("yStart", in.geometry.window.yStart);
    w.memberI32("width", in.geometry.window.width);
    w.memberI32("height", in.geometry.window.height);
    w.endObject();
    w.memberI32("flip", in.geometry.flip);
    w.memberI32("mirror", in.geometry.mirror);
    w.endObject();
    w.beginObject("stats");
    // Statistics may be missing, as when executeAWB is called without them. A null plane is then
    // passed with a count of 0, so no values are requested from it, and the other planes are still
    // written.
    const auto plane = [&w](const char* key, const uint16_t* values) {
      w.numbersI32(key, values, values ? D_CC_AWB_NB_WINDOWS : 0);
    };
    plane("r", in.stats.r);
    plane("g", in.stats.g);
    plane("b", in.stats.b);
    plane("noSat", in.stats.noSat);
    w.endObject();
    w.memberI32("uiFrameExpoTime", in.uiFrameExpoTime);
    w.memberI32("gain", in.gain);
    w.memberI32("uiFrameAperture", in.uiFrameAperture);
    w.memberI32("ucServo", in.ucServo);
    w.memberI32("clsCorrection", in.clsCorrection);
    // The maps are optional: the pointer is followed only when clsCorrection is 2 and it is not
    // null, in that order. Otherwise the key is absent, so a reader must not expect it in every
    // dump.
    if (in.clsCorrection == 2 && in.clsMaps) clsMaps(w, *in.clsMaps);
    w.memberI32("eMode", in.eMode);
    w.memberI32("isLocked", in.isLocked);
    w.memberI32("eForcedPreset", in.eForcedPreset);
    w.numbersI32("usForcedWBScales", in.usForcedWBScales, 2);
    w.memberI32("forceIdentityCM", in.forceIdentityCM);
  });
}

// Wraps the four arrays as pointers without copying them, then uses the overload below. The
// temporary lives until that call returns.
void writeStats(const std::string& path, const stats& s) { writeStats(path, QMRCC_AWB_Stats{s.r, s.g, s.b, s.noSat}); }

void writeStats(const std::string& path, const QMRCC_AWB_Stats& s) {
  // Starts at zero so that a plane with a null pointer comes out black instead of holding stray
  // memory. Three planes of 1350 windows make 4050 values.
  uint16_t planes[3 * D_CC_AWB_NB_WINDOWS] = {};
  // Red, green, blue is the plane order computeThumbnails reads as well. noSat is not part of the
  // image.
  const uint16_t* sources[3] = {s.r, s.g, s.b};
  for (int p = 0; p < 3; ++p)
    if (sources[p]) std::copy(sources[p], sources[p] + D_CC_AWB_NB_WINDOWS, planes + p * D_CC_AWB_NB_WINDOWS);
  // Height comes before width: 30 rows of 45, three channels. The planes lie one after another,
  // with green starting at value 1350 and blue at 2700, so the data is planar and not interleaved
  // by pixel.
  qmrcc::write(planes, path, D_CC_AWB_NB_WINDOWS_Y, D_CC_AWB_NB_WINDOWS_X, 3);
}

}  // namespace awb
