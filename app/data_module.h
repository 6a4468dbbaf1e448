// TD_M1, the program's data module: the one database component and the ten table components over which every
// screen and the meal-record logic read and write, the lookup of the database folder, the table password,
// and the routines that move whole records between a table and the record arrays, locate clients and dishes,
// append new ones and build the client list. The program makes one module (D_M1) before any form and frees
// it at the end; the module owns its components, the record arrays and lists are globals of this unit.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/schema.h"
#include "services/shared_records.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/sys_types.h"
#include "platform/rtl/variant.h"
#include "platform/vcl/data_module.h"

class TDataSet;
class TDataSource;
class TROVADADatabase;
class TROVADATable;
class TROVADADataSet;
class TField;

// ---- Settings ----

// The module's section of the settings file, its keys and the design directory.
extern const char* const kDataModuleSection;       // "D_M1"
extern const char* const kDbFolderKey;             // "AppDBASEDunit"
extern const char* const kTablePasswordKey;        // "TablePassword"
extern const char* const kDefaultTablePassword;    // the password of the shipped tables
extern const char* const kDesignDbDirectory;       // "C:\Zimra\ZimData\DBSJ"
extern const char* const kDatabaseName;            // "Revir"

// ---- State of the unit ----

extern AnsiString CurDbDir;     // the folder last connected; written back when the module goes
extern AnsiString NewKcode;     // the pending code of a client being appended
extern bool KnjChanged;         // the client list must be rebuilt (starts true)
extern bool CookCopySw;         // a dish inserted now starts as a copy of the current one

// The record arrays: element i is field i of the table's current record as text, element 0 its Id.
constexpr Integer kCookFieldsHigh = 26;
constexpr Integer kKnjFieldsHigh = 30;
constexpr Integer kKaradaFieldsHigh = 11;
constexpr Integer kMsavFieldsHigh = 23;
constexpr Integer kSsavFieldsHigh = 26;
constexpr Integer kSsavSubFieldsHigh = 7;
extern AnsiString CookFields[kCookFieldsHigh + 1];
extern AnsiString KnjFields[kKnjFieldsHigh + 1];
extern AnsiString KaradaFields[kKaradaFieldsHigh + 1];
extern AnsiString MsavFields[kMsavFieldsHigh + 1];
extern AnsiString SsavFields[kSsavFieldsHigh + 1];
extern AnsiString SsavSubFields[kSsavSubFieldsHigh + 1];
extern Integer CurKaradaId;
extern Integer CurMsavId;

// The client list: one comma text per client, their codes, and one client block per line (plus one spare
// element at the end).
extern TStringList KnjList;
extern TStringList KnjCodeList;
extern std::vector<TKokyakuKoz> KnjBlocks;

// Fills the master tables (Rdata, MasCood, MasSavData) of a folder that had none of the ten tables, once
// each table has been made from the schema and opened. By default the starter rows built into the program
// (FillStarterTable); an empty filler restores that default.
using TStarterDataFill = std::function<void(TROVADATable* Table, const TTableSchema& Schema)>;
void SetStarterDataFill(TStarterDataFill Fill);

class TD_M1;

// A program's own edition of the module's creation and destruction handlers (the mail program finds its
// folder in its own way and only reads): set before a module is made, they run in place of DataModuleCreate
// and DataModuleDestroy. Empty ones give back the module's own.
struct TDataModuleEdition {
  std::function<void(TD_M1* Module)> Create;
  std::function<void(TD_M1* Module)> Destroy;
};
void SetDataModuleEdition(TDataModuleEdition Edition);

class TD_M1 : public TDataModule {
 public:
  // Builds the components and runs DataModuleCreate: finds the folder and connects (which may ask the user,
  // and ends the program when no folder is given). D_M1 is this module until it is freed.
  explicit TD_M1(TComponent* AOwner);
  ~TD_M1() override;
  AnsiString ClassName() const override { return "TD_M1"; }

  // ---- Components, in the order of creation ----
  TROVADATable* Cook_Tb = nullptr;
  TDataSource* Cook_Ds = nullptr;
  TROVADADatabase* Cook_Ddb = nullptr;
  TROVADATable* Knj_Tb = nullptr;
  TDataSource* Knj_Ds = nullptr;
  TDataSource* K_MsavDs = nullptr;
  TROVADATable* K_MsavTb = nullptr;
  TDataSource* K_SsavDs = nullptr;
  TROVADATable* K_SsavTb = nullptr;
  TDataSource* K_karadaDs = nullptr;
  TROVADATable* K_karadaTb = nullptr;
  TDataSource* MasCood_Ds = nullptr;
  TROVADATable* MasCood_Tb = nullptr;
  TDataSource* MasSavData_Ds = nullptr;
  TROVADATable* MasSavData_Tb = nullptr;
  TDataSource* K_SsavSubDs = nullptr;
  TROVADATable* K_SsavSubTb = nullptr;
  TDataSource* K_Taijyuu_Ds = nullptr;
  TROVADATable* K_Taijyuu_Tb = nullptr;
  TDataSource* K_Byour2_Ds = nullptr;
  TROVADATable* K_Byour2_Tb = nullptr;

