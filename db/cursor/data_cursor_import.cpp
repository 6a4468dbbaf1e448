// TDataCursor: import of delimited text files into the table and export of its records to them. The import
// parses the file a block of whole lines at a time, so any file size needs only a buffer as large as its
// longest line; each line becomes one appended record. The export writes one line per record in chunks.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/cursor/data_cursor.h"
#include "db/cursor/remote_cursor.h"
#include "db/cursor/table_files.h"
#include "db/cursor/table_maintenance.h"
#include "db/engine/engine_errors.h"
#include "db/expr/exp_token.h"
#include "db/expr/value_conversion.h"
#include "db/storage/engine_conversions.h"
#include "db/storage/engine_file.h"
#include "db/storage/field_keys.h"
#include "db/storage/import_parser.h"
#include "platform/rtl/mbcs.h"
#include "platform/rtl/numbers.h"

namespace {

constexpr Integer kImportBlockSize = 65536;
constexpr Integer kExportChunkSize = 65535;
constexpr size_t kMaxImportValueLength = 512;
constexpr Integer kMaxExportTextSize = 514;  // 513 characters and the zero

const char* const kImportContext = "import data";

[[noreturn]] void RaiseTransferError(TDataCursor& Cursor, Word Code, const AnsiString& TableName,
                                     const AnsiString& Reason, Integer Line = 0, Integer Column = 0) {
  TEngineErrorInfo info;
  info.Code = Code;
  info.TableName = TableName;
  info.DatabaseName = Cursor.GetDatabaseName();
  info.MessageText = Reason;
  info.Line = Line;
  info.Column = Column;
  RaiseEngineError(info);
}

bool IsDateTimeType(Byte Type) { return Type == ftDate || Type == ftTime || Type == ftTimeStamp; }
bool IsBytesField(Byte Type) { return Type == ftBytes || Type == ftVarBytes; }

// Percent of Done in Total, rounded; 100 for an empty total.
Integer PercentOf(Int64 Done, Int64 Total) {
  if (Total <= 0) return 100;
  return static_cast<Integer>((Done * 200 + Total) / (Total * 2));
}

// The length of the character at I as the import's tokenizer steps: a lead byte makes a character with the
// next byte only when that is a trail byte, so a quote after a stray lead byte is still a quote to both.
size_t CharLength(const AnsiString& Text, size_t I) {
  if (!IsLeadByte(Text[I]) || I + 1 >= Text.size()) return 1;
  const unsigned char next = static_cast<unsigned char>(Text[I + 1]);
  return next >= 0x40 && next <= 0xFC && next != 0x7F ? 2 : 1;
}

AnsiString Quoted(const AnsiString& Text) {
  AnsiString result = "\"";
  for (size_t i = 0; i < Text.size();) {
    const size_t length = CharLength(Text, i);
    if (Text[i] == '"') result += '"';
    result.append(Text, i, length);
    i += length;
  }
  return result + "\"";
}

// Whether the text holds the byte as a character of its own (never the trail byte of a double-byte one).
bool HoldsCharacter(const AnsiString& Text, char C) {
  for (size_t i = 0; i < Text.size(); i += CharLength(Text, i)) {
    if (Text[i] == C) return true;
  }
  return false;
}

}  // namespace

void TTableTransfer::ReportTransferProgress(Integer Percent, Integer& LastReported) {
  const Integer step = std::max<Integer>(1, C.GetProgressStepPercent());
  if (Percent < LastReported + step) return;
  LastReported = Percent;
  C.DoProgress(Percent);
}

Integer TTableTransfer::TransferFieldIndex(const TFieldDescriptor& Field) {
  for (Integer i = 1; i <= C.FieldCount; ++i) {
    const TCursorField* f = C.FieldTable[static_cast<size_t>(i)];
    if (f != nullptr && f->FieldNo == Field.FieldNo) return C.FieldsByNumber && !C.IsRemote() ? f->FieldNo : i;
  }
  C.RaiseCursorError(9985, Field.Name.empty() ? IntToStr(Field.FieldNo) : Field.Name);
}

// ---- Import ----

