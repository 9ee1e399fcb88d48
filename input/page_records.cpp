// The page records: the live PageState stored per page in the host's list,
// copied back to go to a page, and the current page reported.
#include <cstdint>
#include <cstring>

#include "filter/asc_flt.h"
#include "host/kxvwser.h"

namespace {

// The list's name for every record: an empty text that nothing writes.
const char kNoName[4] = {};

}  // namespace

int32_t AscFlt::SaveState() {
  int32_t stored = 0;
  if (hPageList != nullptr) {
    stored = LISTUpdateEntry(hPageList, ulPage, kNoName, &st, sizeof st);
  }
  SLog("\n  Save State : St.FPos = %d \n", st.FPos);
  return stored;
}

uint16_t AscFlt::RestoreState(const PageState* record) {
  if (record != nullptr) {
    // The list's storage carries no promise of alignment for a PageState.
    std::memcpy(&st, record, sizeof st);
    SLog("\n  RestoreState St.FPos = %d \n", st.FPos);
  }
  RestartAt(st.FPos);
  SelectFont();
  return 1;
}

uint16_t AscFlt::SetPos(uint32_t page, uint32_t) {
  SLog("\n    ASCSetPos(%lx) - ENTER", page);
  const void* stored = hPageList != nullptr ? LISTGet(hPageList, page) : nullptr;
  if (stored == nullptr) {
    SelectFont();
    return 1;
  }
  PageState record;
  std::memcpy(&record, stored, sizeof record);
  ulPage = page;
  SLog("   FPos = %d \n", record.FPos);
  RestoreState(&record);
  return 1;
}

uint32_t AscFlt::GetPos(uint32_t value, uint32_t* out) {
  SLog("\n     ASCGetPos(%lx) - ENTER", value);
  *out = 1;
  SLog("\n     ASCGetPos(%lx) - EXIT", ulPage);
  return ulPage;
}
