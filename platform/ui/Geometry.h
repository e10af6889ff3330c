#pragma once
// Points, sizes and rectangles in points.

namespace platform {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  Size size;
  bool operator==(const Rect&) const = default;
};

}  // namespace platform
