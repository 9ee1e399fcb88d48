// The settings a file is read with: those asked for, with what the file
// itself shows where they are left to auto (its code page, its form).
// Every command that opens a file takes them from here.
#pragma once

#include "viewer/document/code_page_choice.h"
#include "viewer/document/file_io.h"
#include "viewer/document/form_length.h"
#include "viewer/document/settings.h"

namespace kxv::viewer {

struct FileSettings {
  LayoutSettings settings;  // as the document is opened with
  CodePageChoice code_page;
  FormChoice form;
};

// Throws Error as ChooseCodePage.
FileSettings SettingsForFile(InputFile& file, const LayoutSettings& asked);

}  // namespace kxv::viewer
