// Device contexts and fonts: the GDI calls the program makes.
#pragma once

#include "win/types.h"

// A face name holds at most 31 characters, since its terminator takes the last of these 32 bytes.
#define LF_FACESIZE 32

// CreateFontIndirectA takes this description. A negative lfHeight asks for a character height in
// pixels. A size in points is usually turned into one as -MulDiv(points, GetDeviceCaps(dc,
// LOGPIXELSY), 72). For example, 10 points at 96 pixels per inch gives -MulDiv(10, 96, 72) = -13,
// because 960 / 72 = 13.33 rounds to 13.
typedef struct tagLOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *LPLOGFONTA;
typedef const LOGFONTA* LPCLOGFONTA;

// Device capabilities.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// Font description values.
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
// Family values sit in the upper four bits of lfPitchAndFamily, and a pitch value fills the low
// bits. For example, FF_SWISS | VARIABLE_PITCH = 0x20 | 2 = 0x22.
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)

// A device context from GetDC is handed back with ReleaseDC for the same window once the
// capabilities or drawing are done.
WINLAYER_API HDC WINAPI GetDC(HWND window);
WINLAYER_API int WINAPI ReleaseDC(HWND window, HDC dc);
WINLAYER_API int WINAPI GetDeviceCaps(HDC dc, int index);
// A created font is freed with DeleteObject. SelectObject returns the object it replaced, and that
// object is selected back before the font is deleted.
WINLAYER_API HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font);
WINLAYER_API BOOL WINAPI DeleteObject(HGDIOBJ object);
WINLAYER_API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
