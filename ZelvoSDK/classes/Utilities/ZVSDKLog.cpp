/*
 * Holds the component table, the level tests and the path of a log message from call site to
 * writer. A static object at the end registers the components in id order and queues the restore
 * of the saved settings. Settings calls first pass through awaitLoadTimeRestore, then take
 * writeMutex if they write. A message is formatted, escaped if it holds control characters, and
 * handed to the host's handler or to zvsdk_os_log, which finds the system log category by dotted
 * name. Registration and the category map therefore have to use the same dotted form.
 */
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "ZelvoSDK/classes/Utilities/ZVSDKInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PrintableText.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// A fixed array bounds the table, so its strings stay in place and pointers to their text remain
// valid as components are added.
constexpr size_t kMaxComponents = 128;
constexpr std::string_view kEnableKey = "zelvo.sdk.log.enable";
constexpr std::string_view kLevelKeyPrefix = "loglevel.component.";
constexpr std::string_view kLogSubsystem = "com.zelvo.sdk";
constexpr std::string_view kLogFileName = "ZelvoSDK.log";

// Process-wide logging state. Names are written once, before the count that publishes them, so
// readers need no lock; levels and the switch are atomics. Settings writes and registration are
// serialised by writeMutex.
struct LogState {
  // The restore of the saved switch and levels that the library starts when it loads; every
  // settings read and write waits for it, so none runs before it or is undone by it.
  std::once_flag loadTimeRestore;
  std::mutex writeMutex;
  std::atomic<bool> enabled{false};
  std::atomic<size_t> count{0};
  std::array<std::string, kMaxComponents> names;
  std::array<std::atomic<int32_t>, kMaxComponents> levels{};
  std::atomic<ZVSDKLogWriter> handler{nullptr};

  // The default writer's per-component categories, filled by its registration hook.
  std::shared_mutex handlesMutex;
  // The transparent comparator lets the default writer look up a component by string_view without
  // building a string for each message.
  std::map<std::string, std::string, std::less<>> handles;
};

// Never destroyed: threads may still log while the process exits.
LogState& logState() {
  // Built on first use, so it is ready for the static initialiser that registers the components.
  static LogState* state = new LogState;
  return *state;
}

// "ZelvoSDK_BLE_Sensors" becomes "ZelvoSDK.BLE.Sensors". The dotted form is what writers receive
// and what the saved level keys contain.
std::string dottedName(std::string_view registrationName) {
  std::string name(registrationName);
  for (char& c : name) {
    if (c == '_') c = '.';
  }
  return name;
}

std::string levelKey(const std::string& dottedComponentName) {
  return std::string(kLevelKeyPrefix) + dottedComponentName;
}

// Under writeMutex. An id that names no component sets them all.
void setLevelLocked(LogState& state, int32_t level, uint64_t component) {
  // The id is unsigned, so a caller's -1 converts to a huge value, fails the range test and takes
  // the path that sets all components.
  const size_t count = state.count.load(std::memory_order_acquire);
  if (component < count) {
    state.levels[component].store(level, std::memory_order_relaxed);
    return;
  }
  for (size_t i = 0; i < count; ++i) state.levels[i].store(level, std::memory_order_relaxed);
}

// Values without a case, such as 0, 1 and 4, return false and leave the type unset, so the caller
// must test the result before using it.
bool logTypeForLevel(int32_t level, platform::LogType* type) {
  switch (level) {
    case ZVSDKLogLevelCritical: *type = platform::LogType::Fault; return true;
    case ZVSDKLogLevelError: *type = platform::LogType::Error; return true;
    case ZVSDKLogLevelInfo: *type = platform::LogType::Info; return true;
    case ZVSDKLogLevelDebug: *type = platform::LogType::Debug; return true;
    case ZVSDKLogLevelTrace: *type = platform::LogType::Default; return true;
    default: return false;
  }
}

// Under writeMutex: the switch from the user defaults, then, when it is on, the saved levels.
void restoreLocked(LogState& state) {
  auto& defaults = platform::UserDefaults::standard();
  const bool enabled = defaults.boolForKey(kEnableKey);
  state.enabled.store(enabled, std::memory_order_relaxed);
  // With the saved switch off the levels in memory are left as they are and the saved ones are not
  // read.
  if (!enabled) return;
  const size_t count = state.count.load(std::memory_order_relaxed);
  for (size_t i = 0; i < count; ++i) {
    const std::string key = levelKey(state.names[i]);
    // Tests that the key exists before reading it as an integer, so a component with no saved
    // level isn't overwritten by whatever a missing key reads as.
    if (!defaults.object(key)) continue;
    setLevelLocked(state, static_cast<int32_t>(defaults.integerForKey(key)), i);
  }
}

