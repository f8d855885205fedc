// The settings file: three lines ended by CR LF, fields separated by commas, texts
// between double quotes, integers in plain decimal. For example, every default:
//   1,"9600","-",0,"OK"
//   "Out1","Out2","Out3","Out4"
//   "Out5","Out6","Out7","Out8"
// A character is one byte (Latin-1).
#pragma once

#include <string>
#include <string_view>

#include "units/app_settings.h"
#include "units/settings_file_error.h"
// What a text must be to be stored (storable_text.h), the integers' reading
// (int16_text.h) and the file on disk (settings_file_io.h) live beside the format;
// they are included here too, so that a caller of the whole settings file needs one
// include.
#include "units/int16_text.h"
#include "units/settings_file_io.h"
#include "units/storable_text.h"

// The file's bytes for these settings. Every text must pass textRefusal.
std::string formatSettings(const AppSettings& settings);

// The thirteen fields in the order written. Fails on a missing field, an unclosed
// quote, a malformed number or one outside 16 bits.
AppSettings parseSettings(std::string_view bytes);
