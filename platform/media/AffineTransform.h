#pragma once
// A 2-D affine transform in the manner of CGAffineTransform: x' = a·x + c·y + tx,
// y' = b·x + d·y + ty. A track's display matrix, and the one a writer stores for its input.

namespace platform::media {

struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
  bool operator==(const AffineTransform&) const = default;
};

}  // namespace platform::media