// The state once the load-time restore has run (on the first caller, or on the logging queue).
// Before the library has registered its components there is nothing to restore yet.
LogState& awaitLoadTimeRestore() {
  // Call this without holding writeMutex: the restore locks it inside call_once, and the mutex is
  // not recursive. Returning early at a count of 0 leaves the once flag unused; otherwise a call
  // before registration would spend the only restore on an empty table.
  LogState& state = logState();
  if (state.count.load(std::memory_order_acquire) == 0) return state;
  std::call_once(state.loadTimeRestore, [&state] {
    std::lock_guard lock(state.writeMutex);
    restoreLocked(state);
  });
  return state;
}

}  // namespace

extern "C" {

// These are zero until registration stores the real ids, so before that each one reads as
// component 0.
int32_t ZVLOG_ZelvoSDK;
int32_t ZVLOG_ZelvoSDK_Camera_Scanner;
int32_t ZVLOG_ZelvoSDK_Camera_Connector;
int32_t ZVLOG_ZelvoSDK_Camera;
int32_t ZVLOG_ZelvoSDK_Stream;
int32_t ZVLOG_ZelvoSDK_Stream_Dual_Output;
int32_t ZVLOG_ZelvoSDK_Camera_Roll;
int32_t ZVLOG_ZelvoSDK_Album;
int32_t ZVLOG_ZelvoSDK_BLE;
int32_t ZVLOG_ZelvoSDK_MDNS;
int32_t ZVLOG_ZelvoSDK_WiFi_Command_Sender;
int32_t ZVLOG_ZelvoSDK_BLE_Command_Sender;
int32_t ZVLOG_ZelvoSDK_Status_Updater_Manager;
int32_t ZVLOG_ZelvoSDK_WiFi_Status_Updater;
int32_t ZVLOG_ZelvoSDK_BLE_Status_Updater;
int32_t ZVLOG_ZelvoSDK_BLE_Seserializer;
int32_t ZVLOG_ZelvoSDK_BLE_Sensors;
int32_t ZVLOG_ZelvoSDK_OTA;
int32_t ZVLOG_ZelvoSDK_HTTP_Async_Task;
int32_t ZVLOG_ZelvoSDK_Network_Management;
int32_t ZVLOG_ZelvoSDK_WiFi_NetworkMonitor;
int32_t ZVLOG_ZelvoSDK_Camera_Location_Service;
int32_t ZVLOG_ZelvoSDK_WiFi_Hotspot_Helper;
int32_t ZVLOG_ZelvoSDK_Camera_WiFi_Monitor;
int32_t ZVLOG_ZelvoSDK_Camera_Feature_Keep_Alive;
int32_t ZVLOG_ZelvoSDK_Camera_Webcam;
int32_t ZVLOG_ZelvoSDK_Camera_Feature_Webcam;

void ZVSDK_LOG(int32_t component, int32_t level, const char* file, int32_t line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ZVSDK_LOGV(component, level, file, line, format, args);
  va_end(args);
}

void ZVSDK_LOGV(int32_t component, int32_t level, const char* file, int32_t line, const char* format, va_list args) {
  if (format == nullptr) return;
  char buffer[512];
  va_list measure;
  // The first vsnprintf consumes the list it is given, so it works on a copy and leaves args
  // intact for a second pass over a long message.
  va_copy(measure, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, measure);
  va_end(measure);
  if (length < 0) return;
  std::string longMessage;
  const char* message = buffer;
  // The length excludes the terminator: 511 characters fit in the 512-byte buffer, while 512 need
  // the heap string. The second pass is given size() + 1 so that the terminator lands on the
  // string's own.
  if (static_cast<size_t>(length) >= sizeof buffer) {
    longMessage.resize(static_cast<size_t>(length));
    std::vsnprintf(longMessage.data(), longMessage.size() + 1, format, args);
    message = longMessage.c_str();
  }
  // Messages carry text from cameras and files: each reaches the writer as one line, its control
  // characters escaped.
  std::string escaped;
  if (platform::PrintableText::hasControlCharacters(message)) {
    escaped = platform::PrintableText::of(message);
    message = escaped.c_str();
  }
  // The message points into locals of this call, so a handler that wants to keep it must copy the
  // text. An id out of range passes a null name, which the default writer drops.
  zvsdk_log_get()(ZVLOG_GET_COMPONENT_NAME(component), level, file ? file : "", line, message);
}

void ZVSDKLOG_REGISTER_COMPONENT(int32_t* componentId, const char* name) {
  if (name == nullptr) return;
  LogState& state = logState();
  {
    std::lock_guard lock(state.writeMutex);
    const size_t index = state.count.load(std::memory_order_relaxed);
    // A full table gives the id -1 and skips the hook as well. Names aren't checked for
    // duplicates: registering one twice takes two slots.
    if (index >= kMaxComponents) {
      if (componentId) *componentId = -1;
      return;
    }
    state.names[index] = dottedName(name);
    state.levels[index].store(0, std::memory_order_relaxed);
    if (componentId) *componentId = static_cast<int32_t>(index);
    // The release store comes last and pairs with the acquire loads of the count, so a reader that
    // sees the new count also sees the finished name. Moving it up would let readers see a
    // half-written string.
    state.count.store(index + 1, std::memory_order_release);
  }
  zvsdk_log_component_register_get()(componentId, name);
}

const char* ZVLOG_GET_COMPONENT_NAME(int32_t component) {
  const LogState& state = logState();
  if (component < 0 || static_cast<size_t>(component) >= state.count.load(std::memory_order_acquire)) return nullptr;
  return state.names[static_cast<size_t>(component)].c_str();
}

ZVSDKLogWriter zvsdk_log_get(void) {
  ZVSDKLogWriter handler = logState().handler.load(std::memory_order_acquire);
  return handler ? handler : zvsdk_os_log;
}

// Does not depend on the handler, so the default writer's categories are filled even while a host
// handler is set, and are there when it is removed.
ZVSDKLogComponentRegister zvsdk_log_component_register_get(void) { return zvsdk_os_log_component_register; }

void zvsdk_os_log(const char* component, int32_t level, const char* file, int32_t line, const char* message) {
  if (component == nullptr || message == nullptr) return;
  platform::LogType type;
  if (!logTypeForLevel(level, &type)) return;
  LogState& state = logState();
  // Shared, so several threads can write at once; only registration takes this lock exclusively.
  // It is held through the write because the category string lives in the map.
  std::shared_lock lock(state.handlesMutex);
  auto handle = state.handles.find(std::string_view(component));
  if (handle == state.handles.end()) return;
  platform::SystemLog::write(kLogSubsystem, handle->second, type, message);
}

void zvsdk_os_log_component_register(int32_t* /*componentId*/, const char* name) {
  if (name == nullptr) return;
  std::string dotted = dottedName(name);
  LogState& state = logState();
  std::unique_lock lock(state.handlesMutex);
  // Key and category are the same dotted text, so registering a name again changes nothing.
  state.handles.insert_or_assign(dotted, dotted);
}

}  // extern "C"

