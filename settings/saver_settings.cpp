/*
 * Moves four short texts between an ini file and the shared saverSettings, driven by a table that
 * pairs each key with its field and message. Loading fills the struct, while saving writes the
 * caller's texts and leaves the struct unchanged.
 */
#include "settings/saver_settings.h"

#include <cstring>

#include "platform/platform.h"

SaverSettings saverSettings;

namespace {

constexpr const char* kFileName = "gyrosav.ini";
constexpr const char* kSection = "screen";

struct Key {
  const char* name;
  char* field;
  MessageId message;
};

// The keys, always handled in this order.
const Key kKeys[] = {
    {"max", saverSettings.max, MessageId::MaxInvalid},
    {"min", saverSettings.min, MessageId::MinInvalid},
    {"speed", saverSettings.speed, MessageId::SpeedInvalid},
    {"threed", saverSettings.threed, MessageId::ThreedInvalid},
};

// A result of 0 means nothing was read, or the write failed.
void Check(int result, MessageId message) {
  if (result != 0) return;
  platform::ShowStopMessage(message, kDisplayName);
  platform::EndProcess();
}

}  // namespace

void LoadSettings() {
  for (const Key& key : kKeys) {
    char buffer[sizeof saverSettings.max] = {};
    const int length = platform::GetPrivateProfileStringA(
        kSection, key.name, "", buffer, sizeof buffer, kFileName);
    // Copied before the check, so a key that reads nothing has already emptied its field when the
    // message shows.
    std::memcpy(key.field, buffer, sizeof buffer);
    Check(length, key.message);
  }
}

void SaveSettings(const char* max, const char* min, const char* speed,
                  const char* threed) {
  // Must keep the order of kKeys: the index alone pairs a text with its key and message.
  const char* texts[] = {max, min, speed, threed};
  for (int i = 0; i < 4; ++i) {
    Check(platform::WritePrivateProfileStringA(kSection, kKeys[i].name,
                                               texts[i], kFileName),
          kKeys[i].message);
  }
}
