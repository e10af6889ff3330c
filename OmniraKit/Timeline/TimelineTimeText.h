#pragma once
// The "mm:ss" text of the timeline's time labels and trim bubbles. Minutes are shown whole, so
// an hour and more reads "62:05" rather than wrapping; a negative or non-finite time reads
// "00:00".

#include <string>

namespace TimelineTimeText {

std::string minutesSeconds(double seconds);
// The trim length label: whole minutes and seconds, rounded to the nearest second.
std::string trimLength(double seconds);

}  // namespace TimelineTimeText
