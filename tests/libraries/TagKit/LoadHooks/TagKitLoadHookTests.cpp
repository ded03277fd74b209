// Nothing here names a tag-manager symbol: what this program finds was
// registered by the library's load-time hooks alone.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

namespace {

TEST(TagKitLoadHooks, ContainerMessagesAreRegisteredWithoutBeingNamed) {
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    const auto* ext = pool->FindExtensionByName("tkp.TKPServingValue.ext");
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->number(), 101);
    EXPECT_EQ(ext->containing_type()->full_name(), "tkp.TKPValue");
    EXPECT_NE(pool->FindMessageTypeByName("tkp.TKPResourceWithMetadata"), nullptr);
    EXPECT_NE(pool->FindEnumTypeByName("tkp.TKPValue.Escaping"), nullptr);
}

}  // namespace
