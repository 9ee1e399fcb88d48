// The rendering library: document and page brackets, positioning, fonts,
// text output, byte-to-UTF-16 translation, normalisation and comparison.
// Every call takes the rendering context first. Positions and distances
// are in 1/1440 inch; text is UTF-16, one char16_t per unit.
#pragma once

#include <cstdint>

#include "host/handles.h"

#if defined(KXVBDT_BUILDING)
#define KXVBDT_API __attribute__((visibility("default")))
#else
#define KXVBDT_API
#endif

// The style bits of BDT_PTX_WriteStruck.
inline constexpr uint32_t kBdtStruckEmphasised = 1;
inline constexpr uint32_t kBdtStruckUnderlined = 2;

// The attribute bits of BDT_PTX_SetAttributes, and the flag of a colour
// given (without it, the default colour).
inline constexpr uint32_t kBdtTextBold = 1;
inline constexpr uint32_t kBdtTextFaint = 2;
inline constexpr uint32_t kBdtTextItalic = 4;
inline constexpr uint32_t kBdtTextUnderline = 8;
inline constexpr uint32_t kBdtTextReverse = 16;
inline constexpr uint32_t kBdtColorSet = 0x01000000;

// The answers of BDT_GetCarriageControl.
inline constexpr uint16_t kBdtCarriageNone = 0;
inline constexpr uint16_t kBdtCarriageAsa = 1;

