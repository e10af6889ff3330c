#pragma once
// Points, sizes, rectangles and edge insets in points.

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

  double maxX() const { return x + size.width; }
  double maxY() const { return y + size.height; }
  // Whether the point lies inside: the minimum edges belong to the rectangle, the maximum edges
  // do not, so two rectangles side by side never both hold a point.
  bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  bool operator==(const EdgeInsets&) const = default;
};

}  // namespace platform
