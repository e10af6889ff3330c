/*
 * Acts as a small system tray on an X server: it puts a panel window along one screen edge, owns
 * the screen's tray selection and takes in icons that ask to dock. Construction does the whole
 * handshake and then starts a thread that reads X events, adding icons on dock requests and
 * dropping them when their windows are destroyed. The icon list, the edge and the placement count
 * are shared between that thread and the caller under one mutex. The connection is used from both
 * sides, which XCB allows.
 */
#include "XEmbedTrayHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace qt_test {

namespace {

constexpr uint32_t kRequestDock = 0;

// XCB allocates replies with malloc, so they are released with free rather than delete.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

// The 0 asks the server to create the atom if no client has interned it yet; a failed request
// gives XCB_ATOM_NONE.
xcb_atom_t XEmbedTrayHost::atom(const char* name) const {
  Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : XCB_ATOM_NONE;
}

XEmbedTrayHost::XEmbedTrayHost(Edge edge) : edge_(edge) {
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  // xcb_connect returns an object even on failure, so the error is asked for here and the
  // destructor still disconnects it.
  if (xcb_connection_has_error(connection_)) return;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return;
  const xcb_screen_t* screen = screens.data;
  root_ = screen->root;
  screenWidth_ = screen->width_in_pixels;
  screenHeight_ = screen->height_in_pixels;
  opcode_ = atom("_NET_SYSTEM_TRAY_OPCODE");
  // The selection is named per screen: screen 0 gives _NET_SYSTEM_TRAY_S0.
  const xcb_atom_t selection = atom(("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber)).c_str());
  const xcb_atom_t manager = atom("MANAGER");

  const xcb_window_t panel = xcb_generate_id(connection_);
  // The values must follow the order of the mask bits. Override-redirect keeps a window manager
  // from moving the panel, and substructure events report the destruction of icons inside it.
  const uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  const Rect place = {0, edge == Edge::Top ? 0 : screenHeight_ - kPanelHeight, screenWidth_, kPanelHeight};
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, panel, root_, static_cast<int16_t>(place.x),
                    static_cast<int16_t>(place.y), static_cast<uint16_t>(place.width), static_cast<uint16_t>(place.height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(connection_, panel);
  xcb_set_selection_owner(connection_, panel, selection, XCB_CURRENT_TIME);
  // Setting an owner sends no reply, so ownership is read back. On failure panel_ stays unassigned
  // and no thread starts; disconnecting removes the window.
  Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr), &std::free);
  if (!owner || owner->owner != panel) return;
  // Tells the icons already waiting that a tray is there.
  xcb_client_message_event_t announce{};
  announce.response_type = XCB_CLIENT_MESSAGE;
  announce.format = 32;
  announce.window = root_;
  announce.type = manager;
  announce.data.data32[0] = XCB_CURRENT_TIME;
  announce.data.data32[1] = selection;
  announce.data.data32[2] = panel;
  xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&announce));
  xcb_flush(connection_);
  panel_ = panel;
  // Started last, since run() and dock() read panel_, root_ and opcode_ without further setup.
  // Requests arriving earlier wait in the connection's queue.
  thread_ = std::thread([this] { run(); });
}

XEmbedTrayHost::~XEmbedTrayHost() {
  if (thread_.joinable()) {
    // Set before the wake-up is sent, so the thread sees it when its blocking wait returns.
    stopping_ = true;
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = panel_;
    wake.type = XCB_ATOM_NONE;
    // With an empty event mask the server delivers the event to the client that created the
    // window, here this same connection.
    xcb_send_event(connection_, 0, panel_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
    xcb_flush(connection_);
    thread_.join();
  }
  if (panel_ != XCB_WINDOW_NONE) {
    // The icons go back to the screen, as a tray that quits hands them back, before the panel goes.
    std::lock_guard lock(mutex_);
    for (xcb_window_t icon : icons_) {
      xcb_unmap_window(connection_, icon);
      xcb_reparent_window(connection_, icon, root_, 0, 0);
    }
    // Destroying a window destroys its children too, so an icon still inside would go with the
    // panel.
    xcb_destroy_window(connection_, panel_);
    xcb_flush(connection_);
  }
  if (connection_) xcb_disconnect(connection_);
}

void XEmbedTrayHost::run() {
  // A null event means the connection has failed, which also ends the thread.
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
    if (stopping_) return;
    // The top bit marks events sent by a client. Dock requests come that way, so a client message,
    // 33, arrives as 161 and would miss its case unmasked.
    switch (event->response_type & ~0x80) {
      case XCB_CLIENT_MESSAGE: {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->type == opcode_ && message->format == 32 && message->data.data32[1] == kRequestDock) {
          dock(message->data.data32[2]);
        }
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        std::lock_guard lock(mutex_);
        std::erase(icons_, destroyed->window);
        break;
      }
      default:
        break;
    }
  }
}

// Runs on the event thread. A repeated request for a docked icon is ignored, and the icon is
// mapped after it is placed, so it first shows in position.
void XEmbedTrayHost::dock(xcb_window_t icon) {
  std::lock_guard lock(mutex_);
  if (std::find(icons_.begin(), icons_.end(), icon) != icons_.end()) return;
  icons_.push_back(icon);
  xcb_reparent_window(connection_, icon, panel_, 0, 0);
  placeIcons();
  xcb_map_window(connection_, icon);
  xcb_flush(connection_);
}

// The caller must hold the mutex.
void XEmbedTrayHost::placeIcons() {
  const uint32_t panelY = edge_ == Edge::Top ? 0 : static_cast<uint32_t>(screenHeight_ - kPanelHeight);
  const uint32_t panelPlace[] = {0, panelY};
  xcb_configure_window(connection_, panel_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, panelPlace);
  // A move of the panel alone tells the icons nothing: each is moved within it too.
  const uint32_t shift = static_cast<uint32_t>(placements_++ % 2);
  for (size_t i = 0; i < icons_.size(); ++i) {
    const uint32_t place[] = {static_cast<uint32_t>(screenWidth_) - 200 + static_cast<uint32_t>(i) * (kIconSize + 4) + shift,
                              (kPanelHeight - kIconSize) / 2, kIconSize, kIconSize};
    xcb_configure_window(connection_, icons_[i],
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, place);
  }
}

void XEmbedTrayHost::moveTo(Edge edge) {
  std::lock_guard lock(mutex_);
  edge_ = edge;
  placeIcons();
  xcb_flush(connection_);
}

size_t XEmbedTrayHost::dockedCount() const {
  std::lock_guard lock(mutex_);
  return icons_.size();
}

XEmbedTrayHost::Rect XEmbedTrayHost::panel() const {
  std::lock_guard lock(mutex_);
  return {0, edge_ == Edge::Top ? 0 : screenHeight_ - kPanelHeight, screenWidth_, kPanelHeight};
}

// A window's own geometry is relative to its parent, so its origin is translated to root
// coordinates. A window that no longer exists gives nullopt.
std::optional<XEmbedTrayHost::Rect> XEmbedTrayHost::geometryOf(uint32_t window) const {
  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr),
                                           &std::free);
  Reply<xcb_translate_coordinates_reply_t> origin(
      xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr),
      &std::free);
  if (!geometry || !origin) return std::nullopt;
  return Rect{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

}  // namespace qt_test
