// TROVADARecord, the record the engine is writing as a trigger or error handler sees it, and its one-record
// dataset TROVADARecordDataSet. The dataset's only record buffer is the engine's own record image: field
// writes change the record the engine then writes, and nothing is copied. The engine owns the cursor and both
// buffers; one record object serves one cursor on the thread that writes its records.
#pragma once

#include "db/components/dataset.h"

class TROVADARecordDataSet : public TROVADABaseDataSet {
 public:
  explicit TROVADARecordDataSet(TComponent* AOwner) : TROVADABaseDataSet(AOwner) {}
  AnsiString ClassName() const override { return "TROVADARecordDataSet"; }

  void SetCursor(TDataCursor* Cursor, bool TableNumbering) {
    FCursor = Cursor;
    FTableNumbering = TableNumbering;
  }
  bool TableNumbering() const { return FTableNumbering; }
  void SetRecordNumber(Integer Value) { FRecordNumber = Value; }
  void SetRecordBuffer(Byte* Buffer) { FRecordBuffer = Buffer; }
  void SetOldRecordBuffer(Byte* Buffer) { FOldRecordBuffer = Buffer; }

  // The old-values buffer in dsOldValue, the record buffer otherwise.
  bool GetActiveRecordBuffer(TRecordBuffer& Buffer) override;
  bool GetFieldData(TField* Field, void* Buffer) override;
  bool GetFieldData(Integer FieldNo, void* Buffer) override;
  using TDataSet::GetFieldData;
  // Only in dsEdit, dsInsert and dsSetKey; ignored in any other state.
  void SetFieldData(TField* Field, const void* Buffer) override;
  using TDataSet::SetFieldData;
  // Ignored in dsOldValue.
  void SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) override;
  bool GetIsIndexField(TField* Field) override;
  // A TROVADABlobStream over the field of the shown record.
  TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  // As the table datasets' own, by the record's numbering.
  Integer GetBlobFieldData(Integer FieldNo, TBlobByteData& Buffer) override;
  void CloseBlob(TField* Field) override;

 protected:
  virtual void ClearFieldDefs();
  void ReadIndexInfo();

  TRecordBuffer AllocRecordBuffer() override { return reinterpret_cast<TRecordBuffer>(FRecordBuffer); }
  void FreeRecordBuffer(TRecordBuffer& /*Buffer*/) override {}
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  Word GetRecordSize() override;
  bool IsCursorOpen() const override { return FCursor != nullptr; }
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void InternalFirst() override {}
  void InternalLast() override {}
  void InternalInitRecord(TRecordBuffer /*Buffer*/) override {}
  void InternalPost() override {}
  void InternalDelete() override {}
  void InternalAddRecord(TRecordBuffer /*Buffer*/, bool /*Append*/) override {}
  void InternalGotoBookmark(const void* /*Bookmark*/) override {}
  void InternalSetToRecord(TRecordBuffer /*Buffer*/) override {}
  void InternalHandleException() override { ApplicationHandleException(this); }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer /*Buffer*/) override { return bfCurrent; }
  void SetBookmarkFlag(TRecordBuffer /*Buffer*/, TBookmarkFlag /*Value*/) override {}
  void GetBookmarkData(TRecordBuffer /*Buffer*/, void* /*Data*/) override {}
  void SetBookmarkData(TRecordBuffer /*Buffer*/, const void* /*Data*/) override {}
  Integer GetRecordCount() override { return 1; }
  Integer GetRecNo() override { return FRecordNumber; }
  bool GetCanModify() override { return true; }

 private:
  bool FTableNumbering = false;
  Integer FPosition = 0;  // 0 before the record, 1 on it, 2 or more after it
  Integer FRecordNumber = 0;
  Byte* FRecordBuffer = nullptr;
  Byte* FOldRecordBuffer = nullptr;
  TActiveIndexInfo FIndexInfo;
};

class TROVADARecord : public TObject {
 public:
  TROVADARecord();
  ~TROVADARecord() override;
  TROVADARecord(const TROVADARecord&) = delete;
  TROVADARecord& operator=(const TROVADARecord&) = delete;
  AnsiString ClassName() const { return "TROVADARecord"; }

  TROVADARecordDataSet* DataSet() const { return FDataSet; }
  // Shows Buffer (and OldBuffer as the old values) of Cursor's record: the dataset is refreshed when open,
  // else opened.
  void Attach(TDataCursor* Cursor, Integer RecordNumber, bool TableNumbering, Byte* OldBuffer, Byte* Buffer);
  void BeginEdit();
  // In dsEdit: Post when modified, else Cancel; otherwise nothing.
  void EndEdit();
  bool IsEditing() const;

 private:
  TROVADARecordDataSet* FDataSet;
};
