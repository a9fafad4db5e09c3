#pragma once
// Record type numbers of the BIFF5/BIFF8 workbook stream that the reader and the writer act on: the one table
// of them.

#include <QString>
#include <cstdint>

namespace xls::rt {

constexpr uint16_t Bof = 0x0809;
// BIFF2, BIFF3 and BIFF4 each had their own BOF number; BIFF5 and BIFF8 share 0x0809.
constexpr uint16_t Bof2 = 0x0009;
constexpr uint16_t Bof3 = 0x0209;
constexpr uint16_t Bof4 = 0x0409;
constexpr uint16_t Eof = 0x000A;
// Carries on the body of the record before it when that is too long for one record.
constexpr uint16_t Continue = 0x003C;
constexpr uint16_t FilePass = 0x002F;
constexpr uint16_t CodePage = 0x0042;
constexpr uint16_t DateMode = 0x0022;
constexpr uint16_t Format = 0x041E;
constexpr uint16_t Xf = 0x00E0;
constexpr uint16_t Font = 0x0031;
constexpr uint16_t BoundSheet = 0x0085;
constexpr uint16_t Sst = 0x00FC;
constexpr uint16_t ExtSst = 0x00FF;
constexpr uint16_t Name = 0x0018;
constexpr uint16_t ExternSheet = 0x0017;
constexpr uint16_t SupBook = 0x01AE;

// From here on, records of a sheet's substream, not of the workbook globals.
constexpr uint16_t Dimensions = 0x0200;
constexpr uint16_t LabelSst = 0x00FD;
constexpr uint16_t Label = 0x0204;
constexpr uint16_t RString = 0x00D6;
constexpr uint16_t Number = 0x0203;
constexpr uint16_t Rk = 0x027E;
constexpr uint16_t MulRk = 0x00BD;
constexpr uint16_t BoolErr = 0x0205;
constexpr uint16_t Blank = 0x0201;
constexpr uint16_t MulBlank = 0x00BE;
constexpr uint16_t Formula = 0x0006;
// Holds the text result of the formula before it.
constexpr uint16_t String = 0x0207;
constexpr uint16_t ShrFmla = 0x04BC;
constexpr uint16_t Array = 0x0221;
constexpr uint16_t ColInfo = 0x007D;
constexpr uint16_t DefColWidth = 0x0055;
constexpr uint16_t StandardWidth = 0x0099;

// Written by the workbook builder only.
constexpr uint16_t Window1 = 0x003D;
constexpr uint16_t Style = 0x0293;
constexpr uint16_t Window2 = 0x023E;

// The cell table's row records and indexes, as the writer rebuilds them.
constexpr uint16_t Row = 0x0208;
constexpr uint16_t DbCell = 0x00D7;
constexpr uint16_t Index = 0x020B;
constexpr uint16_t Table = 0x0236;

// Records with rows in them that the writer renumbers when rows are deleted.
constexpr uint16_t HorizontalPageBreaks = 0x001B;
constexpr uint16_t Note = 0x001C;
constexpr uint16_t MergedCells = 0x00E5;
constexpr uint16_t CondFmt = 0x01B0;
constexpr uint16_t Cf = 0x01B1;
constexpr uint16_t DVal = 0x01B2;
constexpr uint16_t HLink = 0x01B8;
constexpr uint16_t Dv = 0x01BE;
constexpr uint16_t HLinkTooltip = 0x0800;
constexpr uint16_t Ai = 0x1051;
constexpr uint16_t MsoDrawing = 0x00EC;
constexpr uint16_t Feat = 0x0868; // ranges with ignored errors, protected ranges, smart tags

// Records with rows in them that the writer refuses to renumber.
constexpr uint16_t SxView = 0x00B0;
constexpr uint16_t DConRef = 0x0051;
constexpr uint16_t DConName = 0x0052;
constexpr uint16_t DConBin = 0x01B5;
constexpr uint16_t Scenario = 0x00AF;
constexpr uint16_t LRng = 0x015F;
constexpr uint16_t Feature11 = 0x0872;
constexpr uint16_t Feature12 = 0x0878;
constexpr uint16_t List12 = 0x0877;
constexpr uint16_t Cf12 = 0x0879;
constexpr uint16_t CfEx = 0x087A;

// BOF substream types.
constexpr uint16_t BofGlobals = 0x0005;
constexpr uint16_t BofWorksheet = 0x0010;
constexpr uint16_t BofChart = 0x0020;
constexpr uint16_t BofMacro = 0x0040;

// "SST (0x00FC)" for messages; unknown types give just the number.
QString describe(uint16_t type);

} // namespace xls::rt
