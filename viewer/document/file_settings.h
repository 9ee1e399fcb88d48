// The settings a file is read with: those asked for, with what the file
// itself shows where they are left to auto (its code page, its form).
// Every command that opens a file takes them from here.
#pragma once

#include <cstdint>
#include <optional>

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

// What SettingsForFile decided for a file, kept so that the file can be
// opened again alike without a look at its bytes: the code page and the
// lines per page it is opened with (none: the system's code page, the
// printer's form).
struct FileReading {
  std::optional<uint16_t> code_page;
  std::optional<uint16_t> lines_per_page;
};

FileReading ReadingOf(const FileSettings& decided);

// The settings SettingsForFile gives `file` under `asked` when it gave
// `reading` before under the same `asked` and the file is unchanged, with
// no detection: `asked` with the reading's code page and lines per page,
// and the file cut into records when `asked` cuts it. Throws Error as
// SettingsForFile.
LayoutSettings SettingsWithReading(InputFile& file, const LayoutSettings& asked,
                                   const FileReading& reading);

}  // namespace kxv::viewer
