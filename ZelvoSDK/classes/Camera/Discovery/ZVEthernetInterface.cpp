/*
 * Builds the log text of an interface, passing the name through PrintableText and inserting both
 * addresses as they are.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVEthernetInterface.h"

#include <cstdio>

#include "platform/foundation/PrintableText.h"

std::string ZVEthernetInterface::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "<ZVEthernetInterface: %p, name: ", static_cast<const void*>(this));
  return head + platform::PrintableText::of(name_) + ", local address: " + localAddress_ +
         ", remote address: " + remoteAddress_ + ">";
}