  // The table component of a schema table.
  TROVADATable* Table(TSchemaTableId Id) const;

  // ---- Handlers ----
  void DataModuleCreate(TObject* Sender);
  void DataModuleDestroy(TObject* Sender);
  // Connects the database to Folder and opens the ten tables. A folder holding none of the ten tables
  // gets them from the schema first; a folder holding only some raises EDatabaseError naming the missing
  // ones and connects nothing.
  void MyDatabaseConnect(const AnsiString& Folder);
  // Folder checked by CheckDbFolder; a folder it gives is connected, an empty answer changes nothing.
  void MyDatabaseConnect_Call(const AnsiString& Folder);
  void Cook_DdbBeforeConnect(TObject* Sender);
  void Cook_TbBeforeInsert(TDataSet* DataSet);
  void Cook_TbCopyBefor(TDataSet* DataSet);
  void Cook_DsStateChange(TObject* Sender);
  void Cook_TbAfterPost(TDataSet* DataSet);
  void Cook_DsDataChange(TObject* Sender, TField* Field);
  void Knj_TbAfterScroll(TDataSet* DataSet);
  void Knj_DsDataChange(TObject* Sender, TField* Field);
  void Knj_DsStateChange(TObject* Sender);
  void Knj_DsUpdateData(TObject* Sender);
  void Knj_TbNewRecord(TDataSet* DataSet);
  void Knj_TbBeforePost(TDataSet* DataSet);

  // The names of the ten tables that Folder does not hold, in the order of opening.
  static std::vector<AnsiString> MissingTables(const AnsiString& Folder);

 private:
  // Asks for the database folder until one is accepted; "" when the user gives none.
  AnsiString AskDbDirectory();
  void OpenTables();
  void CloseTables();
  void CreateTables();

  bool CookCopyOn = false;
  // The values of fields 1 to the last of the dish that was current, as values (not as texts).
  std::vector<Variant> CookCopyText;
};

extern TD_M1* D_M1;

// ---- Routines over the module's tables ----
//
// Each works on the tables of D_M1. The per-client tables show the records of the current Kdata record only,
// the dish lines those of the current K_Ssav record. An ...ArrayToRecord or ...Transfer(true) writes
// elements 1 to the last field into the current record (an autoincrement field is never written); an
// ...Append writes them into a new record and puts its Id into element 0.

bool CookLocate(const AnsiString& Fields, const Variant& Values);
// Rdata filtered on Field containing Value: Field LIKE '%Value%' (Value a literal, its quotes doubled); an
// empty Value clears the filter.
void CookFilterLike(const AnsiString& Field, const AnsiString& Value);
// Appends to Dishes and posts the set meal ("定食") of Code, Name and Picture whose numeric fields 15-20 (gr,
// Prot, Fat, Carbo, K, P) hold the first six member codes of Codes (comma-separated; one that is no number is
// 0). The reading is cleared.
void AppendSetMealRecord(TROVADADataSet* Dishes, const AnsiString& Code, const AnsiString& Name,
                         const AnsiString& Picture, const AnsiString& Codes);
// AppendSetMealRecord on the dish table under the next code of the current dish's class (NextCodeFromField).
void CookAppendTeishoku(const AnsiString& Name, const AnsiString& Picture, const AnsiString& Codes);
// The current dish copied (kinds 0 and 1 insert the copy, 2 appends it) under the next code of Kind
// (NextCodeFromField), posted.
void CookDuplicateWithNewCode(Integer Kind);
// False, with nothing written, when element 0 names an Id that no dish has.
bool CookArrayToRecord();
void CookRecordToArray();

