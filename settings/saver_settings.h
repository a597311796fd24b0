// The four user settings, as the texts read from the settings file
// "gyrosav.ini", section "screen", and the routines that read and write
// them. A key that reads nothing, or a write that fails, shows the key's
// message (stop icon, one OK button, title "Whirlpane") and ends the
// process: the first failing key ends the work.
#pragma once

// Each field: the value as read (at most 9 characters) and a NUL.
struct SaverSettings {
  char max[10];
  char min[10];
  char speed[10];
  char threed[10];
};

extern SaverSettings saverSettings;

// Fills saverSettings from the file, key by key in the order max, min,
// speed, threed.
void LoadSettings();

// Stores the four texts unchanged, in the same order.
void SaveSettings(const char* max, const char* min, const char* speed,
                  const char* threed);
