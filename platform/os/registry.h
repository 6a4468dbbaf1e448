// TRegistry: the keys and values the program keeps under HKEY_CURRENT_USER (and HKEY_LOCAL_MACHINE, kept
// apart), stored in a settings file of our own, $XDG_CONFIG_HOME (else ~/.config) + "/zimra/registry.dat".
// A TRegistry reads the file again whenever another object or process has replaced it, and each change is
// written at once: under an exclusive flock on "registry.lock" beside it, the file is read afresh, changed,
// written to a temporary file and renamed over, so no change of another writer is lost and a crash never
// leaves half a file. A damaged file is moved aside ("registry.dat.damaged-<time>") and reported once by
// ERegistryException; the calls after it work on a new store. Key and value names compare without regard to
// ASCII case. One TRegistry belongs to one
// thread at a time; any number of them may work on the store at once.
//
// File format (text, one record a line; every name and string is written as ':' + its bytes, with bytes
// outside '!'..'~' and '%' as %XX, so any CP932 byte round-trips):
//   ZIMRA-REGISTRY 1
//   K <root key, hex> :<name> :<name> ...      a key; the V lines after it are its values
//   V <type> :<value name> <data>              type 1, 2: ':' + escaped text; 4: decimal; else hex bytes
//   END                                        a file without it is damaged
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sys_types.h"

using HKEY = std::uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// The stored type numbers (those of the Windows registry).
constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  Integer DataSize = 0;
};

class ERegistryException : public Exception {
  using Exception::Exception;
};

struct TRegValue;  // one stored value (registry.cpp)

// The host file of the store.
std::string RegistryStorePath();

class TRegistry : public TObject {
 public:
  TRegistry();
  ~TRegistry() override;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return FRootKey; }
  // Closes the open key.
  void SetRootKey(HKEY rootKey);
  // The open key's path below the root key, without a leading '\' ("" at the root or with no key open).
  AnsiString CurrentPath() const;

  // Opens key, relative to the open key unless it starts with '\'; with canCreate a missing key is made.
  // False (and the open key kept) when it does not exist. A damaged store raises ERegistryException once.
  bool OpenKey(const AnsiString& key, bool canCreate);
  // Opens an existing key for reading: writes through it then fail.
  bool OpenKeyReadOnly(const AnsiString& key);
  void CloseKey();
  // Makes key (and the keys above it); true when it exists afterwards, ERegistryException otherwise.
  bool CreateKey(const AnsiString& key);
  // Deletes key with every key below it; false when it does not exist.
  bool DeleteKey(const AnsiString& key);
  bool KeyExists(const AnsiString& key);
  bool HasSubKeys();
  void GetKeyNames(std::vector<AnsiString>& names);

  bool ValueExists(const AnsiString& name);
  bool DeleteValue(const AnsiString& name);
  void GetValueNames(std::vector<AnsiString>& names);
  bool GetDataInfo(const AnsiString& name, TRegDataInfo& info);
  // Bytes of the value (a string counts its terminating NUL, as Windows does); -1 when it is missing.
  Integer GetDataSize(const AnsiString& name);
  TRegDataType GetDataType(const AnsiString& name);

  // "" for a missing value; ERegistryException for a value that is not a string.
  AnsiString ReadString(const AnsiString& name);
  // ERegistryException "Invalid data type for '<name>'" for a missing value or one of another type.
  Integer ReadInteger(const AnsiString& name);
  bool ReadBool(const AnsiString& name);
  double ReadFloat(const AnsiString& name);
  TDateTime ReadDateTime(const AnsiString& name);
  // Copies a binary value into buffer and returns its size; 0 for a missing value; ERegistryException for
  // another type or a buffer smaller than the value.
  Integer ReadBinaryData(const AnsiString& name, void* buffer, Integer bufSize);

  // Every write raises ERegistryException "Failed to set data for '<name>'" when no key is open, the key is
  // open read-only or has been deleted, or the store cannot be written.
  void WriteString(const AnsiString& name, const AnsiString& value);
  void WriteExpandString(const AnsiString& name, const AnsiString& value);
  void WriteInteger(const AnsiString& name, Integer value);
  // Stored as the integer 0 or 1.
  void WriteBool(const AnsiString& name, bool value);
  // Stored as the 8 bytes of the double, type binary.
  void WriteFloat(const AnsiString& name, double value);
  void WriteDateTime(const AnsiString& name, TDateTime value);
  void WriteBinaryData(const AnsiString& name, const void* buffer, Integer bufSize);

 private:
  struct TCache;

  // True when key names a key below the open one.
  bool IsRelative(const AnsiString& key) const;
  std::vector<AnsiString> Resolve(const AnsiString& key) const;
  // Makes the key of path (and those above it); false when the store cannot be written or, for a relative
  // path, when the open key no longer exists.
  bool MakeKey(const std::vector<AnsiString>& path, bool relative);
  void WriteValue(const AnsiString& name, std::uint32_t type, const std::string& data);
  // The open key's value, or null (the cache brought up to date first).
  const TRegValue* FindValue(const AnsiString& name);

  HKEY FRootKey = HKEY_CURRENT_USER;
  bool FOpen = false;
  bool FReadOnly = false;
  std::vector<AnsiString> FCurrent;
  std::unique_ptr<TCache> FCache;
};
