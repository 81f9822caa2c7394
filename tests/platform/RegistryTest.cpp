#include "platform/Registry.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(Registry, EveryKeyIsAbsentUntilATestInjectsOne)
{
  Registry::ClearInjected();
  std::vector<UnicodeString> names{u"stale"};
  UnicodeString value = u"kept";
  EXPECT_FALSE(Registry::KeyExists(RegistryRoot::CurrentUser, u"Software\\Autodesk\\AutoCAD"));
  // A failed listing empties the output vector, while a failed string read leaves its output as it
  // was.
  EXPECT_FALSE(Registry::SubKeyNames(RegistryRoot::CurrentUser, u"Software", names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(Registry::ReadString(RegistryRoot::CurrentUser, u"Software", u"X", value));
  EXPECT_EQ(value, u"kept");

  // Injecting a value also makes the keys above it: R24.0 is listed below without being injected
  // itself.
  Registry::InjectString(RegistryRoot::CurrentUser, u"Software\\Autodesk\\AutoCAD\\R24.0\\General", u"ACAD", u"a;");
  Registry::InjectKey(RegistryRoot::CurrentUser, u"software\\AUTODESK\\autocad\\R23.1");
  // Names compare without regard to case; subkeys come in the order they were made.
  EXPECT_TRUE(Registry::SubKeyNames(RegistryRoot::CurrentUser, u"SOFTWARE\\autodesk\\AutoCAD", names));
  EXPECT_EQ(names, (std::vector<UnicodeString>{u"R24.0", u"R23.1"}));
  // A trailing backslash in the key path is accepted.
  EXPECT_TRUE(Registry::ReadString(RegistryRoot::CurrentUser, u"Software\\Autodesk\\AutoCAD\\r24.0\\general\\",
                                   u"acad", value));
  EXPECT_EQ(value, u"a;");
  // The roots are separate, so nothing injected under CurrentUser shows here.
  EXPECT_FALSE(Registry::KeyExists(RegistryRoot::LocalMachine, u"Software\\Autodesk"));
  Registry::ClearInjected();
  EXPECT_FALSE(Registry::KeyExists(RegistryRoot::CurrentUser, u"Software"));
}
