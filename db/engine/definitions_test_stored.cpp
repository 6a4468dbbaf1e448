/*
 * Builds the raw descriptor bytes that the definition tests use as stored input. Each function
 * copies a plain struct into the storage layer's own descriptor and returns that layer's encoding
 * in a vector the caller owns.
 */
#include "db/engine/definitions_test_stored.h"

#include "db/storage/field_keys.h"
#include "db/storage/index_descriptor.h"

std::vector<Byte> StoredFieldDescriptor(const TStoredField& f) {
  TFieldDescriptor d;
  d.FieldNo = f.FieldNo;
  d.Name = f.Name;
  d.Description = f.Description;
  d.DataType = f.Type;
  d.SubType = f.SubType;
  d.Size = f.Size;
  d.Decimals = f.Decimals;
  d.Required = f.Required;
  d.CharCase = f.CharCase;
  d.MinValue = f.MinValue;
  d.MaxValue = f.MaxValue;
  d.DefaultValue = f.DefaultValue;
  d.CompressionLevel = f.Compression;
  // The buffer starts as zeros, so bytes the writer leaves alone have a fixed value.
  std::vector<Byte> raw(kFieldDescriptorSize, 0);
  SaveFieldDescriptor(d, raw.data());
  return raw;
}

std::vector<Byte> StoredIndexDescriptor(const TStoredIndex& i) {
  TIndexDescriptor d;
  d.SetName(i.Name);
  d.SetUnique(i.Unique);
  d.SetDescending(i.Descending);
  d.SetCaseInsensitive(i.CaseInsensitive);
  d.SetNoKeyStatistics(i.NoKeyStatistics);
  d.SetCompression(i.Compression);
  d.SetFieldCount(static_cast<Byte>(i.Fields.size()));
  for (size_t n = 0; n < i.Fields.size(); ++n) {
    d.SetFieldNumber(static_cast<Integer>(n), i.Fields[n].first);
    d.SetFieldDescending(static_cast<Integer>(n), i.Fields[n].second);
  }
  // The bytes are copied because d ends with this call.
  return std::vector<Byte>(d.Bytes(), d.Bytes() + kIndexDescriptorSize);
}
