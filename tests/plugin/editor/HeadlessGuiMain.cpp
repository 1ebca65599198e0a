/*
 * Registers the headless GUI environment with GoogleTest before the tests run.
 */
#include "support/HeadlessGui.h"

namespace
{
    [[maybe_unused]] ::testing::Environment* const environment
        = ::testing::AddGlobalTestEnvironment (new Vantor::Testing::HeadlessGuiEnvironment());
}
