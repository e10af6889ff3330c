// Filters by name: made through their registered constructor, none for a name no one
// registered or a constructor that makes none, later registrations replacing earlier ones.

#include "platform/image/ImageFilterRegistry.h"

#include <gtest/gtest.h>

#include "platform/image/ImageKernel.h"

namespace {

using namespace platform::image;

class TintFilter : public ImageFilter {
 public:
  explicit TintFilter(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  // The input image with its red channel set to the "red" input.
  std::shared_ptr<const FloatImage> outputImage() override {
    // The input is looked up anew on each call and nothing is cached, so clearing "inputImage"
    // makes the next output null instead of repeating the old picture.
    const auto input = imageFrom(value("inputImage"));
    if (!input) return nullptr;
    const ImageKernelArgument arguments[] = {input, static_cast<float>(value("red").toDouble())};
    // Being static, the kernel is built once and serves each TintFilter. Its function therefore
    // captures nothing: the image must come as argument 0 and the red value as argument 1, in the
    // order of the array above.
    static const ImageKernel kernel("tint", [](std::span<const ImageKernelArgument> a, FloatImage& out) {
      const auto in = ImageKernel::image(a, 0);
      // A row holds four floats a pixel. With a width of 2, x runs from 0 to 7, and 0 and 4 are
      // the reds.
      for (int64_t y = 0; y < out.height(); ++y)
        for (int64_t x = 0; x < out.width() * 4; ++x) out.row(y)[x] = (x % 4 == 0) ? ImageKernel::number(a, 1) : in->row(y)[x];
    });
    return kernel.apply(input->extent(), arguments);
  }

 private:
  std::string name_;
};

class TintConstructor : public ImageFilterConstructor {
 public:
  std::shared_ptr<ImageFilter> filterWithName(std::string_view name) override {
    if (name == "nothing") return nullptr;
    return std::make_shared<TintFilter>(std::string(name));
  }
};

TEST(ImageFilterRegistry, MakesRegisteredFiltersByName) {
  auto& registry = ImageFilterRegistry::shared();
  const auto constructor = std::make_shared<TintConstructor>();
  ASSERT_TRUE(registry.registerFilterName("test.tint", constructor, {{ImageFilterCategory::StillImage}, "Tint"}));
  EXPECT_FALSE(registry.registerFilterName("test.null", nullptr, {}));
  EXPECT_FALSE(registry.registerFilterName("", constructor, {}));

  const auto filter = registry.filterWithName("test.tint");
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->name(), "test.tint");
  // Each lookup runs the constructor again, so inputs set on one filter cannot show up in another
  // of the same name.
  EXPECT_NE(filter, registry.filterWithName("test.tint"));
  EXPECT_EQ(registry.attributes("test.tint")->displayName, "Tint");
  EXPECT_FALSE(registry.filterWithName("test.unknown"));
  EXPECT_FALSE(registry.attributes("test.unknown"));
  // The refused registration above must leave no entry behind.
  EXPECT_FALSE(registry.filterWithName("test.null"));

  // Registering does not try the constructor out: the name is accepted, and the null only appears
  // at lookup.
  ASSERT_TRUE(registry.registerFilterName("nothing", constructor, {}));
  EXPECT_FALSE(registry.filterWithName("nothing"));

  ASSERT_TRUE(registry.registerFilterName("test.tint", constructor, {{}, "Tint again"}));
  EXPECT_EQ(registry.attributes("test.tint")->displayName, "Tint again");
}

TEST(ImageFilterRegistry, KeyedInputsReachTheKernel) {
  TintFilter filter("tint");
  EXPECT_FALSE(filter.outputImage());
  // The origin is off zero to show that the extent is carried over, while rows still count from 0.
  auto input = std::make_shared<FloatImage>(Extent{3, 4, 2, 1});
  // Float 5 is the green of the second pixel (5 = 1 × 4 + 1), and float 4 is its red.
  input->row(0)[5] = 0.25f;
  filter.setValue("inputImage", ImageFilter::imageValue(input));
  filter.setValue("red", platform::Value(0.5));
  const auto output = filter.outputImage();
  ASSERT_TRUE(output);
  EXPECT_EQ(output->extent(), input->extent());
  EXPECT_EQ(output->row(0)[4], 0.5f);
  EXPECT_EQ(output->row(0)[5], 0.25f);
  filter.setValue("inputImage", platform::Value());
  EXPECT_FALSE(filter.outputImage());
}

}  // namespace