void ZVSDKLog::setLogHandler(ZVSDKLogWriter handler) {
  logState().handler.store(handler, std::memory_order_release);
}

void ZVSDKLog::setEnable(bool enable) {
  // Waiting first matters: a restore running later would replace the new switch with the saved
  // one. Turning the switch on does not load saved levels; that takes load().
  LogState& state = awaitLoadTimeRestore();
  std::lock_guard lock(state.writeMutex);
  auto& defaults = platform::UserDefaults::standard();
  defaults.set(kEnableKey, platform::Value(enable));
  defaults.synchronize();
  state.enabled.store(enable, std::memory_order_relaxed);
}

bool ZVSDKLog::isEnabled() { return awaitLoadTimeRestore().enabled.load(std::memory_order_relaxed); }

std::string_view ZVSDKLog::levelName(int32_t level) {
  switch (level) {
    case ZVSDKLogLevelOff: return "Off";
    case ZVSDKLogLevelCritical: return "Critical";
    case ZVSDKLogLevelError: return "Error";
    case ZVSDKLogLevelInfo: return "Info";
    case ZVSDKLogLevelDebug: return "Debug";
    case ZVSDKLogLevelTrace: return "Trace";
    default: return "Unknown";
  }
}

std::string ZVSDKLog::componentName(uint64_t component) {
  const LogState& state = logState();
  // Needs only the published count, not the restored settings, so it doesn't wait for the restore.
  if (component >= state.count.load(std::memory_order_acquire)) return "All";
  return state.names[component];
}

