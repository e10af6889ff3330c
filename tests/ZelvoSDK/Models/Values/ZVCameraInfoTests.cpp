/*
 * Checks how a camera's description is built from a JSON dictionary or directly through the
 * constructor, and what its accessors, equality and description text then report. Most tests parse
 * a literal, hand it to infoWithProperties and compare the resulting fields, with expectDefaults
 * as the shared baseline for input that yields nothing usable. The factory takes a pointer and
 * accepts null, so each parsed value is held in a local whose address can be passed. The last test
 * enters one level higher, through the parser that finds the same dictionary under a document's
 * "info" key.
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfo.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoJSONParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoKeys.h"
#include "ZelvoSDK/Utilities/JSONTestSupport.h"

namespace {

using platform::Value;

// Absent texts must read as nullopt, not as empty strings. One lens is the only default that is
// not zero, false or absent.
void expectDefaults(const ZVCameraInfo& info) {
  EXPECT_EQ(info.version(), std::nullopt);
  EXPECT_EQ(info.model(), 0u);
  EXPECT_EQ(info.modelName(), std::nullopt);
  EXPECT_EQ(info.serialNumber(), std::nullopt);
  EXPECT_EQ(info.ssid(), std::nullopt);
  EXPECT_EQ(info.macAddress(), std::nullopt);
  EXPECT_EQ(info.capabilities(), 0u);
  EXPECT_FALSE(info.hasDefaultCredentials());
  EXPECT_EQ(info.lensCount(), 1u);
  EXPECT_FALSE(info.isUpdateRequired());
  EXPECT_EQ(info.requiredNetworks(), std::nullopt);
}

TEST(ZVCameraInfoTests, ReadsEveryField) {
  // The values mix kinds on purpose: the model number and credentials flag arrive as text, while
  // the capabilities, lens count and update flag arrive as numbers.
  const auto properties = json(R"({
    "firmware_version": "KV6.11.01.40.07", "model_number": "24", "model_name": "VEXA6 Korvel",
    "serial_number": "C3441324567890", "ap_ssid": "VEXA-7890", "ap_mac": "d4d919a0b1c2",
    "capabilities": 5, "ap_has_default_credentials": "1", "lens_count": 2, "update_required": 1,
    "required_networks": ["BLE", "WiFi"]})");
  const auto info = ZVCameraInfo::infoWithProperties(&properties);
  ASSERT_TRUE(info->version());
  EXPECT_EQ(info->version()->fullVersionStringValue(), "KV6.11.01.40.07");
  EXPECT_EQ(info->model(), 24u);
  EXPECT_EQ(info->modelName(), "VEXA6 Korvel");
  EXPECT_EQ(info->serialNumber(), "C3441324567890");
  EXPECT_EQ(info->ssid(), "VEXA-7890");
  EXPECT_EQ(info->macAddress(), "D6D919A0B1C2");  // upper case, locally administered bit set
  EXPECT_EQ(info->capabilities(), 5u);
  EXPECT_TRUE(info->hasDefaultCredentials());
  EXPECT_EQ(info->lensCount(), 2u);
  EXPECT_TRUE(info->isUpdateRequired());
  EXPECT_EQ(info->requiredNetworks(), (ZVCameraInfo::NetworkTypes{ZVNetworkTypeBLE, ZVNetworkTypeWiFi}));
  EXPECT_EQ(info->description(),
            "model:24 version:\"KV6.11.01.40.07\" modelName:\"VEXA6 Korvel\" serialNumber:\"C3441324567890\" "
            "ssid:\"VEXA-7890\" macAddress:\"D6D919A0B1C2\" capabilities:5 defaultCredentials:YES "
            "updateRequired:YES lensCount:2 requiredNetworks:[BLE WiFi]");
}

TEST(ZVCameraInfoTests, MissingAndWronglyTypedValuesTakeTheirDefaults) {
  expectDefaults(*ZVCameraInfo::infoWithProperties(nullptr));
  const Value notADictionary("info");
  expectDefaults(*ZVCameraInfo::infoWithProperties(&notADictionary));
  const auto empty = json("{}");
  expectDefaults(*ZVCameraInfo::infoWithProperties(&empty));
  // Every key is present here but holds an unusable value, so this differs from the empty
  // dictionary above. A null lens count must still give 1, not 0, and a bare "BLE" is not taken as
  // a list of one.
  const auto wrong = json(R"({"firmware_version": [1], "model_number": {}, "model_name": null, "serial_number": [],
    "ap_ssid": {}, "ap_mac": null, "capabilities": "x", "ap_has_default_credentials": "yes", "lens_count": null,
    "update_required": [], "required_networks": "BLE"})");
  const auto info = ZVCameraInfo::infoWithProperties(&wrong);
  expectDefaults(*info);
  // Absent texts print as empty quotes, so the description alone cannot tell a missing value from
  // an empty one.
  EXPECT_EQ(info->description(),
            "model:0 version:\"\" modelName:\"\" serialNumber:\"\" ssid:\"\" macAddress:\"\" capabilities:0 "
            "defaultCredentials:NO updateRequired:NO lensCount:1 requiredNetworks:[]");
}

TEST(ZVCameraInfoTests, NumbersAndTextsConvert) {
  struct Case {
    const char* json;
    uint64_t model;
    std::optional<std::string> modelName;
    bool updateRequired;
  };
  // Model text follows C-style prefixes: "0x1E" is 16 + 14 = 30, and the leading zero makes "010"
  // octal, so 8 and not 10. For the flag, 256 is 0x100 with a low byte of 0, while 257 is 0x101
  // with a low byte of 1.
  const Case cases[] = {
      {R"({"model_number": "0x1E"})", 30, std::nullopt, false},
      {R"({"model_number": "010"})", 8, std::nullopt, false},
      {R"({"model_number": 51, "model_name": 12})", 51, "12", false},
      {R"({"update_required": "1"})", 0, std::nullopt, true},
      {R"({"update_required": 256})", 0, std::nullopt, false},  // only the low byte counts
      {R"({"update_required": 257})", 0, std::nullopt, true},
  };
  for (const auto& c : cases) {
    const auto properties = json(c.json);
    const auto info = ZVCameraInfo::infoWithProperties(&properties);
    EXPECT_EQ(info->model(), c.model) << c.json;
    EXPECT_EQ(info->modelName(), c.modelName) << c.json;
    EXPECT_EQ(info->isUpdateRequired(), c.updateRequired) << c.json;
  }
}

TEST(ZVCameraInfoTests, MACRuleForNewerModels) {
  struct Case {
    const char* mac;
    uint64_t model;
    const char* fixed;
  };
  // The rule starts at model 12 and sets bit 0x02 in the first byte: A0 becomes A2, D4 becomes D6.
  // The bit is set, not toggled, so A2 and FF stay as they are. Separators survive, a text shorter
  // than two digits is returned unchanged, and the unreadable "ZZ" counts as 0 and comes out as
  // 02.
  const Case cases[] = {
      {"A0B1C2D3E4F5", 11, "A0B1C2D3E4F5"}, {"A0B1C2D3E4F5", 12, "A2B1C2D3E4F5"},
      {"A2B1C2D3E4F5", 12, "A2B1C2D3E4F5"}, {"D4:D9:19:A0", 50, "D6:D9:19:A0"},
      {"FF", 30, "FF"},                     {"0", 30, "0"},
      {"", 30, ""},                         {"ZZB1", 30, "02B1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZVCameraInfo::fixMACAddress(c.mac, c.model), c.fixed) << c.mac << " " << c.model;

  // The constructor applies the same rule itself, so an address passed in directly is adjusted as
  // well, not just one read from JSON.
  const ZVCameraInfo info(std::nullopt, 12, std::nullopt, std::nullopt, std::nullopt, "A0B1", 0, false, 1, false,
                          std::nullopt);
  EXPECT_EQ(info.macAddress(), "A2B1");
}

TEST(ZVCameraInfoTests, RequiredNetworks) {
  struct Case {
    const char* json;
    std::optional<ZVCameraInfo::NetworkTypes> networks;
  };
  // Names match regardless of case and surrounding blanks, as "wifi " shows. Unknown names and
  // entries that are not text are dropped, duplicates and order are kept, and a list with nothing
  // left becomes nullopt, never an empty list.
  const Case cases[] = {
      {R"(["wifi ", "USB"])", ZVCameraInfo::NetworkTypes{ZVNetworkTypeWiFi}},
      {R"(["USB", "Bluetooth"])", std::nullopt},
      {R"([])", std::nullopt},
      {R"(["BLE", "ble", 1, null, "WiFi"])",
       ZVCameraInfo::NetworkTypes{ZVNetworkTypeBLE, ZVNetworkTypeBLE, ZVNetworkTypeWiFi}},
      {R"("BLE")", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto array = json(c.json);
    EXPECT_EQ(ZVCameraInfo::requiredNetworksFromJSONArray(&array), c.networks) << c.json;
  }
  EXPECT_EQ(ZVCameraInfo::requiredNetworksFromJSONArray(nullptr), std::nullopt);
  // A list sent as a dictionary keyed by index counts as the list.
  const auto keyed = json(R"({"required_networks": {"1": "WiFi", "0": "BLE"}})");
  // The keys are written as 1 and then 0, so the expected order is that of the indices, not of the
  // text.
  EXPECT_EQ(ZVCameraInfo::infoWithProperties(&keyed)->requiredNetworks(),
            (ZVCameraInfo::NetworkTypes{ZVNetworkTypeBLE, ZVNetworkTypeWiFi}));
}

TEST(ZVCameraInfoTests, Equality) {
  const auto base = json(R"({"firmware_version": "KV6.11.01.40.07", "model_number": 24, "model_name": "VEXA6",
    "serial_number": "S1", "ap_ssid": "AP", "ap_mac": "A0B1", "lens_count": 1, "required_networks": ["BLE"]})");
  const auto a = ZVCameraInfo::infoWithProperties(&base);
  EXPECT_TRUE(a->isEqualToCameraInfo(*ZVCameraInfo::infoWithProperties(&base)));

  auto otherModel = base;
  // Models 24 and 29 both fall under the MAC rule, so the address stays equal; a model below 12
  // would change it too.
  otherModel.dictionaryPtr()->set(Value("model_number"), Value(29));
  otherModel.dictionaryPtr()->set(Value("capabilities"), Value(7));
  EXPECT_TRUE(a->isEqualToCameraInfo(*ZVCameraInfo::infoWithProperties(&otherModel)));  // not compared

  auto otherRevision = base;
  otherRevision.dictionaryPtr()->set(Value("firmware_version"), Value("KV6.11.01.40.08"));
  EXPECT_FALSE(a->isEqualToCameraInfo(*ZVCameraInfo::infoWithProperties(&otherRevision)));

  // Networks missing on one side make the infos differ, but missing on both sides they count as
  // equal, unlike the texts below.
  auto noNetworks = base;
  noNetworks.dictionaryPtr()->erase("required_networks");
  EXPECT_FALSE(a->isEqualToCameraInfo(*ZVCameraInfo::infoWithProperties(&noNetworks)));
  const auto b = ZVCameraInfo::infoWithProperties(&noNetworks);
  EXPECT_TRUE(b->isEqualToCameraInfo(*ZVCameraInfo::infoWithProperties(&noNetworks)));

  // Texts must be present on both sides.
  auto noSerial = base;
  noSerial.dictionaryPtr()->erase("serial_number");
  const auto c = ZVCameraInfo::infoWithProperties(&noSerial);
  // Both infos come from the same properties and still compare unequal, so equality is not
  // reflexive for a camera without a serial number.
  EXPECT_FALSE(c->isEqualToCameraInfo(*ZVCameraInfo::infoWithProperties(&noSerial)));

  auto renamed = ZVCameraInfo::infoWithProperties(&base);
  renamed->changeSSID("AP2");
  EXPECT_EQ(renamed->ssid(), "AP2");
  EXPECT_FALSE(a->isEqualToCameraInfo(*renamed));
}

TEST(ZVCameraInfoJSONParserTests, ReadsTheDocumentsInfo) {
  const ZVCameraInfoJSONParser parser;
  const auto document = json(R"({"schema_version": 5, "info": {"model_number": 51, "lens_count": 2}})");
  const auto info = parser.infoWithJSONObject(document);
  EXPECT_EQ(info->model(), 51u);
  EXPECT_EQ(info->lensCount(), 2u);
  // An unusable document still gives an info object holding the defaults, which is why the result
  // can be dereferenced without a null check.
  expectDefaults(*parser.infoWithJSONObject(json(R"({"info": "camera"})")));
  expectDefaults(*parser.infoWithJSONObject(json(R"({})")));
  expectDefaults(*parser.infoWithJSONObject(json(R"([1, 2])")));
}

}  // namespace
