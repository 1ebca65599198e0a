// The VST3 bundle's module entry points and class factory, read the way a VST3 host reads them,
// through the VST3 interface declarations that come with JUCE.

#include "PluginBinaries.h"

#include "framework/model/PluginProperties.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
    using namespace Steinberg;
    using Vantor::Testing::LoadedLibrary;
    using Vantor::Testing::PluginBinaries;

    using ModuleEntryFunction = bool (*) (void*);
    using ModuleExitFunction = bool (*)();
    using GetFactoryFunction = IPluginFactory* (*)();

    // Turns the 16 bytes of an id into 32 upper-case digits, so a mismatch prints as readable
    // text.
    std::string hex (const TUID id)
    {
        std::string text;
        for (int i = 0; i < 16; ++i)
        {
            char digits[3];
            // Without the cast a byte such as AB would be sign-extended where char is signed and
            // format as FFFFFFAB, of which the three-character buffer keeps only FF.
            std::snprintf (digits, sizeof (digits), "%02X", static_cast<unsigned char> (id[i]));
            text += digits;
        }
        return text;
    }

    /** The bundle's library, entered through ModuleEntry and left through ModuleExit. */
    class Vst3Factory : public ::testing::Test
    {
    protected:
        // The order is that of the VST3 module protocol: the module is entered before its factory
        // is fetched.
        void SetUp() override
        {
            ASSERT_TRUE (library.isOpen()) << library.getError();
            const auto entry = library.find<ModuleEntryFunction> ("ModuleEntry");
            const auto getFactory = library.find<GetFactoryFunction> ("GetPluginFactory");
            ASSERT_NE (entry, nullptr);
            ASSERT_NE (getFactory, nullptr);
            ASSERT_TRUE (entry (nullptr));
            // Set only once ModuleEntry has succeeded, so that TearDown does not leave a module
            // that was never entered.
            entered = true;

            factory = getFactory();
            ASSERT_NE (factory, nullptr);
            // A successful queryInterface adds a reference, so factory2 has to be released
            // separately from factory.
            ASSERT_EQ (factory->queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)), kResultOk);
            ASSERT_NE (factory2, nullptr);
        }

        // Runs even when SetUp stopped halfway, hence the checks. Both references are given back
        // before ModuleExit, after which the module's objects must no longer be used.
        void TearDown() override
        {
            if (factory2 != nullptr)
                factory2->release();
            if (factory != nullptr)
                factory->release();
            if (entered)
            {
                EXPECT_TRUE (library.find<ModuleExitFunction> ("ModuleExit")());
            }
        }

        LoadedLibrary library { PluginBinaries::vst3Library };
        bool entered = false;
        IPluginFactory* factory = nullptr;
        IPluginFactory2* factory2 = nullptr;
    };
}

TEST_F (Vst3Factory, FactoryNamesTheVendor)
{
    PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Quorvel");
    EXPECT_STREQ (info.vendor, Vantor::PluginProperties::getInstance().getVendor().toUTF8());
    // Equality rather than a bit test: no flag other than kUnicode may be set. The next check pins
    // its number.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ (info.flags, 16);
}

TEST_F (Vst3Factory, ComponentAndControllerClasses)
{
    ASSERT_EQ (factory->countClasses(), 2);

    struct Expected { const char* category; const char* subCategories; const char* id; };
    // The order matters, because entries are matched by class index: the processor comes first,
    // then the controller. The two ids differ only in their third byte, 54 against 45.
    const Expected expected[] {
        { kVstAudioEffectClass, "Fx", "56535451564B5671766C207A616E7468" },
        { kVstComponentControllerClass, "Fx", "56534551564B5671766C207A616E7468" },
    };

    for (int32 index = 0; index < 2; ++index)
    {
        PClassInfo2 info;
        // The second factory interface is needed here: the plain PClassInfo has no vendor, version
        // or subcategories.
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), kResultOk);
        // Names the class in the failure messages below, which otherwise would not tell the two
        // passes apart.
        SCOPED_TRACE (info.category);

        EXPECT_STREQ (info.category, expected[index].category);
        EXPECT_STREQ (info.name, "QVL Zanthera - Brennick Solvane");
        EXPECT_STREQ (info.vendor, "Quorvel");
        EXPECT_STREQ (info.version, "1.5.0");
        EXPECT_STREQ (info.version, Vantor::PluginProperties::getInstance().getVersionString (false).toUTF8());
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.2");
        EXPECT_STREQ (info.subCategories, expected[index].subCategories);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (hex (info.cid), expected[index].id);
    }
}

TEST_F (Vst3Factory, ProcessorAnswersToTheClientsOwnInterface)
{
    PClassInfo info;
    // Class 0 is the processor, as the table in the test above requires.
    ASSERT_EQ (factory->getClassInfo (0, &info), kResultOk);

    FUnknown* component = nullptr;
    // The component arrives with one reference owned by this test, balanced by the release at the
    // end.
    ASSERT_EQ (factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component)), kResultOk);
    ASSERT_NE (component, nullptr);

    // JUCE's client identifies its processor interface by the manufacturer and plug-in codes,
    // "QVLR" and "QVKV".
    const TUID clientInterface = INLINE_UID (0x0101ABAB, 0xABCDEF01, 0x51564C52, 0x51564B56);
    FUnknown* answered = nullptr;
    // Not a fatal check, so that the component is still released when the interface is refused.
    EXPECT_EQ (component->queryInterface (clientInterface, reinterpret_cast<void**> (&answered)), kResultOk);
    // A granted interface carries a reference of its own, to be returned before the component's.
    if (answered != nullptr)
        answered->release();

    component->release();
}