uint64_t ZVSDKLog::numberOfComponents() { return logState().count.load(std::memory_order_acquire); }

void ZVSDKLog::setLevel(int32_t level, uint64_t component) {
  LogState& state = awaitLoadTimeRestore();
  std::lock_guard lock(state.writeMutex);
  // Tested under the lock, so setEnable can't change the switch between this test and the store.
  if (!state.enabled.load(std::memory_order_relaxed)) return;
  setLevelLocked(state, level, component);
}

int32_t ZVSDKLog::levelForComponent(uint64_t component) {
  const LogState& state = awaitLoadTimeRestore();
  // ZVLOG writes a message when this result is at least the message's level. At level 5, Error (3)
  // passes and Debug (6) does not; a result of 0 stops everything from Critical (2) up.
  if (!state.enabled.load(std::memory_order_relaxed)) return 0;
  const size_t count = state.count.load(std::memory_order_acquire);
  if (component < count) return state.levels[component].load(std::memory_order_relaxed);
  return count > 0 ? state.levels[0].load(std::memory_order_relaxed) : 0;
}

void ZVSDKLog::save() {
  LogState& state = awaitLoadTimeRestore();
  std::lock_guard lock(state.writeMutex);
  if (!state.enabled.load(std::memory_order_relaxed)) return;
  auto& defaults = platform::UserDefaults::standard();
  const size_t count = state.count.load(std::memory_order_relaxed);
  for (size_t i = 0; i < count; ++i) {
    // Stores the level under the key that restoreLocked rebuilds from the same name, so renaming a
    // component orphans its saved level.
    defaults.set(levelKey(state.names[i]), platform::Value(state.levels[i].load(std::memory_order_relaxed)));
  }
  defaults.synchronize();
}

void ZVSDKLog::load() {
  // If this is the first settings call, the defaults are read twice, which gives the same result
  // unless they change in between.
  LogState& state = awaitLoadTimeRestore();
  std::lock_guard lock(state.writeMutex);
  restoreLocked(state);
}

std::filesystem::path ZVSDKLog::logFileDir() {
  return platform::FileManager::userDirectory(platform::UserDirectory::Logs);
}

std::filesystem::path ZVSDKLog::logFilePathWithIndex(int64_t index) {
  // The magnitude in unsigned arithmetic, so that the most negative index has one too.
  const uint64_t n = index < 0 ? uint64_t{0} - static_cast<uint64_t>(index) : static_cast<uint64_t>(index);
  std::string name(kLogFileName);
  // Index 1 gives "ZelvoSDK.log.0" and -3 gives "ZelvoSDK.log.2". The test for 0 also keeps n - 1
  // from wrapping round.
  if (n != 0) name += "." + std::to_string(n - 1);
  return logFileDir() / name;
}

std::vector<std::filesystem::path> ZVSDKLog::logFiles() {
  const std::filesystem::path dir = logFileDir();
  std::vector<std::filesystem::path> files;
  for (const auto& relative : platform::FileManager::subpaths(dir)) {
    // The prefix is matched against the path relative to the directory: "ZelvoSDK.log.0" is taken,
    // "old/ZelvoSDK.log" is not.
    if (relative.native().starts_with(kLogFileName)) files.push_back(dir / relative);
  }
  return files;
}

uint64_t ZVSDKLog::totalStorage() {
  uint64_t total = 0;
  for (const auto& file : logFiles()) total += platform::FileManager::fileSize(file).value_or(0);
  return total;
}

platform::DispatchQueuePtr ZVSDKLog::loggingQueue() {
  // Created on first use because the static initialiser below needs it, and never deleted, so it
  // outlives static destruction.
  static auto* queue = new platform::DispatchQueuePtr(platform::DispatchQueue::createConcurrent("com.zelvo.sdk.logging"));
  return *queue;
}