// NextFreeCode of the client table's Kcode for Kind, Year and Month, width 4: from the mirror of the client
// codes (app/client_index.h) when it follows the table, else by a scan of the table.
AnsiString NextKnjCode(Integer Kind, Integer Year, Integer Month);
// Cancels pending edits, appends a client record whose Kcode is the next code of Kind and this month
// (NextDateCode, width 4) and returns that code; the record is left for the caller to fill and post.
AnsiString KnjAppendNew(Integer Kind);
void KnjArrayToRecord();
// KnjFields 1 to the last into the current client record (put into edit unless it is being edited or
// inserted already), Bday and Tday as the dates BirthDay and RegDate (0 clears them) and never through their
// texts, an empty text clearing its field; posted, with the client list marked for rebuilding.
void KnjArrayToRecordDated(TDateTime BirthDay, TDateTime RegDate);
void KnjRecordToArray();
bool KnjLocate(const AnsiString& Fields, const Variant& Values);
// The first client record of that code in the table's order; when found, the record is read into KnjFields.
bool KnjLocateByKcode(const AnsiString& Kcode);
// The client table moved to the first record of that code through the client codes held in memory, KnjFields
// untouched: true, Found telling whether there is such a record (the table stays where it was when there is
// none); false when that way does not answer (the table filtered or in another order, a code the field cannot
// hold as it is, the codes not to be had, the record not as they tell): the caller then searches the table.
bool KnjSeekKnownCode(const AnsiString& Kcode, bool& Found);

void KaradaTransfer(bool Write);
void KaradaAppend();
// The current client's last (newest) body record into KaradaFields; false when there is none.
bool KaradaRecordToArray();
// K's body data as the record of K's client and body date: that record rewritten when it exists (elements
// 9 and 10 as the array holds them), else a new record written from a cleared array. Sets CurKaradaId.
void KaradaSave(const TKojinKoz& K);
// The body record in force for K's client, as a day saved for that client goes with it: the record of K's
// body date, else the client's newest one, read into KaradaFields (CurKaradaId set) and never written.
// False when the client has no body record.
bool KaradaLink(const TKojinKoz& K);

void MsavTransfer(bool Write);
void MsavAppend();
// The current client's last target record into MsavFields, its Kcode into CurKojin.
bool MsavRecordToArray();
// The current client's target record Id into MsavFields, CurMsavId set; false when the client has none of
// that Id.
bool MsavReadById(Integer Id);
// The targets (MokuhyouToMsavRow) with the target weight KTarget as Code's targets of Day. When the record
// MsavFields names (the one shown), or else the client's last record, holds them already, nothing is
// written and that record is the one in force. Otherwise they become the client's last record: the last
// one is rewritten when it is of Day and no day record names it, else a new record is written. The
// elements the targets do not set (9, 10 and the nutrients besides the chosen one) keep what the record
// shown (else the last one) holds. MsavFields and CurMsavId are the record in force afterwards.
void MsavSave(const AnsiString& Code, TDateTime Day);

// Kind 1 K_Karada, 2 K_Taijyuu, 4 K_Byou2; any other kind gives false without moving.
bool LocateKcodeHkday(Integer Kind, const AnsiString& Code, TDateTime Day);

void SsavTransfer(bool Write);
// SsavFields into a new record (Append) or the current one; the written record's Id.
Integer SsavWrite(bool Append);
void SsavSubTransfer(bool Write);
// One dish line of day record SsavId for each row 1-20 of ShokujiRows with a DishNo above 0, in row order:
// dn1 the DishNo, dn2 the multiplier index, Gno the row, Rcood the dish code.
void SsavSubAppendRows(Integer SsavId);

// One line per client record of Kind (0 all, else the number of the code's first two characters) into
// List; with Blocks and Codes, the client block and the code of each line too, taken from the same record.
void KnjListBuild(TStrings* List, Integer Kind, std::vector<TKokyakuKoz>* Blocks = nullptr,
                  TStrings* Codes = nullptr);
// While KnjChanged: KnjList, KnjBlocks and KnjCodeList rebuilt by KnjListBuild; KnjChanged cleared. A line
// holds Name, Id, Kcode, Yomi, the sex or life-stage name, the age (-1 without a birthday, else 0-127),
// Chikucood and Br0-Br3 in double quotes, joined by ",".
void KnjListUpdate(Integer Kind);

// When a Kdata record whose Field equals Value exists: deletes that client's records of every per-client
// table (K_Karada, K_Msav, K_Ssav with their dish lines, K_Taijyuu, K_Byou2), then the client record.
// False when there is no such client.
bool DeleteKnjAll(const AnsiString& Field, const AnsiString& Value);

// Every record array cleared to empty texts, and CurKaradaId, CurMsavId 0.
void ClearRecordArrays();

// The filter literal of Text: in single quotes, each quote inside doubled.
AnsiString FilterLiteral(const AnsiString& Text);
