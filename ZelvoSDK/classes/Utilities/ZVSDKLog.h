#pragma once
// The camera SDK's log: 27 named components with a level each, a global switch kept in user
// defaults, and a writer (the host's handler, else the system log).
// Any thread may call anything here. Level reads are lock-free atomic loads, cheap enough for
// every call site; settings writes are applied at once under one lock, so a read made after a
// write returns sees it. The switch and levels saved by an earlier run are restored when the
// library loads, before any settings read or write takes effect: the first one waits for it.
// The writer runs on the thread of the call site.

#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

enum ZVSDKLogLevel : int32_t {
  ZVSDKLogLevelOff = 0,
  ZVSDKLogLevelCritical = 2,
  ZVSDKLogLevelError = 3,
  ZVSDKLogLevelInfo = 5,
  ZVSDKLogLevelDebug = 6,
  ZVSDKLogLevelTrace = 7,
};

// A log writer: dotted component name (null for an id that names no component), level, source
// file name, line, formatted message. It may be called from many threads at once.
using ZVSDKLogWriter = void (*)(const char* component, int32_t level, const char* file, int32_t line,
                                const char* message);
// A registration hook: the component's id variable and its registration name.
using ZVSDKLogComponentRegister = void (*)(int32_t* componentId, const char* name);

extern "C" {

// Formats the message (printf conventions) and hands it to the writer in force. Tests neither the
// level nor the switch: call sites do that first, through ZVLOG.
void ZVSDK_LOG(int32_t component, int32_t level, const char* file, int32_t line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void ZVSDK_LOGV(int32_t component, int32_t level, const char* file, int32_t line, const char* format, va_list args)
    __attribute__((format(printf, 5, 0)));

// Registers a component under `name` (underscores become dots) and stores its id in `componentId`.
void ZVSDKLOG_REGISTER_COMPONENT(int32_t* componentId, const char* name);
// The dotted name of a component, or null when `component` names none. The text lives as long as
// the process.
const char* ZVLOG_GET_COMPONENT_NAME(int32_t component);

ZVSDKLogWriter zvsdk_log_get(void);
ZVSDKLogComponentRegister zvsdk_log_component_register_get(void);
// The default writer: the system log, one category per component.
void zvsdk_os_log(const char* component, int32_t level, const char* file, int32_t line, const char* message);
void zvsdk_os_log_component_register(int32_t* componentId, const char* name);

// The component ids, set when the library loads (0 to 26, in this order).
extern int32_t ZVLOG_ZelvoSDK;
extern int32_t ZVLOG_ZelvoSDK_Camera_Scanner;
extern int32_t ZVLOG_ZelvoSDK_Camera_Connector;
extern int32_t ZVLOG_ZelvoSDK_Camera;
extern int32_t ZVLOG_ZelvoSDK_Stream;
extern int32_t ZVLOG_ZelvoSDK_Stream_Dual_Output;
extern int32_t ZVLOG_ZelvoSDK_Camera_Roll;
extern int32_t ZVLOG_ZelvoSDK_Album;
extern int32_t ZVLOG_ZelvoSDK_BLE;
extern int32_t ZVLOG_ZelvoSDK_MDNS;
extern int32_t ZVLOG_ZelvoSDK_WiFi_Command_Sender;
extern int32_t ZVLOG_ZelvoSDK_BLE_Command_Sender;
extern int32_t ZVLOG_ZelvoSDK_Status_Updater_Manager;
extern int32_t ZVLOG_ZelvoSDK_WiFi_Status_Updater;
extern int32_t ZVLOG_ZelvoSDK_BLE_Status_Updater;
extern int32_t ZVLOG_ZelvoSDK_BLE_Seserializer;
extern int32_t ZVLOG_ZelvoSDK_BLE_Sensors;
extern int32_t ZVLOG_ZelvoSDK_OTA;
extern int32_t ZVLOG_ZelvoSDK_HTTP_Async_Task;
extern int32_t ZVLOG_ZelvoSDK_Network_Management;
extern int32_t ZVLOG_ZelvoSDK_WiFi_NetworkMonitor;
extern int32_t ZVLOG_ZelvoSDK_Camera_Location_Service;
extern int32_t ZVLOG_ZelvoSDK_WiFi_Hotspot_Helper;
extern int32_t ZVLOG_ZelvoSDK_Camera_WiFi_Monitor;
extern int32_t ZVLOG_ZelvoSDK_Camera_Feature_Keep_Alive;
extern int32_t ZVLOG_ZelvoSDK_Camera_Webcam;
extern int32_t ZVLOG_ZelvoSDK_Camera_Feature_Webcam;

}  // extern "C"

class ZVSDKLog {
 public:
  // Null brings back the default writer. A call site running at the same moment may still use the
  // previous writer.
  static void setLogHandler(ZVSDKLogWriter handler);

  // Stores the switch ("zelvo.sdk.log.enable") and flushes the user defaults. With the switch off
  // every level reads 0 and setLevel, save and load do nothing; the levels are kept.
  static void setEnable(bool enable);
  static bool isEnabled();

  static std::string_view levelName(int32_t level);
  // "All" for an id that names no component.
  static std::string componentName(uint64_t component);
  static uint64_t numberOfComponents();

  // An id that names no component sets every component.
  static void setLevel(int32_t level, uint64_t component);
  // 0 with the switch off; an id that names no component reads component 0.
  static int32_t levelForComponent(uint64_t component);

  // Writes every level under "loglevel.component.<dotted name>" and flushes the user defaults.
  static void save();
  // Re-reads the switch from the user defaults, then, when it is on, restores the saved levels;
  // a component without a saved level keeps its own.
  static void load();

  // Log files are named here for a host that writes them from its handler; the SDK writes none.
  static std::filesystem::path logFileDir();
  // Index 0 is "ZelvoSDK.log", index ±n is "ZelvoSDK.log.<n-1>".
  static std::filesystem::path logFilePathWithIndex(int64_t index);
  // Every entry below logFileDir() whose relative path begins with "ZelvoSDK.log".
  static std::vector<std::filesystem::path> logFiles();
  // Bytes of logFiles(); an entry whose size can't be read adds nothing.
  static uint64_t totalStorage();

  // The logging queue: the library queues the load-time restore of the saved levels on it.
  static platform::DispatchQueuePtr loggingQueue();
};

// The last path component of a source path, for the file argument of ZVSDK_LOG.
constexpr const char* zvsdkSourceFileName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/') name = p + 1;
  }
  return name;
}

// The call-site form: tests the component's level first, so neither the format nor its arguments
// are evaluated for a message that is not written.
#define ZVLOG(component, level, ...)                                                                        \
  do {                                                                                                      \
    const int32_t zvlog_component_ = (component);                                                           \
    const int32_t zvlog_level_ = (level);                                                                   \
    if (ZVSDKLog::levelForComponent(static_cast<uint64_t>(zvlog_component_)) >= zvlog_level_)              \
      ZVSDK_LOG(zvlog_component_, zvlog_level_, zvsdkSourceFileName(__FILE__), __LINE__, __VA_ARGS__);     \
  } while (0)
