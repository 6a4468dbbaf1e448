// The statement runner of the datasets' provider support: one SQL statement run in an open database
// directory with parameter values that go in as the statement's parameters, in order. The values come in
// the engine's parameter buffers (TROVADAParams::WriteToBuffers), which both field-type vocabularies can
// pass (see dataset_cursor.h for why they cannot meet in one file).
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/sys_types.h"

class TDataDirectory;

// Prepares and runs SQL on Directory with Count parameters: Descriptors holds their stored descriptors (768
// bytes each), Values their value buffer, Blobs the bytes of BLOB values by handle. The rows it affected.
Integer RunStatement(TDataDirectory* Directory, const AnsiString& SQL, Integer Count,
                     const std::vector<Byte>& Descriptors, const std::vector<Byte>& Values,
                     const std::function<const AnsiString*(LongWord Handle)>& Blobs);
