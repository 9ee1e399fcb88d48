// The page records: the live printer state stored per page in the host's
// list, as the host's record, copied back to go to a page.
#include <cstdint>
#include <cstring>

#include "host/kxvwser.h"
#include "host/page_state.h"
#include "host/printer_state.h"
#include "render/interpreter.h"

namespace kxv {
namespace {

// The list's name for every record: an empty text that nothing writes.
const char kNoName[4] = {};

}  // namespace

int32_t Interpreter::SaveState() {
  int32_t stored = 0;
  if (page_list != nullptr) {
    const PageState record = ToPageState(state);
    stored = LISTUpdateEntry(page_list, current_page, kNoName, &record, sizeof record);
  }
  SLog("\n  Save State : St.FPos = %d \n", state.position);
  return stored;
}

uint16_t Interpreter::RestoreState(const PrinterState* record) {
  if (record != nullptr) {
    state = *record;
    SLog("\n  RestoreState St.FPos = %d \n", state.position);
  }
  RestartAt(state.position);
  SelectFont();
  return 1;
}

uint16_t Interpreter::GoToPage(uint32_t page) {
  SLog("\n    ASCSetPos(%lx) - ENTER", page);
  const void* stored = page_list != nullptr ? LISTGet(page_list, page) : nullptr;
  if (stored == nullptr) {
    SelectFont();
    return 1;
  }
  // The list's storage carries no promise of alignment for a PageState.
  PageState record;
  std::memcpy(&record, stored, sizeof record);
  current_page = page;
  SLog("   FPos = %d \n", record.FPos);
  const PrinterState restored = FromPageState(record);
  RestoreState(&restored);
  return 1;
}

void Interpreter::ReleasePageList() {
  if (page_list != nullptr) DeleteSList(page_list);
  page_list = nullptr;
}

}  // namespace kxv
