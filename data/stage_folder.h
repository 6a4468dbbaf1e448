// Makes the data folder the programs ship with ("ZimData"): the ten tables of the schema, encrypted, with the
// master tables filled from the starter rows, and the text files of the source tree turned into the CP932
// text the programs read. The build runs it through the generator; tests run it into a folder of their own.
// Main thread only (the engine components are).
#pragma once

#include <string>

#include "platform/rtl/sys_types.h"

// The folders of the shipped data folder that hold text files, each copied from the folder of the same name
// in the source tree's data/ folder.
extern const char* const kShippedTextFolders[];   // "btext", "SData"
// The folder of the tables inside the data folder: the program's design directory ends in it.
extern const char* const kShippedTableFolder;     // "DBSJ"
// The folder of the numbered sounds; each gets a short generated tone.
extern const char* const kShippedSoundFolder;     // "Sound"
// The highest sound number the programs play.
constexpr Integer kLastSoundNo = 22;

// A tone as a WAV file: 16-bit mono PCM at 22050 Hz, faded in and out.
std::string ToneWave(double Frequency, int Milliseconds);

// A shipped text in the form the programs read: UTF-8 turned into CP932, every line ended by CR LF. A character
// CP932 lacks throws std::runtime_error "<name>:<line>: <character> has no CP932 code"; nothing is replaced.
AnsiString ShippedText(const std::string& Utf8, const std::string& Name);

// The settings files of the two programs beside them in the data folder, so that both open one database on a
// fresh machine without asking.
struct TStagedSettingsFile {
  const char* Name;
  const char* Text;
};
// "Tavelin.INI" ("AppDBASEDunit" of section "D_M1") and "Lettrio.INI" ("AppDBASEDir" of that section), both
// naming "C:\Zimra\ZimData\DBSJ", the database folder the first start copies there.
extern const TStagedSettingsFile kStagedSettingsFiles[2];

// Fills the host folder Target, whose name must be "ZimData" (made when missing; whatever stood there is
// removed first, but for the settings files "*.INI" directly in it, which are kept as they were), from the
// host folder Source (the source tree's data/): Target\DBSJ gets the ten tables made from the schema and
// encrypted with Password, the masters filled with the starter rows; each text folder is copied as CP932
// text, and btext gets the guide pictures and the main menu's glyphs; the dish picture folder bdata gets the
// picture of every starter dish that names one, the photo folder ScrJpg is made empty; each file of
// kStagedSettingsFiles is written when it is not there; Target\Sound gets a short tone for every sound file
// name. Throws std::runtime_error, or the engine's error, on the first failure. The program's engine is freed
// once the tables are made, so that its lock file can be removed from the folder.
// REQUIRES: no component uses the program's engine.
void StageZimData(const std::string& Source, const std::string& Target, const AnsiString& Password);