namespace {

struct ComponentRegistration {
  int32_t* id;
  const char* name;
};

// In id order.
const ComponentRegistration kComponents[] = {
    {&ZVLOG_ZelvoSDK, "ZelvoSDK"},
    {&ZVLOG_ZelvoSDK_Camera_Scanner, "ZelvoSDK_Camera_Scanner"},
    {&ZVLOG_ZelvoSDK_Camera_Connector, "ZelvoSDK_Camera_Connector"},
    {&ZVLOG_ZelvoSDK_Camera, "ZelvoSDK_Camera"},
    {&ZVLOG_ZelvoSDK_Stream, "ZelvoSDK_Stream"},
    {&ZVLOG_ZelvoSDK_Stream_Dual_Output, "ZelvoSDK_Stream_Dual_Output"},
    {&ZVLOG_ZelvoSDK_Camera_Roll, "ZelvoSDK_Camera_Roll"},
    {&ZVLOG_ZelvoSDK_Album, "ZelvoSDK_Album"},
    {&ZVLOG_ZelvoSDK_BLE, "ZelvoSDK_BLE"},
    {&ZVLOG_ZelvoSDK_MDNS, "ZelvoSDK_MDNS"},
    {&ZVLOG_ZelvoSDK_WiFi_Command_Sender, "ZelvoSDK_WiFi_Command_Sender"},
    {&ZVLOG_ZelvoSDK_BLE_Command_Sender, "ZelvoSDK_BLE_Command_Sender"},
    {&ZVLOG_ZelvoSDK_Status_Updater_Manager, "ZelvoSDK_Status_Updater_Manager"},
    {&ZVLOG_ZelvoSDK_WiFi_Status_Updater, "ZelvoSDK_WiFi_Status_Updater"},
    {&ZVLOG_ZelvoSDK_BLE_Status_Updater, "ZelvoSDK_BLE_Status_Updater"},
    {&ZVLOG_ZelvoSDK_BLE_Seserializer, "ZelvoSDK_BLE_Seserializer"},
    {&ZVLOG_ZelvoSDK_BLE_Sensors, "ZelvoSDK_BLE_Sensors"},
    {&ZVLOG_ZelvoSDK_OTA, "ZelvoSDK_OTA"},
    {&ZVLOG_ZelvoSDK_HTTP_Async_Task, "ZelvoSDK_HTTP_Async_Task"},
    {&ZVLOG_ZelvoSDK_Network_Management, "ZelvoSDK_Network_Management"},
    {&ZVLOG_ZelvoSDK_WiFi_NetworkMonitor, "ZelvoSDK_WiFi_NetworkMonitor"},
    {&ZVLOG_ZelvoSDK_Camera_Location_Service, "ZelvoSDK_Camera_Location_Service"},
    {&ZVLOG_ZelvoSDK_WiFi_Hotspot_Helper, "ZelvoSDK_WiFi_Hotspot_Helper"},
    {&ZVLOG_ZelvoSDK_Camera_WiFi_Monitor, "ZelvoSDK_Camera_WiFi_Monitor"},
    {&ZVLOG_ZelvoSDK_Camera_Feature_Keep_Alive, "ZelvoSDK_Camera_Feature_Keep_Alive"},
    {&ZVLOG_ZelvoSDK_Camera_Webcam, "ZelvoSDK_Camera_Webcam"},
    {&ZVLOG_ZelvoSDK_Camera_Feature_Webcam, "ZelvoSDK_Camera_Feature_Webcam"},
};

// What the library does once when it is loaded, before any other SDK code runs: the version line
// on the console, the components, then the restore of the saved switch and levels, started on the
// logging queue (a settings call made before it has run runs it first, and waits for it).
struct LibraryLoad {
  LibraryLoad() {
    ZVSDKInfo::writeVersionToConsole();
    // Ids are handed out in call order, so a component's place in the table is its id:
    // ZelvoSDK_BLE, the ninth entry, gets 8. Inserting an entry shifts the ids after it.
    for (const auto& component : kComponents) ZVSDKLOG_REGISTER_COMPONENT(component.id, component.name);
    // Must follow registration, since with no components the call returns without restoring. It is
    // queued so that loading the library needn't wait for the user defaults; if a settings call
    // gets there first, call_once makes this one do nothing.
    ZVSDKLog::loggingQueue()->asyncBarrier([] { awaitLoadTimeRestore(); });
  }
};

// Its constructor runs during static initialisation, so anything it comes to use must already work
// then, as the state and queue built on first use do.
const LibraryLoad libraryLoad;

}  // namespace
