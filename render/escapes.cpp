// The escape sequences of a dot-matrix printer: ESC, one command
// character and, for ESC "A" and ESC "C", their parameters.
#include <cstdint>

#include "filter/asc_flt.h"
#include "host/emulation.h"
#include "host/kxvwser.h"

namespace {

// Lines per page when lines have no advance: any number of them fits.
constexpr int32_t kUnboundedLines = 2147483647;

}  // namespace

uint16_t AscFlt::OnESC() {
  if (GetNextChar(1) != 0) return 1;
  const char16_t command = usChar;
  // The ESC/P printer reads its own command table.
  if (kxv::IsEscp(ulEmulation)) return OnEscp(command);
  switch (command) {
    case u'-':
      SLog("\n---- ESCul ");
      break;
    case u'0':
      SLog("\n---- ESC0 ");
      st.ulLineSpacing = 180;
      break;
    case u'1':
      SLog("\n---- ESC1 ");
      st.ulLineSpacing = 140;
      break;
    case u'2':
      SLog("\n---- ESC2 ");
      st.ulLineSpacing = st.ulSpacingN * 1440 / st.ulSpacingD;
      break;
    case u'3':
      SLog("\n---- ESC3 ");
      break;
    case u'4':
      SLog("\n---- ESC4 ");
      break;
    case u'5':
      SLog("\n---- ESC5 ");
      break;
    case u'6':
      SLog("\n---- ESC6 ");
      break;
    case u'7':
      SLog("\n---- ESC7 ");
      break;
    case u':':
      SLog("\n---- ESC12 ");
      st.usCpi = 12;
      SelectFont();
      break;
    case u'=':
      SLog("\n---- ESCeq ");
      break;
    case u'A':
      SLog("\n---- ESCA ");
      if (GetNextChar(1) == 0) st.ulSpacingN = usChar;
      break;
    case u'B':
      SLog("\n---- ESCB ");
      break;
    case u'C':
      if (GetNextChar(1) == 0) {
        st.ulLinesPerPage = usChar;
        if (usChar == 0) {
          // The inch form ESC "C" NUL m; m is 0 when the file ends first.
          const int32_t inches = GetNextChar(1) == 0 ? usChar : 0;
          st.ulLinesPerPage =
              st.ulLineSpacing == 0 ? kUnboundedLines : inches * 1440 / st.ulLineSpacing;
        }
      }
      SLog("\n---- ESCC    %d", st.ulLinesPerPage);
      break;
    case u'D':
      SLog("\n---- ESCD ");
      break;
    case u'E':
      SLog("\n---- ESCE ");
      st.ulEmphasis = 1;
      SelectFont();
      break;
    case u'F':
      SLog("\n---- ESCF ");
      st.ulEmphasis = 0;
      SelectFont();
      break;
    case u'G':
      SLog("\n---- ESCG ");
      st.ulEmphasis = 1;
      SelectFont();
      break;
    case u'H':
      SLog("\n---- ESCH ");
      st.ulEmphasis = 0;
      SelectFont();
      break;
    case u'I':
      SLog("\n---- ESCI ");
      break;
    case u'J':
      SLog("\n---- ESCJ ");
      break;
    case u'K':
      SLog("\n---- ESCK ");
      break;
    case u'L':
      SLog("\n---- ESCL ");
      break;
    case u'N':
      SLog("\n---- ESCN ");
      break;
    default:
      SLog("\n---- unknown ESC: %X", static_cast<uint32_t>(command));
      break;
  }
  return 1;
}
