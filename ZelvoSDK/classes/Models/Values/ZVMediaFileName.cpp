/*
 * Screens names byte by byte; the unsigned type keeps UTF-8 bytes from 0x80 up usable.
 */
#include "ZelvoSDK/classes/Models/Values/ZVMediaFileName.h"

bool ZVMediaFileName::isUsable(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}
