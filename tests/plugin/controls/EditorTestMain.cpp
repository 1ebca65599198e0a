/*
 * Registers the editor test environment during static initialisation; GoogleTest owns and deletes
 * it.
 */
#include "support/EditorTestSupport.h"

namespace
{
    [[maybe_unused]] ::testing::Environment* const environment
        = ::testing::AddGlobalTestEnvironment (new Vantor::Testing::EditorTestEnvironment());
}
