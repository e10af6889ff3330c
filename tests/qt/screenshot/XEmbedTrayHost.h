#pragma once
// A tray host for the X server a test draws on, as a desktop panel is one: it owns the screen's
// system tray selection, docks the icons that ask (the XEmbed tray protocol) into a panel window
// along the screen's top or bottom edge, and reads any window's place on the screen back from
// the server. Its own connection and thread; any thread.

#include <xcb/xcb.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qt_test {

class XEmbedTrayHost {
 public:
  enum class Edge { Top, Bottom };
  static constexpr int kPanelHeight = 32;
  static constexpr int kIconSize = 24;

  // Connects to $DISPLAY and takes the tray selection; valid() tells whether it could.
  explicit XEmbedTrayHost(Edge edge);
  ~XEmbedTrayHost();
  XEmbedTrayHost(const XEmbedTrayHost&) = delete;
  XEmbedTrayHost& operator=(const XEmbedTrayHost&) = delete;

  bool valid() const { return panel_ != XCB_WINDOW_NONE; }
  // Moves the panel to `edge`, and the icons with it.
  void moveTo(Edge edge);
  size_t dockedCount() const;

  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Rect screen() const { return {0, 0, screenWidth_, screenHeight_}; }
  Rect panel() const;
  // A window's place in screen coordinates, as the server has it.
  std::optional<Rect> geometryOf(uint32_t window) const;

 private:
  void run();
  void dock(xcb_window_t icon);
  void placeIcons();
  xcb_atom_t atom(const char* name) const;

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_window_t panel_ = XCB_WINDOW_NONE;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  xcb_atom_t opcode_ = XCB_ATOM_NONE;
  mutable std::mutex mutex_;
  Edge edge_;
  std::vector<xcb_window_t> icons_;
  int placements_ = 0;  // each placement moves the icons a little, so that they hear of it
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace qt_test
