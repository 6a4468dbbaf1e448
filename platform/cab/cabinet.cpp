#include "platform/cab/cabinet.h"

struct TCabinetWriter::State {};
struct TCabinetReader::State {};

TCabinetWriter::TCabinetWriter() = default;
TCabinetWriter::~TCabinetWriter() = default;
void TCabinetWriter::Create(const AnsiString&) {}
void TCabinetWriter::AddFile(const AnsiString&, const AnsiString&) {}
Integer TCabinetWriter::AddFolderFiles(const AnsiString&, const AnsiString&) { return 0; }
void TCabinetWriter::Close() {}
bool TCabinetWriter::Active() const { return false; }

TCabinetReader::TCabinetReader() = default;
TCabinetReader::~TCabinetReader() = default;
void TCabinetReader::Open(const AnsiString&) {}
std::vector<TCabinetEntry> TCabinetReader::Entries() const { return {}; }
TCabinetExtractReport TCabinetReader::ExtractAll(const AnsiString&) { return {}; }
void TCabinetReader::Close() {}

bool IsBareEntryName(const AnsiString&) { return false; }