Integer TDataCursor::ImportTable(const AnsiString& FileName, char Delimiter, const TFieldDescriptor* Fields,
                                 Integer Count, const AnsiString& DateFormat, const AnsiString& TimeFormat,
                                 char DecimalSeparator, bool ReadHeaders, bool ProgressWanted) {
  // A list longer than a table's fields cannot be meant; it would not even fit the request's count item.
  if (Count < 0 || Count > kMaxCursorFields || (Count > 0 && Fields == nullptr)) {
    RaiseTransferError(*this, ROVADA_IMPORTERROR, TableName(), "Invalid number of fields");
  }
  if (IsRemote()) return Remote().ImportTable(FileName, Delimiter, Fields, Count, DateFormat, TimeFormat,
                                              DecimalSeparator, ReadHeaders, ProgressWanted);
  Integer appended = 0;
  try {
    appended = TTableTransfer(*this).Import(FileName, Delimiter, Fields, Count, DateFormat, TimeFormat,
                                            DecimalSeparator, ReadHeaders);
  } catch (...) {
    ResetToBegin();
    SetToBegin();
    throw;
  }
  // The refreshed bounds take in the appended records; the cursor then stands before the first of all.
  ResetToBegin();
  SetToBegin();
  return appended;
}

Integer TTableTransfer::Import(const AnsiString& FileName, char Delimiter, const TFieldDescriptor* Fields,
                               Integer Count, const AnsiString& DateFormat, const AnsiString& TimeFormat,
                               char DecimalSeparator, bool ReadHeaders) {
  C.CheckWritable();
  // The columns: the caller's list, or the names of the header line.
  std::vector<TFieldDescriptor> columns;
  if (!ReadHeaders) columns.assign(Fields, Fields + Count);
  if (!ReadHeaders && columns.empty()) {
    RaiseTransferError(C, ROVADA_IMPORTERROR, C.TableName(), "No fields specified");
  }
  std::vector<Integer> columnIndexes;
  for (const TFieldDescriptor& f : columns) columnIndexes.push_back(f.FieldNo == 0 ? 0 : TransferFieldIndex(f));

  TEngineFile file;
  file.FileName = FileName;
  file.Exclusive = true;
  file.ReadOnly = true;
  file.Open();
  const Int64 fileSize = file.GetSize();

  TImportParser parser(&C);
  parser.ErrorCode = ROVADA_IMPORTERROR;
  parser.TableName = C.TableName();
  parser.Context = kImportContext;
  parser.Delimiter = Delimiter;

  std::vector<Byte> record(C.RecordSize);
  C.InitRecord(record.data());
  std::vector<char> buffer(static_cast<size_t>(kImportBlockSize) + 1, '\0');
  size_t held = 0;  // bytes of the buffer not yet parsed
  Int64 bytesRead = 0;
  bool fileEnded = false;
  Integer linesDone = 0;
  Integer lastReported = 0;
  Integer appended = 0;
  bool headerLine = ReadHeaders;
  size_t fieldIndex = 0;
  bool lineSetField = false;

  // The end of a line (or of the last line without a line end): its record or its header.
  const auto endLine = [&] {
    if (headerLine) {
      if (!lineSetField) {
        RaiseTransferError(C, ROVADA_IMPORTERROR, C.TableName(), "No fields specified", parser.LineNumber(),
                           parser.Column());
      }
      headerLine = false;
    } else if (lineSetField) {
      C.AppendRecord(record.data(), false, false, false, false, true);
      ++appended;
    }
    C.InitRecord(record.data());
    fieldIndex = 0;
    lineSetField = false;
  };

  const auto storeValue = [&] {
    const AnsiString value = parser.TokenValue();
    // A longer value would be cut and lose its end without a word; it is refused where it stands.
    if (value.size() > kMaxImportValueLength) parser.RaiseParseError("Value longer than 512 characters found");
    if (headerLine) {
      const TCursorField* definition = C.FindFieldDefinition(value);
      if (columns.size() <= fieldIndex) {
        columns.resize(fieldIndex + 1);
        columnIndexes.resize(fieldIndex + 1, 0);
      }
      columns[fieldIndex] = *definition;
      columnIndexes[fieldIndex] = TransferFieldIndex(*definition);
      lineSetField = true;
      return;
    }
    if (fieldIndex >= columns.size()) {
      RaiseTransferError(C, ROVADA_IMPORTERROR, C.TableName(), "Invalid number of fields", parser.LineNumber(),
                         parser.Column());
    }
    const Integer n = columnIndexes[fieldIndex];
    if (n == 0) return;  // a column the caller leaves out
    const TCursorField* field = C.GetFieldDefinition(n);
    lineSetField = true;
    if (field->DataType == ftBlob) {
      C.PutField(n, record.data(), false, false, nullptr);
      return;
    }
    const Integer textSize = static_cast<Integer>(value.size()) + 1;
    std::vector<Byte> converted(
        static_cast<size_t>(std::max(kFieldBufferSize, ConversionBufferSize(textSize, field->PhysicalSize))), 0);
    std::memcpy(converted.data(), value.data(), value.size());
    char* text = reinterpret_cast<char*>(converted.data());
    bool ok;
    if (IsDateTimeType(field->DataType)) {
      ok = TextToDateTimeField(text, field->DataType, DateFormat, TimeFormat);
    } else if (field->DataType == ftFloat || field->DataType == ftBCD) {
      ok = TextToNumberField(text, field->DataType, field->PhysicalDecimals, DecimalSeparator);
    } else {
      ok = ConvertFieldValue(kTypeString, textSize, 0, field->DataType, field->PhysicalSize,
                             field->PhysicalDecimals, converted.data(), static_cast<Integer>(converted.size()));
    }
    if (!ok) parser.InvalidTokenError();
    C.PutField(n, record.data(), false, false, converted.data());
  };

  for (;;) {
    // Fill the buffer behind what is left of the last block; a line longer than the buffer makes it grow.
    if (!fileEnded) {
      if (held + 1 >= buffer.size()) buffer.resize(buffer.size() * 2, '\0');
      const Integer asked = static_cast<Integer>(buffer.size() - 1 - held);
      const Integer got = file.Read(buffer.data() + held, asked, true);
      held += static_cast<size_t>(got);
      bytesRead += got;
      fileEnded = got < asked;
      ReportTransferProgress(PercentOf(bytesRead, fileSize), lastReported);
    }
    // Parse only whole lines until the file has ended; a line feed is never the trail byte of a character.
    size_t parsed = held;
    if (!fileEnded) {
      const void* lastLineFeed = nullptr;
      for (size_t i = held; i > 0; --i) {
        if (buffer[i - 1] == '\n') {
          lastLineFeed = &buffer[i - 1];
          break;
        }
      }
      if (lastLineFeed == nullptr) continue;
      parsed = static_cast<size_t>(static_cast<const char*>(lastLineFeed) - buffer.data()) + 1;
    }
    const char keptByte = buffer[parsed];
    buffer[parsed] = '\0';
    // A zero byte inside the text ends the parser's text early: the text is damaged there.
    const bool strayZero = std::memchr(buffer.data(), '\0', parsed) != nullptr;
    parser.SetText(buffer.data());
    for (Integer i = 0; i < linesDone; ++i) parser.NextLine();
    for (;;) {
      const Byte kind = parser.NextToken();
      if (kind == kTokenEnd) {
        if (strayZero) parser.InvalidTokenError();
        break;
      }
      if (kind == kTokenCarriageReturn || kind == kTokenLineFeed) {
        if (kind == kTokenCarriageReturn && parser.NextToken() != kTokenLineFeed) parser.ExpectedError('\n');
        endLine();
        parser.NextLine();
        ++linesDone;
      } else if (kind == kTokenValue || kind == kTokenSingleQuoted || kind == kTokenDoubleQuoted) {
        storeValue();
      } else {
        ++fieldIndex;  // the delimiter
      }
    }
    buffer[parsed] = keptByte;
    if (fileEnded) {
      // The last line needs no line end; a header line must be there even in an empty file.
      if (lineSetField || headerLine) endLine();
      break;
    }
    std::memmove(buffer.data(), buffer.data() + parsed, held - parsed);
    held -= parsed;
  }
  if (lastReported != 100) C.DoProgress(100);
  return appended;
}

