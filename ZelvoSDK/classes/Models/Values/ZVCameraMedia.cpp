/*
 * Copies media items, normalises their chapter and renders them as text. Both copy() here and the
 * override in ZVCameraMediaGroup rely on copyInto, which assigns all the fields and then replaces
 * the shared children with copies.
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace {

std::string orNull(const std::optional<std::string>& text) { return text ? *text : "(null)"; }

std::string dateText(const std::optional<platform::Date>& date) {
  if (!date) return "(null)";
  return platform::Value(*date).description();
}

}  // namespace

ZVCameraMediaPtr ZVCameraMedia::copy() const {
  auto media = std::make_shared<ZVCameraMedia>();
  copyInto(*media);
  return media;
}

void ZVCameraMedia::copyInto(ZVCameraMedia& target) const {
  // The assignment makes both items share their children, so the list is emptied and refilled with
  // copies. The target must be another object, or clearing it would empty the source. Null
  // children stay null, which keeps the positions.
  target = *this;
  target.groupItems.clear();
  for (const auto& item : groupItems) target.groupItems.push_back(item ? item->copy() : nullptr);
}

void ZVCameraMedia::setChapter(const std::optional<std::string>& chapter) {
  if (!chapter) {
    chapter_.reset();
    return;
  }
  // The leading integer, as a text's integer value reads: 0 when there is none.
  long value = 0;
  const char* begin = chapter->data();
  const char* end = begin + chapter->size();
  while (begin != end && (*begin == ' ' || *begin == '\t')) ++begin;
  // from_chars accepts a minus sign but neither leading blanks nor a plus, so those are skipped by
  // hand.
  if (begin != end && *begin == '+') ++begin;
  // On failure value keeps its 0, so "abc" is stored as "00", while " +7x" gives "07". The width
  // of two is a minimum: "123" stays "123".
  std::from_chars(begin, end, value);
  char text[24];
  std::snprintf(text, sizeof text, "%02ld", value);
  chapter_ = text;
}

std::string ZVCameraMedia::identifier() const {
  return orNull(cardId) + "|" + orNull(folder) + "|" + orNull(groupId) + "|" + orNull(chapter_) + "|" + orNull(fileId) +
         "|" + orNull(name);
}

bool ZVCameraMedia::isPartOfGroup() const {
  return (type == ZVCameraMediaTypePhoto || type == ZVCameraMediaTypeVideo) && groupType != 0;
}

std::string ZVCameraMedia::description() const {
  std::ostringstream text;
  text << "<ZVCameraMedia: " << static_cast<const void*>(this) << ", identifier: " << identifier()
       << ", cardId: " << orNull(cardId) << ", folder: " << orNull(folder) << ", groupId: " << orNull(groupId)
       << ", chapter: " << orNull(chapter_) << ", fildId: " << orNull(fileId) << ", name: " << orNull(name)
       << ", createDate: " << dateText(createDate) << ", modifyDate: " << dateText(modifyDate)
       << "  optionalProperties: " << platform::Value(optionalProperties).description() << ">";
  return text.str();
}
