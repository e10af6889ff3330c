#pragma once
// A function of a shader library: a compute kernel, a vertex function or a fragment function,
// written in C++ and found by name. Kernels and fragment functions take whole rows, so their
// inner loops are plain loops over x with no call per texel. Vertex functions carry no code: the
// full-screen quad's texture coordinates reach the fragment function interpolated.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/gpu/ArgumentTable.h"

namespace platform::gpu {

enum class FunctionType { Vertex = 1, Fragment = 2, Kernel = 3 };

// Rows [firstRow, endRow) of slice `slice` of the thread grid, every x in [0, width). A grid of
// whole thread groups may be larger than the destination: the kernel leaves threads beyond its
// destination's edge alone.
struct ComputeRows {
  uint32_t width = 0;
  uint32_t firstRow = 0, endRow = 0;
  uint32_t slice = 0;
};
using ComputeKernel = std::function<void(const ArgumentTable& arguments, const ComputeRows& rows)>;

// One colour attachment of a render pass: a texture and the slice (cube face) it draws into.
struct RenderTarget {
  Texture* texture = nullptr;
  uint32_t slice = 0;
  uint8_t* row(uint32_t y) const { return texture->row(y, slice); }
};

// Rows [firstRow, endRow) of the render targets, every x in [0, width). The texture coordinate at
// the centre of texel (x, y) is (u0 + dudx·x + dudy·y, v0 + dvdx·x + dvdy·y).
struct FragmentRows {
  uint32_t width = 0;
  uint32_t firstRow = 0, endRow = 0;
  float u0 = 0, v0 = 0, dudx = 0, dvdx = 0, dudy = 0, dvdy = 0;
  std::span<const RenderTarget> targets;
};
using FragmentFunction = std::function<void(const ArgumentTable& arguments, const FragmentRows& rows)>;

class Function;
using FunctionPtr = std::shared_ptr<const Function>;

class Function {
 public:
  static FunctionPtr kernel(std::string name, ComputeKernel body);
  static FunctionPtr fragment(std::string name, FragmentFunction body);
  static FunctionPtr vertex(std::string name);
  // A fragment function that writes every texel of its rows' first target whenever it does not
  // fail its work: the clear of a one-attachment pass it is the first draw of is left out.
  static FunctionPtr fragmentWritingEveryTexel(std::string name, FragmentFunction body);

  const std::string& name() const { return name_; }
  FunctionType functionType() const { return type_; }
  const ComputeKernel& computeKernel() const { return kernel_; }
  const FragmentFunction& fragmentFunction() const { return fragment_; }
  bool writesEveryTexel() const { return writesEveryTexel_; }

 private:
  Function(std::string name, FunctionType type) : name_(std::move(name)), type_(type) {}

  std::string name_;
  FunctionType type_;
  ComputeKernel kernel_;
  FragmentFunction fragment_;
  bool writesEveryTexel_ = false;
};

}  // namespace platform::gpu
