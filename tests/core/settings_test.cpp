// Reading and writing the settings file, the check after every key, and the
// run parameters derived from the texts.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/headless/headless.h"
#include "settings/run_parameters.h"
#include "settings/saver_settings.h"
#include "tests/core/fixture.h"

namespace {

using fixture::Bits;
using fixture::CountCalls;

// Follows the four settings texts from the file into saverSettings, back into the file, and on
// into the numbers the saver runs with. Keys are handled in the order max, min, speed, threed, and
// the first failure shows that key's message and ends the process with code 0, leaving later keys
// untouched. A threed that is no number is harsher: it ends with code 1.
TEST(LoadSettings, ReadsTheFourKeysInOrderWithATenCharacterBuffer) {
  headless::Reset();
  headless::SetSettingsFile(fixture::SettingsText("90", "10", "1", "1"));
  ASSERT_EQ(headless::Run(LoadSettings), std::nullopt);
  EXPECT_STREQ(saverSettings.max, "90");
  EXPECT_STREQ(saverSettings.min, "10");
  EXPECT_STREQ(saverSettings.speed, "1");
  EXPECT_STREQ(saverSettings.threed, "1");
  // The empty default makes a missing key read as 0 characters, just like an empty value. The
  // result counts the characters without the closing NUL.
  const std::vector<std::string> expected = {
      "GetPrivateProfileStringA(screen,max,,10,gyrosav.ini)=2",
      "GetPrivateProfileStringA(screen,min,,10,gyrosav.ini)=2",
      "GetPrivateProfileStringA(screen,speed,,10,gyrosav.ini)=1",
      "GetPrivateProfileStringA(screen,threed,,10,gyrosav.ini)=1",
  };
  EXPECT_EQ(headless::Calls(), expected);
}

TEST(LoadSettings, TakesTheFirstNineCharactersOfALongValue) {
  headless::Reset();
  headless::SetSettingsFile(
      fixture::SettingsText("123456789012", "10", "1", "1"));
  ASSERT_EQ(headless::Run(LoadSettings), std::nullopt);
  // A buffer of ten holds nine characters and the NUL, so 123456789012 is cut without any error.
  EXPECT_STREQ(saverSettings.max, "123456789");
}

// The first key that reads nothing shows its message and ends the work.
TEST(LoadSettings, TheFirstKeyThatReadsNothingEndsTheProcess) {
  const struct {
    std::optional<std::string> file;
    MessageId message;
    // Counts the failing read too: without speed there are three reads, and threed is never asked
    // for.
    std::size_t readsMade;
  } cases[] = {
      {std::nullopt, MessageId::MaxInvalid, 1},
      {"[other]\nmax=1\n", MessageId::MaxInvalid, 1},
      {"[screen]\nmax=90\nmin=\nspeed=1\nthreed=1\n", MessageId::MinInvalid, 2},
      {"[screen]\nmax=90\nmin=10\nthreed=1\n", MessageId::SpeedInvalid, 3},
      {"[screen]\nmax=90\nmin=10\nspeed=1\nthreed=\n", MessageId::ThreedInvalid,
       4},
  };
  for (const auto& c : cases) {
    headless::Reset();
    headless::SetSettingsFile(c.file);
    EXPECT_EQ(headless::Run(LoadSettings), 0);
    ASSERT_EQ(headless::Messages().size(), 1u);
    EXPECT_EQ(headless::Messages()[0].message, c.message);
    EXPECT_EQ(headless::Messages()[0].title, "Whirlpane");
    EXPECT_EQ(CountCalls("GetPrivateProfileStringA"), c.readsMade);
    EXPECT_EQ(headless::Calls().back(), "EndProcess");
    EXPECT_EQ(headless::SettingsFile(), c.file) << "reading never writes";
  }
}

TEST(SaveSettings, WritesTheTextsUnchangedInKeyOrder) {
  headless::Reset();
  ASSERT_EQ(headless::Run([] { SaveSettings("90.4", "10", "1", "1"); }),
            std::nullopt);
  // Reset leaves no settings file, so this save also creates it.
  EXPECT_EQ(headless::SettingsFile(),
            fixture::SettingsText("90.4", "10", "1", "1"));
}

TEST(SaveSettings, AFailedWriteKeepsTheEarlierKeysAndShowsItsMessage) {
  headless::Reset();
  // The old texts differ from the new ones for every key, so the result 90, 10, 5, 3 shows where
  // writing stopped. Nothing is rolled back.
  headless::SetSettingsFile(fixture::SettingsText("50", "20", "5", "3"));
  headless::FailWritesOf("speed");
  EXPECT_EQ(headless::Run([] { SaveSettings("90", "10", "1", "1"); }), 0);
  EXPECT_EQ(headless::SettingsFile(),
            fixture::SettingsText("90", "10", "5", "3"));
  ASSERT_EQ(headless::Messages().size(), 1u);
  EXPECT_EQ(headless::Messages()[0].message, MessageId::SpeedInvalid);
  EXPECT_EQ(CountCalls("WritePrivateProfileStringA(screen,threed"), 0u);
}

SaverSettings Texts(const char* max, const char* min, const char* speed,
                    const char* threed) {
  // Zeroed first, because strncpy adds no NUL when it copies the full nine characters.
  SaverSettings settings{};
  std::strncpy(settings.max, max, 9);
  std::strncpy(settings.min, min, 9);
  std::strncpy(settings.speed, speed, 9);
  std::strncpy(settings.threed, threed, 9);
  return settings;
}

TEST(RunParameters, AreDerivedInDoubleAndStoredInSingle) {
  // Sizes are percent, depth is tenths, and the step is speed * 3.141593 / 180. The size texts are
  // read leniently: abc gives 0, 75abc gives 0.75, and 9 0 gives 0.9 because the blank is dropped.
  // A max below min passes here, as in the third row.
  const struct {
    const char *max, *min, *speed, *threed;
    unsigned maxBits, minBits, stepBits, depthBits;
  } cases[] = {
      // 0.9f, 0.1f, speed 1 = 0.017453294, depth 0.1f
      {"90", "10", "1", "1", 0x3F666666, 0x3DCCCCCD, 0x3C8EFA36, 0x3DCCCCCD},
      // speed 50 = 0.87266475; depth 5 = 0.5; 3 tenths read back as 0.3
      {"100", "1", "50", "5", 0x3F800000, 0x3C23D70A, 0x3F5F66F5, 0x3F000000},
      {"abc", "75abc", "45", "3", 0x00000000, 0x3F400000, 0x3F490FDC,
       0x3E99999A},
      {"9 0", "20", "0", "10", 0x3F666666, 0x3E4CCCCD, 0x00000000, 0x3F800000},
  };
  for (const auto& c : cases) {
    headless::Reset();
    const RunParameters p =
        DeriveRunParameters(Texts(c.max, c.min, c.speed, c.threed));
    // Compared as bits, so a result that is off by one in the last place fails.
    EXPECT_EQ(Bits(p.maxScale), c.maxBits) << c.max;
    EXPECT_EQ(Bits(p.minScale), c.minBits) << c.min;
    EXPECT_EQ(Bits(p.angleStep), c.stepBits) << c.speed;
    EXPECT_EQ(Bits(p.depthFactor), c.depthBits) << c.threed;
  }
  EXPECT_FLOAT_EQ(DeriveRunParameters(Texts("1", "1", "50", "1")).angleStep,
                  0.87266475f);
}

TEST(RunParameters, AThreedThatIsNotANumberIsFatal) {
  headless::Reset();
  EXPECT_EQ(
      headless::Run([] { DeriveRunParameters(Texts("90", "10", "1", "abc")); }),
      1);
}

}  // namespace
