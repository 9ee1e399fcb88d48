// A sink that records every call it receives, in order, as readable text:
//   PAG_Begin(0)  PPS_SetPos(720,720)  FNT_SCFL(7)  PTX_Write("A")
//   PPS_AMI(720)  PPS_RMB(240)  PTX_WriteHilited("ab")  PPS_Tab(720)
//   PPS_BackCell(720)  PTX_WriteStruck("N",1,0)
//   PIM_BitImage(2,8,24,20,"80FF")   (columns, dots, pitches, data in hex)
// Run text is UTF-8; units below 0x20, 0x7F and lone surrogates appear
// as \u{XXXX}. The tests of the filter read like the sequences they expect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bdt/include/kxv/page_sink.h"

namespace kxv::bdt {

struct RecordedCall {
  std::string text;      // the call as above
  std::u16string units;  // the run's units, for the write calls
  bool imaging = true;   // drawing was on when the call came
};

class RecordingSink : public PageSink {
 public:
  // With `see_all`, also records the calls made while drawing is off.
  explicit RecordingSink(bool see_all = false) : see_all_(see_all) {}

  const std::vector<RecordedCall>& calls() const { return calls_; }
  // Only the texts, in order.
  std::vector<std::string> Texts() const;
  // The calls between the `page`-th PAG_Begin (from 0) and the PAG_End
  // that closes it, both included.
  std::vector<std::string> PageTexts(std::size_t page) const;
  std::size_t CountOf(std::string_view prefix) const;
  void Clear() { calls_.clear(); }

  void Imaging(bool on) override;
  void BeginDocument() override;
  void EndDocument() override;
  void BeginPage() override;
  void EndPage() override;
  void SetPosition(uint32_t top, uint32_t left) override;
  void MoveInline(uint32_t inline_pos) override;
  void MoveBaseline(int32_t advance) override;
  void MoveToTabStop(uint32_t margin) override;
  void MoveBackCell(uint32_t margin) override;
  void SetSpaceIncrement(int32_t value) override;
  void SetCharAdjustment(int32_t value) override;
  void SetTextColor(uint32_t color) override;
  void SetTextAttributes(uint32_t attributes, uint32_t foreground, uint32_t background) override;
  void SetTextOrientation(int32_t orientation, int32_t angle) override;
  void BindFont(const FontBinding& binding) override;
  void SelectFont(uint16_t local_id) override;
  void WriteRun(std::u16string_view units, bool highlighted) override;
  void WriteStruckRun(std::u16string_view units, bool highlighted, uint32_t style) override;
  void DrawBitImage(const BitImage& image) override;
  bool WantsCallsWhileImagingOff() const override { return see_all_; }

  // UTF-16 units as UTF-8, with the escapes described above.
  static std::string Printable(std::u16string_view units);

 private:
  void Add(std::string text, std::u16string units = {});

  bool see_all_;
  bool imaging_ = true;
  std::vector<RecordedCall> calls_;
};

}  // namespace kxv::bdt
