// OpenFile: the reader's buffers and first block, the document's printer
// state, the page list and the fonts.
#include <cstdint>

#include "filter/asc_flt.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "host/page_state.h"

namespace {

constexpr uint32_t kNoMemoryMessage = 1325;

}  // namespace

uint16_t AscFlt::OpenFile(uint32_t) {
  if (file_number == 0) {
    SLog("\n*** Invalid ASCII file");
    return 0;
  }
  if (!Open()) {
    const int32_t exception = SMapperGetException(hSess);
    QvnErrorMessage(hSess, exception, kNoMemoryMessage, 0, 0);
    return 0;
  }
  asa_carriage_control = BDT_GetCarriageControl(hBdt) == kBdtCarriageAsa;
  if (asa_carriage_control) SkipFirstCarriageControl();
  run_length = 0;
  run_at = run_units;
  search_text = nullptr;
  search_length = 0;

  // A second OpenFile empties the list it made before instead of making
  // another.
  if (page_list == nullptr) page_list = GetSList(sizeof(PageState), hSess);
  if (page_list != nullptr) LISTClear(page_list);

  MapFonts();
  document_begun = 0;
  return 1;
}