// ---- Export ----

Integer TDataCursor::ExportTable(const AnsiString& FileName, char Delimiter, const TFieldDescriptor* Fields,
                                 Integer Count, const AnsiString& DateFormat, const AnsiString& TimeFormat,
                                 char DecimalSeparator, bool WriteHeaders, bool ProgressWanted) {
  if (Count <= 0 || Count > kMaxCursorFields || Fields == nullptr) {
    RaiseTransferError(*this, ROVADA_EXPORTERROR, GetDisplayName(), "No fields specified for export data");
  }
  if (IsRemote()) return Remote().ExportTable(FileName, Delimiter, Fields, Count, DateFormat, TimeFormat,
                                              DecimalSeparator, WriteHeaders, ProgressWanted);
  CheckExportTarget(Database, FileName);
  return TTableTransfer(*this).Export(FileName, Delimiter, Fields, Count, DateFormat, TimeFormat, DecimalSeparator,
                                      WriteHeaders);
}

Integer TTableTransfer::Export(const AnsiString& FileName, char Delimiter, const TFieldDescriptor* Fields,
                               Integer Count, const AnsiString& DateFormat, const AnsiString& TimeFormat,
                               char DecimalSeparator, bool WriteHeaders) {
  std::vector<Integer> indexes;
  for (Integer i = 0; i < Count; ++i) indexes.push_back(Fields[i].FieldNo == 0 ? 0 : TransferFieldIndex(Fields[i]));

  TEngineFile file;
  file.FileName = FileName;
  file.Exclusive = true;
  file.CreateFile();

  const auto refuse = [this] {
    RaiseTransferError(C, ROVADA_EXPORTERROR, C.GetDisplayName(), "Error exporting data value");
  };
  // The text of one field of the record, as the import reads it back.
  const auto fieldText = [&](Integer N, const Byte* Record) -> AnsiString {
    if (N == 0) return AnsiString();
    const TCursorField* field = C.GetFieldDefinition(N);
    if (field->DataType == ftBlob) return AnsiString();
    std::vector<Byte> value(
        static_cast<size_t>(std::max(kFieldBufferSize, ConversionBufferSize(field->PhysicalSize, kMaxExportTextSize))),
        0);
    bool isNull = true;
    C.GetField(N, Record, isNull, value.data());
    if (isNull) return AnsiString();
    // A bytes value is written up to its first zero; bytes after it would not come back.
    if (IsBytesField(field->DataType)) {
      Byte* end = value.data() + field->PhysicalSize;
      Byte* zero = std::find(value.data(), end, Byte{0});
      if (std::any_of(zero, end, [](Byte b) { return b != 0; })) refuse();
    }
    char* text = reinterpret_cast<char*>(value.data());
    bool ok;
    if (field->DataType == ftFloat || field->DataType == ftBCD) {
      ok = NumberFieldToText(text, field->DataType, DecimalSeparator);
    } else if (IsDateTimeType(field->DataType)) {
      ok = DateTimeFieldToText(text, field->DataType, DateFormat, TimeFormat);
    } else {
      ok = ConvertFieldValue(field->DataType, field->PhysicalSize, field->PhysicalDecimals, kTypeString,
                             kMaxExportTextSize, 0, value.data(), static_cast<Integer>(value.size()));
    }
    if (!ok) refuse();
    const AnsiString result(text);
    // A line end inside a value would split its line on import.
    if (HoldsCharacter(result, '\r') || HoldsCharacter(result, '\n')) refuse();
    // Strings (and raw bytes) are always quoted; any other text only when it holds the delimiter or a
    // quote (a comma as decimal separator with a comma delimiter), so that it comes back as one value.
    if (field->DataType == ftString || IsBytesField(field->DataType) || HoldsCharacter(result, Delimiter) ||
        HoldsCharacter(result, '"') || HoldsCharacter(result, '\'')) {
      return Quoted(result);
    }
    return result;
  };

  AnsiString output;
  output.reserve(static_cast<size_t>(kExportChunkSize) + 2);
  const auto addLine = [&](const AnsiString& Line) {
    if (output.size() + Line.size() > static_cast<size_t>(kExportChunkSize) && !output.empty()) {
      file.Write(output.data(), static_cast<Integer>(output.size()));
      output.clear();
    }
    output += Line;
  };

  C.SetToBegin();
  if (WriteHeaders) {
    AnsiString line;
    for (Integer i = 0; i < Count; ++i) {
      line += Fields[i].Name;
      line += i + 1 < Count ? AnsiString(1, Delimiter) : AnsiString("\r\n");
    }
    addLine(line);
  }
  const Integer total = C.GetRecordCount();
  Integer written = 0;
  Integer lastReported = 0;
  std::vector<Byte> record(C.RecordSize);
  while (C.GetNextRecord(record.data()) == ROVADA_NONE) {
    AnsiString line;
    for (Integer i = 0; i < Count; ++i) {
      line += fieldText(indexes[static_cast<size_t>(i)], record.data());
      line += i + 1 < Count ? AnsiString(1, Delimiter) : AnsiString("\r\n");
    }
    addLine(line);
    ++written;
    ReportTransferProgress(PercentOf(written, total), lastReported);
  }
  if (!output.empty()) file.Write(output.data(), static_cast<Integer>(output.size()));
  file.Close();
  if (lastReported != 100) C.DoProgress(100);
  return written;
}
