/*
 * Checks the debug files of the white balance block: the JSON dumps of parameters, macros, context
 * and live parameters that a run leaves behind, the single dumps made by the awb::c2json
 * overloads, and the binary dump of the statistics. DumpingBlock prepares a run with debugging on
 * and a temporary directory as output prefix. The tests then parse the files again and compare key
 * order, sizes and a few values. Key order and the omitted fields are part of what is checked, so
 * adding or moving a dumped field means updating these lists.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/awbDump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ZelvoIQ_QMR/support/AwbEngine.h"
#include "ZelvoIQ_QMR/support/TempDir.h"

namespace {

using nlohmann::ordered_json;

// The file must exist and hold text, because back() needs at least one character. Malformed JSON
// makes parse throw, which fails the test. The ordered type matters: plain nlohmann::json sorts
// its keys and would hide the order in which they were written.
ordered_json readJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().back(), '\n') << "a dump ends with its closing brace";
  return ordered_json::parse(text.str());
}

std::vector<std::string> keys(const ordered_json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

// Holds all that one dumping run needs. The temporary directory is a member, so the files can be
// read for as long as the block lives. The context and statistics are allocated on the heap, which
// keeps large arrays off the stack.
struct DumpingBlock {
  awb::params p;
  std::unique_ptr<QMRCC_AWB_Context> context = std::make_unique<QMRCC_AWB_Context>();
  std::unique_ptr<awb::stats> s = std::make_unique<awb::stats>();
  iqtest::TempDir dir;

  DumpingBlock() {
    awb::initAWB(&p, context.get());
    // Debugging and the path are set after initAWB, which fills p with its defaults. The path is a
    // prefix to which the dump appends its file names.
    p.useDebug = true;
    p.jsonPath = dir.prefix();
    std::fill(std::begin(s->r), std::end(s->r), uint16_t{20000});
    std::fill(std::begin(s->g), std::end(s->g), uint16_t{30000});
    std::fill(std::begin(s->b), std::end(s->b), uint16_t{25000});
    // 65535 in noSat means that all pixels of a window are unsaturated, so the whole grid is
    // usable.
    std::fill(std::begin(s->noSat), std::end(s->noSat), uint16_t{65535});
  }
};

TEST(AwbDump, ARunWritesFourJsonObjectsInRecordOrder) {
  DumpingBlock block;
  // The run must succeed before any file is read, because a failed run writes none.
  ASSERT_EQ(awb::executeAWB(block.s.get(), &block.p, block.context.get(), 30, 45), 0);

  const ordered_json params = readJson(block.dir.file("paramsAWB.json"));
  const std::vector<std::string> paramKeys = {"scaleR", "scaleB", "scaleR_D50tuning", "scaleB_D50tuning",
                                              "scaleR_resultsAWB", "scaleB_resultsAWB", "colorTemperature",
                                              "colorMatrix", "exposureTime", "gain", "callRate", "disable",
                                              "jsonPath", "useDebug", "nbCurrentFrame", "usePRM",
                                              "deltaColorTemp", "tint"};
  EXPECT_EQ(keys(params), paramKeys);
  EXPECT_EQ(params["jsonPath"], block.dir.prefix());
  // The flag is written as a number. nlohmann does not treat true and 1 as equal, so a JSON
  // boolean would fail here.
  EXPECT_EQ(params["useDebug"], 1);
  // The comparison uses p as the run left it, so the dump has to contain the updated scales and
  // not the ones from before the run.
  EXPECT_EQ(params["scaleR"], block.p.scaleR);

  const ordered_json macros = readJson(block.dir.file("macrosAWB.json"));
  const std::vector<std::string> macroKeys = {"D_CC_ENABLE_FLASH", "D_CC_AWB_NB_WINDOWS_X", "D_CC_AWB_NB_WINDOWS_Y",
                                              "D_AWB_TEMP_NB_VALUES", "E_CC_NB_AWB_PRESET",
                                              "D_AWB_PRM_NB_BLENDING_COEFFS", "QMRCC_AWB_FDNEUTRALS",
                                              "D_AWB_PRM_NB_LUM_MAX", "E_AWB_NB_COLORS", "D_AWB_TEMP_LUX_NB"};
  EXPECT_EQ(keys(macros), macroKeys);
  EXPECT_EQ(macros["D_CC_AWB_NB_WINDOWS_X"], 45);
  EXPECT_EQ(macros["D_AWB_PRM_NB_LUM_MAX"], 128);

  const ordered_json context = readJson(block.dir.file("contextAWB.json"));
  const std::vector<std::string> contextHead = {"temporal", "pstStatistics", "pstLocalScales_ColoredLS_corr",
                                                "pstLocalScales", "stVotesAndWeightedGrey", "stPrivateResults"};
  const std::vector<std::string> contextKeys = keys(context);
  // This stops the test if there are too few keys, since std::equal below walks the full length of
  // contextHead and would otherwise read past the end of contextKeys.
  ASSERT_GE(contextKeys.size(), contextHead.size());
  EXPECT_TRUE(std::equal(contextHead.begin(), contextHead.end(), contextKeys.begin()));
  EXPECT_EQ(contextKeys.back(), "stScalesLimit");
  EXPECT_FALSE(context.contains("perUnitInfo"));
  EXPECT_FALSE(context.contains("gtmSkynessParams"));
  // One entry for each window of the grid: 45 × 30 = 1350.
  EXPECT_EQ(context["pstStatistics"].size(), 1350u);
  EXPECT_EQ(context["temporal"]["results"]["usWBScales"][0], block.p.scaleR_resultsAWB);
  EXPECT_EQ(context["stPresetsList"][1]["stGreyMask"].size(), 7u);
  EXPECT_EQ(context["pstQFncParams"][0]["uiSqr_secondaryAxisRaduis_16u47"], 0) << "written through its low 32 bits";

  const ordered_json live = readJson(block.dir.file("liveParamsAWB.json"));
  EXPECT_EQ(keys(live).front(), "ucRawDataPrecision");
  EXPECT_EQ(keys(live).back(), "stPRMLiveParameters");
  EXPECT_FALSE(live.contains("usLuxValues"));
  EXPECT_FALSE(live.contains("ucLuxWeights"));
  EXPECT_EQ(live["stColorMasksList"].size(), 45u);
  EXPECT_EQ(keys(live["stPRMLiveParameters"]).back(), "blendCoeffs");
  EXPECT_FALSE(live["stPRMLiveParameters"].contains("uiMaxGWCheck"));
}

TEST(AwbDump, AFailedRunWritesNoDump) {
  DumpingBlock block;
  // Null statistics make the engine fail, which prints an error. The capture keeps that text out
  // of the test log.
  testing::internal::CaptureStderr();
  EXPECT_NE(awb::executeAWB(nullptr, &block.p, block.context.get(), 30, 45), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(std::filesystem::exists(block.dir.file("contextAWB.json")));
  EXPECT_FALSE(std::filesystem::exists(block.dir.file("paramsAWB.json")));
}

TEST(AwbDump, EmptyBrightestListWritesItsMinimumAsMinusOne) {
  iqtest::TempDir dir;
  iqtest::AwbEngine engine;
  engine.run(iqtest::AwbScene{});
  awb::c2json(*engine.context, dir.prefix() + "c.json");
  // The file must contain a signed −1. An unsigned 32-bit value would appear as 4294967295 and not
  // compare equal.
  EXPECT_EQ(readJson(dir.file("c.json"))["stSortedLuminances"]["lumMin"], -1);
}

TEST(AwbDump, InputsCarryTheirMapsOnlyWithCorrectionTwo) {
  iqtest::TempDir dir;
  const iqtest::AwbScene scene = iqtest::AwbScene::withScales(420, 480);
  auto maps = std::make_unique<QMRCC_AWB_CLSMaps>();
  QMRCC_AWB_Inputs in{};
  in.stats = scene.stats();
  // The map pointer is set for both corrections, so its presence in the file depends on
  // clsCorrection alone.
  in.clsMaps = maps.get();
  for (uint32_t correction : {1u, 2u}) {
    in.clsCorrection = correction;
    const std::string name = "in" + std::to_string(correction) + ".json";
    awb::c2json(in, dir.prefix() + name);
    const ordered_json j = readJson(dir.file(name));
    EXPECT_EQ(j.contains("clsMaps"), correction == 2);
    EXPECT_FALSE(j.contains("usForcedColorTemperature"));
    EXPECT_EQ(j["stats"]["r"].size(), 1350u);
    EXPECT_EQ(keys(j).back(), "forceIdentityCM");
  }

  QMRCC_AWB_Results r{};
  // A negative coefficient shows that the matrix is written as signed; read as unsigned 16 bits it
  // would be 65531.
  r.colorMatrix[0] = -5;
  awb::c2json(r, dir.prefix() + "r.json");
  const ordered_json results = readJson(dir.file("r.json"));
  EXPECT_EQ(keys(results), (std::vector<std::string>{"usWBScales", "ePreset", "colorTemperature", "colorMatrix",
                                                     "usFdSkinScales", "usFdGrayScales"}));
  EXPECT_EQ(results["colorMatrix"][0], -5);
}

TEST(AwbDump, UnopenableJsonFileIsReported) {
  // This message goes to standard output, unlike the failure of executeAWB, which is reported on
  // standard error.
  testing::internal::CaptureStdout();
  awb::c2json("/nonexistent-dir/m.json");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "awb::c2json couldn't open /nonexistent-dir/m.json. Abort.\n");
}

TEST(AwbDump, StatisticsDumpIsThreePlanesOfTheGrid) {
  iqtest::TempDir dir;
  auto s = std::make_unique<awb::stats>();
  // Two different bytes in the first green value reveal both the place of the green plane and the
  // byte order.
  s->g[0] = 0x1234;
  awb::writeStats(dir.prefix() + "s.dxr", *s);
  const std::vector<uint8_t> bytes = iqtest::readFile(dir.file("s.dxr"));
  // The size is a 64-byte header plus three planes of 1350 two-byte values: 64 + 3 × 2700 = 8164.
  // A wrong size stops the test before the fixed offsets below are read.
  ASSERT_EQ(bytes.size(), 8164u);
  EXPECT_EQ(iqtest::readU32(bytes, 20), 45u);
  EXPECT_EQ(iqtest::readU32(bytes, 24), 30u);
  EXPECT_EQ(iqtest::readU32(bytes, 36), 3u);
  // Green is the second plane, so it starts one plane of 2700 bytes after the header. The low byte
  // 0x34 comes first, which makes the data little-endian.
  EXPECT_EQ(bytes[64 + 2 * 1350], 0x34);
  EXPECT_EQ(bytes[64 + 2 * 1350 + 1], 0x12);
}

}  // namespace
