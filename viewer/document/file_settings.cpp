#include "viewer/document/file_settings.h"

namespace kxv::viewer {

FileSettings SettingsForFile(InputFile& file, const LayoutSettings& asked) {
  FileSettings out;
  out.code_page = ChooseCodePage(file, asked);
  out.form = ChooseForm(file, out.code_page.code_page, asked);
  out.settings = WithForm(WithCodePage(asked, out.code_page), out.form);
  return out;
}

}  // namespace kxv::viewer
