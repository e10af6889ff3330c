/*
 * Turns a render pass into steps on the command buffer, which run later and return an empty string
 * or the text of a failure. The constructor adds the step that clears; a draw checks its state
 * while encoding and adds either a step that draws in bands or one that only reports the problem.
 * Both sides share a PendingClears, whose flag tells the clearing step that a draw has taken over
 * its work. When recording, names and draws are noted instead.
 */
#include "platform/gpu/RenderCommandEncoder.h"

#include <algorithm>
#include <cstring>

namespace platform::gpu {
namespace {

// Copied straight from the vertex buffer, so the field order and the 16-byte size have to match
// its contents.
struct Vertex {
  float x, y, u, v;
};

// The affine map from clip-space position to texture coordinate through three of the quad's
// vertices, as texel-centre start and steps of a W × H target. False for a degenerate quad.
bool interpolation(const Vertex* q, uint32_t width, uint32_t height, FragmentRows& rows) {
  // Solves a = ax·x + ay·y + c by Cramer's rule from the two edges out of vertex 0. The fourth
  // vertex is not read, so it is taken to follow the same map.
  const double x1 = q[1].x - q[0].x, y1 = q[1].y - q[0].y, x2 = q[2].x - q[0].x, y2 = q[2].y - q[0].y;
  const double det = x1 * y2 - x2 * y1;
  if (det == 0) return false;
  auto solve = [&](double a0, double a1, double a2, double& ax, double& ay, double& c) {
    ax = ((a1 - a0) * y2 - (a2 - a0) * y1) / det;
    ay = (x1 * (a2 - a0) - x2 * (a1 - a0)) / det;
    c = a0 - ax * q[0].x - ay * q[0].y;
  };
  double ux, uy, uc, vx, vy, vc;
  solve(q[0].u, q[1].u, q[2].u, ux, uy, uc);
  solve(q[0].v, q[1].v, q[2].v, vx, vy, vc);
  // Texel (px, py) has its centre at x = (px + 0.5)·2/W − 1, y = 1 − (py + 0.5)·2/H.
  const double x0 = 1.0 / width - 1.0, y0 = 1.0 - 1.0 / height;
  // For a quad over the whole target with u going from 0 at x = −1 to 1 at x = 1, ux and uc are
  // 0.5. A width of 4 then gives x0 = −0.75, u0 = 0.125 and dudx = 0.25. The row steps are negated
  // because y falls as rows go down.
  rows.u0 = static_cast<float>(ux * x0 + uy * y0 + uc);
  rows.v0 = static_cast<float>(vx * x0 + vy * y0 + vc);
  rows.dudx = static_cast<float>(ux * 2.0 / width);
  rows.dvdx = static_cast<float>(vx * 2.0 / width);
  rows.dudy = static_cast<float>(-uy * 2.0 / height);
  rows.dvdy = static_cast<float>(-vy * 2.0 / height);
  return true;
}

// Rows [firstRow, endRow) of the attachment set to its clear colour.
void clear(const RenderPassColorAttachment& a, uint32_t firstRow, uint32_t endRow) {
  Texture& t = *a.texture;
  const size_t texel = bytesPerPixel(t.pixelFormat());
  uint8_t value[16] = {};
  encodePixel(t.pixelFormat(),
              {static_cast<float>(a.clearColor.red), static_cast<float>(a.clearColor.green),
               static_cast<float>(a.clearColor.blue), static_cast<float>(a.clearColor.alpha)},
              value);
  endRow = std::min(endRow, t.height());
  if (firstRow >= endRow || t.width() == 0) return;
  // One row texel by texel, doubling what is written, then that row into every other.
  uint8_t* first = t.row(firstRow, a.slice);
  const size_t rowBytes = size_t(t.width()) * texel;
  std::memcpy(first, value, texel);
  // A row of five 4-byte texels grows through 4, 8, 16 and 20 bytes. n is at most done, so the
  // source and target of a copy never overlap.
  for (size_t done = texel; done < rowBytes;) {
    const size_t n = std::min(done, rowBytes - done);
    std::memcpy(first + done, first, n);
    done += n;
  }
  for (uint32_t y = firstRow + 1; y < endRow; ++y) std::memcpy(t.row(y, a.slice), first, rowBytes);
}

void clear(const RenderPassColorAttachment& a) { clear(a, 0, a.texture->height()); }

std::string attachmentName(const RenderPassColorAttachment& a) {
  return a.texture->label() + "[" + std::to_string(a.slice) + "]";
}

}  // namespace

RenderCommandEncoder::RenderCommandEncoder(CommandBufferPtr buffer, const RenderPassDescriptor& descriptor)
    : CommandEncoder(std::move(buffer), "render"), descriptor_(descriptor) {
  if (recording()) {
    for (const RenderPassColorAttachment& a : descriptor_.colorAttachments)
      if (a.texture) recorded_.attachments.push_back(attachmentName(a));
    return;
  }
  std::vector<RenderPassColorAttachment> clears;
  for (const RenderPassColorAttachment& a : descriptor_.colorAttachments)
    if (a.texture && a.loadAction == LoadAction::Clear) clears.push_back(a);
  if (clears.empty()) return;
  pendingClears_ = std::make_shared<PendingClears>();
  pendingClears_->attachments = clears;
  // The flag is read when the step runs, not when it is added, so a draw encoded later can still
  // take the clear over.
  buffer_->addStep([clears, pending = pendingClears_] {
    if (pending->takenByDraw) return std::string();
    for (const RenderPassColorAttachment& a : clears) {
      if (a.level != 0 || a.slice >= a.texture->sliceCount()) return std::string("render target slice out of range");
      clear(a);
    }
    return std::string();
  });
}

void RenderCommandEncoder::setVertexBuffer(BufferPtr buffer, size_t offset, size_t index) {
  // The label is read first, as the pointer is moved away below. vertex_ is kept apart from the
  // bindings the fragment function gets, so the two can use the same index.
  if (recording()) recorded_.vertexBuffers[index] = labelOf(buffer);
  vertex_.setBuffer(std::move(buffer), offset, index);
}

void RenderCommandEncoder::drawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount) {
  if (recording()) {
    if (pipeline_) {
      recorded_.pipeline = (pipeline_->vertexFunction() ? pipeline_->vertexFunction()->name() : std::string()) + "/" +
                           (pipeline_->fragmentFunction() ? pipeline_->fragmentFunction()->name() : std::string());
    }
    recordWork(std::string(type == PrimitiveType::TriangleStrip ? "draw triangleStrip " : "draw ") +
               std::to_string(vertexStart) + " " + std::to_string(vertexCount));
    return;
  }
  if (!pipeline_ || !pipeline_->fragmentFunction() || !pipeline_->fragmentFunction()->fragmentFunction()) {
    buffer_->addStep([] { return std::string("draw without a render pipeline"); });
    return;
  }
  if (type != PrimitiveType::TriangleStrip || vertexCount != 4) {
    buffer_->addStep([] { return std::string("only a full-screen quad (a 4-vertex triangle strip) is drawn"); });
    return;
  }
  std::vector<RenderTarget> targets;
  // Goes into the step beside targets, whose bare pointers would not keep the textures alive.
  std::vector<TexturePtr> held;
  std::string problem;
  for (size_t i = 0; i < descriptor_.colorAttachments.size(); ++i) {
    const RenderPassColorAttachment& a = descriptor_.colorAttachments[i];
    if (!a.texture) continue;
    // Formats are looked up by attachment index, but targets closes the gaps: attachments 0 and 2
    // become targets 0 and 1.
    const PixelFormat expected = pipeline_->colorAttachmentPixelFormat(i);
    if (expected != PixelFormat::Invalid && expected != a.texture->pixelFormat())
      problem = "attachment " + std::to_string(i) + " is not in the pipeline's pixel format";
    if (a.level != 0 || a.slice >= a.texture->sliceCount()) problem = "render target slice out of range";
    if (!targets.empty() && (a.texture->width() != targets[0].texture->width() ||
                             a.texture->height() != targets[0].texture->height())) {
      problem = "render targets of different sizes";
    }
    targets.push_back({a.texture.get(), a.slice});
    held.push_back(a.texture);
  }
  const std::span<const uint8_t> quad = vertex_.bytes(0);
  // The buffer has to reach the end of the quad's last vertex: 64 bytes from vertex 0, 128 from
  // vertex 4. Widening first keeps a large vertexStart from wrapping in the addition.
  if (quad.size() < (size_t{vertexStart} + 4) * sizeof(Vertex)) problem = "no quad at vertex buffer 0";
  if (!problem.empty()) {
    buffer_->addStep([problem] { return problem; });
    return;
  }
  // The step works on copies, so bindings changed for a later draw do not reach this one.
  ArgumentTable arguments = bindings_;
  arguments.resetFailure();
  ArgumentTable vertex = vertex_;
  // The first draw clears the pass's attachments itself, band by band just before drawing each
  // band, while those rows are in the cache, or not at all when its function writes every texel;
  // the pass's own clear then does nothing. Every attachment is a target of the draw, and a check
  // that fails leaves the clear to the pass.
  std::vector<RenderPassColorAttachment> clears;
  if (pendingClears_ && !pendingClears_->takenByDraw) {
    bool inRange = true;
    for (const RenderPassColorAttachment& a : pendingClears_->attachments)
      inRange = inRange && a.level == 0 && a.slice < a.texture->sliceCount();
    if (inRange) {
      // Set only after the last early return: a rejected draw leaves it false and the pass still
      // clears. A later draw finds it true and keeps what is already drawn.
      pendingClears_->takenByDraw = true;
      if (!pipeline_->fragmentFunction()->writesEveryTexel() || targets.size() != 1)
        clears = pendingClears_->attachments;
    }
  }
  buffer_->addStep([pipeline = pipeline_, arguments, vertex, targets, held, vertexStart, clears]() -> std::string {
    Vertex q[4];
    std::memcpy(q, vertex.bytes(0).data() + vertexStart * sizeof(Vertex), sizeof(q));
    const uint32_t width = targets[0].texture->width(), height = targets[0].texture->height();
    FragmentRows base;
    if (!interpolation(q, width, height, base)) {
      // The pass's own step does nothing once this draw has taken the clear, so it has to be done
      // here before the failure is returned.
      for (const RenderPassColorAttachment& a : clears) clear(a);
      return "degenerate quad";
    }
    base.width = width;
    base.targets = targets;
    const FragmentFunction& fragment = pipeline->fragmentFunction()->fragmentFunction();
    // The lambda refers to locals of this step, so runBands must finish all bands before it
    // returns.
    return runBands(arguments, height, [&](uint32_t first, uint32_t end) {
      for (const RenderPassColorAttachment& a : clears) clear(a, first, end);
      // Each band gets its own copy with its row range. u0 and v0 stay those of row 0, so the
      // function has to step from there by the absolute row.
      FragmentRows rows = base;
      rows.firstRow = first;
      rows.endRow = end;
      fragment(arguments, rows);
    });
  });
}

}  // namespace platform::gpu