extern "C" {

// Drawing is switched off (0) or on (1). While off, nothing is drawn.
KXVBDT_API int32_t BDT_DOC_Imaging(HBdt h, int32_t on);
KXVBDT_API int32_t BDT_DOC_Begin(HBdt h);
KXVBDT_API int32_t BDT_DOC_End(HBdt h);
KXVBDT_API int32_t BDT_PAG_Begin(HBdt h, int32_t reserved);
// Closes the page. Low 16 bits 0: the caller stops drawing.
KXVBDT_API int32_t BDT_PAG_End(HBdt h);

// Start position of a page: the top of the first line's cell.
KXVBDT_API int32_t BDT_PPS_SetPos(HBdt h, uint32_t top, uint32_t left);
// Absolute inline (horizontal) position.
KXVBDT_API int32_t BDT_PPS_AMI(HBdt h, uint32_t inline_pos);
// Moves the baseline down by `advance`.
KXVBDT_API int32_t BDT_PPS_RMB(HBdt h, int32_t advance);
// Moves the inline position to the next tab stop. Stops stand every 8
// cells of the font in force (1440 / pitch for the pitched fonts, the
// advance of a space for the point-size font) from `margin`; from the
// line's last stop on (the last before the page's right edge) a tab moves
// one cell.
KXVBDT_API int32_t BDT_PPS_Tab(HBdt h, uint32_t margin);
// Moves the inline position back one cell of the font in force, never
// before `margin`. What is written next overprints that cell.
KXVBDT_API int32_t BDT_PPS_BackCell(HBdt h, uint32_t margin);

KXVBDT_API int32_t BDT_PTX_SVI(HBdt h, int32_t increment);
KXVBDT_API int32_t BDT_PTX_SIA(HBdt h, int32_t adjustment);
KXVBDT_API int32_t BDT_PTX_SetTextColor(HBdt h, uint32_t color);
KXVBDT_API int32_t BDT_PTX_SetTextOrientation(HBdt h, int32_t orientation, int32_t angle);

// Draws `count` units at the current position; the next run continues
// where this one ended.
KXVBDT_API int32_t BDT_PTX_Write(HBdt h, const char16_t* units, uint16_t count, int32_t reserved);
// As BDT_PTX_Write, drawn as a highlighted search hit.
KXVBDT_API int32_t BDT_PTX_WriteHilited(HBdt h, const char16_t* units, uint16_t count,
                                        int32_t reserved);

// The attributes of the text written from now on, as ANSI control
// sequences set them: `attributes` kBdtTextBold (the bold face of the font
// in force), kBdtTextFaint, kBdtTextItalic (its italic face),
// kBdtTextUnderline (underlined as struck text is), kBdtTextReverse (the
// two colours swapped); `foreground` the glyphs' fill and `background` a
// box under their cells, each kBdtColorSet | 0xRRGGBB, or 0 for the
// default (black glyphs, no box).
KXVBDT_API int32_t BDT_PTX_SetAttributes(HBdt h, uint32_t attributes, uint32_t foreground,
                                         uint32_t background);

// As BDT_PTX_Write for characters struck over: `style` bit 0 emphasised
// (a character struck over itself, drawn once in the emphasised face),
// bit 1 underlined (struck over an underscore). `hilited` nonzero draws
// them as a highlighted search hit.
KXVBDT_API int32_t BDT_PTX_WriteStruck(HBdt h, const char16_t* units, uint16_t count,
                                       uint32_t style, int32_t hilited);

// Draws a dot-matrix bit image at the pen: `columns` columns of
// `dots_per_column` dots (8 or 24; any other count draws nothing), each
// column dots_per_column / 8 bytes of `data`, its dots from the top, the
// high bit of each byte first, a set bit a dot. The columns stand
// `column_pitch` twips apart from the pen's inline position on, the dots
// `dot_pitch` twips apart from the top of the current line's cell down.
// The pen then stands after the last column, on the same line.
KXVBDT_API int32_t BDT_PIM_BitImage(HBdt h, const uint8_t* data, uint32_t columns,
                                    uint16_t dots_per_column, uint16_t column_pitch,
                                    uint16_t dot_pitch);

// Binds local font id `local_id` to a face, code page, font identifier and
// size in tenths of a point. A later binding of the same id replaces it.
KXVBDT_API int32_t BDT_FNT_MapObj(HBdt h, const char16_t* face_name, uint16_t code_page,
                                  int32_t reserved1, uint32_t local_id, uint16_t font_id,
                                  int32_t reserved2, int32_t reserved3, uint32_t size,
                                  int32_t reserved4, int32_t reserved5, int32_t reserved6);
// Selects the font for the text that follows.
KXVBDT_API int32_t BDT_FNT_SCFL(HBdt h, uint16_t local_id);

// Translates bytes from *in towards in_end into UTF-16 units written from
// *out, never at or beyond out_end. Advances *in past exactly the bytes it
// consumed and *out past the units it wrote. For every unit written at
// index i (counted from *out at the call) stores in offsets[i] the offset
// of its source character from *in at the call; both units of a surrogate
// pair carry their character's offset. Each call stands alone: no state is
// carried from one call to the next. An incomplete character at the end of
// the input is left unconsumed, and so is a character whose units do not
// all fit before out_end. Invalid bytes become U+FFFD. Control bytes 0x00
// to 0x1F and 0x7F of single- and double-byte code pages stay U+0000 to
// U+001F and U+007F. Code page 0 means the document's code page: the last
// non-zero one given to a translation or to BDT_FNT_MapObj, else the
// context's default. Answers 0 on success, 1 for a code page that is not
// offered (nothing is consumed then).
KXVBDT_API uint16_t BDT_PTX_TranslateBytes(HBdt h, uint16_t code_page, char16_t** out,
                                           const char16_t* out_end, const uint8_t** in,
                                           const uint8_t* in_end, uint32_t* offsets,
                                           int32_t reserved);

// Writes the NFC form of `text` (length units, -1: zero-terminated) into
// out, at most `capacity` units, and answers the full length of the
// normalised text in units, so that a second call with a larger buffer
// gets all of it. A zero unit follows the text when there is room for it.
// Answers -1 on invalid arguments.
KXVBDT_API int32_t BDT_NormalizeString(HBdt h, const char16_t* text, int32_t length, char16_t* out,
                                       int32_t capacity);

// Answers 0 when the two texts are equal. Flag bit 0 ignores case (simple
// case folding, unit by unit), bit 1 ignores diacritics. A length of 0
// never matches.
KXVBDT_API int32_t BDT_CompareStrings(HBdt h, const char16_t* pattern, int32_t pattern_length,
                                      const char16_t* text, int32_t text_length, uint32_t flags);

// The context's country number (81 Japan, 82 Korea, 86 PRC, 88 Taiwan, ...).
KXVBDT_API uint16_t BDT_GetCountryCode(HBdt h);

// How the file's lines carry their paper moves, as the host decided for
// the file: kBdtCarriageNone (line feeds and form feeds alone) or
// kBdtCarriageAsa (column 1 of every line is an ASA carriage control).
KXVBDT_API uint16_t BDT_GetCarriageControl(HBdt h);

}  // extern "C"
