/*
 * Builds the functions that shader libraries hand out. Each maker goes through the private
 * constructor, stores the body if its kind has one, and returns a pointer to const, so the
 * function can be shared between threads without its fields changing.
 */
#include "platform/gpu/Function.h"

namespace platform::gpu {

FunctionPtr Function::kernel(std::string name, ComputeKernel body) {
  auto f = std::shared_ptr<Function>(new Function(std::move(name), FunctionType::Kernel));
  f->kernel_ = std::move(body);
  return f;
}

FunctionPtr Function::fragment(std::string name, FragmentFunction body) {
  auto f = std::shared_ptr<Function>(new Function(std::move(name), FunctionType::Fragment));
  f->fragment_ = std::move(body);
  return f;
}

FunctionPtr Function::fragmentWritingEveryTexel(std::string name, FragmentFunction body) {
  auto f = std::shared_ptr<Function>(new Function(std::move(name), FunctionType::Fragment));
  f->fragment_ = std::move(body);
  f->writesEveryTexel_ = true;
  return f;
}

FunctionPtr Function::vertex(std::string name) {
  return std::shared_ptr<Function>(new Function(std::move(name), FunctionType::Vertex));
}

}  // namespace platform::gpu
