// Picture files for the image controls of the screens: loading a file into an image, saving an image as
// JPEG, and storing a photo the user picked into the picture folder shrunk by its file size (a small file
// copied as it is, a middling one re-encoded at a quality from a table, a large one scaled down to about
// 390 x 325 pixels). Main thread only, as every picture.
#pragma once

#include "platform/rtl/sys_types.h"

class TImage;
class TBitmap;

inline constexpr Int64 kStoreCopyBelow = 60000;
inline constexpr Int64 kStoreReencodeUpTo = 600000;

// Loads the file into the image's picture when it has bytes; a picture that cannot be read (damaged, or of
// a kind the extension does not name) empties the image, other failures pass on. A missing or empty file
// empties it only with ClearIfMissing. True when the image holds a graphic afterwards.
bool LoadPictureFile(TImage* Image, const AnsiString& FileName, bool ClearIfMissing);
// Writes the image's picture as JPEG at Quality (below 100 it is compressed at that quality, 100 keeps the
// encoder's default). Only a ".jpg" name is written, and an empty image writes nothing: false then.
bool SaveImageAsJpeg(TImage* Image, const AnsiString& FileName, Integer Quality);
// Copies, re-encodes or scales Source into Target by Source's size. False, with Target untouched, when the
// result could not be written; a Source that is no JPEG raises the invalid-JPEG exception.
bool StorePictureFile(const AnsiString& Source, const AnsiString& Target);
// Quality 30..100 for a file of Size bytes: the larger the file, the lower.
Integer JpegQualityForSize(Int64 Size);
// The file's size in bytes, with Width and Height from its first frame header. A file that is no JPEG, is
// cut short, or whose frame is 0 pixels wide or high raises Exception "<name> \r\n不正な JPG ファイルです。".
Int64 ReadJpegSize(const AnsiString& FileName, Integer& Width, Integer& Height);
// Source scaled to Width x Height as a JPEG at Target (default quality). A size below 1 is a percentage of
// the source's: -15 is 15 %. Nothing happens (false) when Source does not exist.
bool ScaleJpegFile(const AnsiString& Source, const AnsiString& Target, Integer Width, Integer Height);
// Source decoded and encoded again at Quality into Target; false when it could not be read or written.
bool ReencodeJpegFile(const AnsiString& Source, const AnsiString& Target, Integer Quality);
// Encodes the bitmap at Quality (1..100) and writes it to FileName; false, with nothing written, when the
// quality is above 100 or encoding or writing fails.
bool SaveGdiPlusJpeg(const TBitmap* Bitmap, Integer Quality, const AnsiString& FileName);
// True when the extension, lower-cased, is ".jpg".
bool IsJpgFileName(const AnsiString& FileName);

// The message of a file that is no JPEG.
AnsiString InvalidJpegMessage(const AnsiString& FileName);
