// destroyEffect is reachable by name in a plug-in that carries the framework, as the effect
// factory finds it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "TestEffect.h"

namespace obt_test {
namespace {

TEST(PluginExportTest, DestroyEffectIsExportedAndAcceptsOnlyClosedInstances) {
    void* handle = dlopen(OBT_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using Create = binder_exception_t (*)(std::shared_ptr<IEffect>*);
    using Destroy = binder_exception_t (*)(const std::shared_ptr<IEffect>&);
    auto create = reinterpret_cast<Create>(dlsym(handle, "createTestEffect"));
    auto destroy = reinterpret_cast<Destroy>(dlsym(handle, "destroyEffect"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    // The framework's own symbols travel with it (EffectThread::startThread here).
    EXPECT_NE(dlsym(handle, "_ZN4aidl3obt7effects12EffectThread11startThreadEv"), nullptr);
    {
        std::shared_ptr<IEffect> effect;
        ASSERT_EQ(create(&effect), EX_NONE);
        EXPECT_EQ(destroy(effect), EX_NONE);
        IEffect::OpenEffectReturn ret;
        ASSERT_TRUE(effect->open(stereoCommon(480), std::nullopt, &ret).isOk());
        EXPECT_EQ(destroy(effect), EX_ILLEGAL_STATE);
        ASSERT_TRUE(effect->close().isOk());
        EXPECT_EQ(destroy(effect), EX_NONE);
    }
    dlclose(handle);
}

}  // namespace
}  // namespace obt_test
