#include "viewer/document/filter_loader.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/kxvbdt.h"
#include "viewer/common/error.h"
#include "viewer/common/path_target.h"

namespace kxv::viewer {

namespace {

constexpr const char* kLibraryName = "libkxvascii.so";

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#else
#error "the machine of the filter library is not known here"
#endif

// Why the file at `path` cannot be a shared library of this machine, or
// empty when it can: a regular file whose ELF header, program headers and
// loaded segments all lie inside it. dlopen maps what the headers name,
// and a part past the end of the file would fault when touched; a FIFO
// would keep it waiting for a writer.
std::string WhyNotLoadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    return std::strerror(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fmt::format("it is {}, not a library file", KindOfFile(st.st_mode));
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  // A short read counts as failure, so an empty file, or one smaller than the ELF header, gets the
  // "no ELF header" answer below.
  const auto read_at = [fd](uint64_t offset, void* out, std::size_t n) {
    return ::pread(fd, out, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
  };
  std::string why;
  ElfW(Ehdr) header{};
  if (!read_at(0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    why = "it is not a shared library (no ELF header)";
  } else if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
             header.e_machine != kMachine) {
    why = "it is a library for another kind of machine";
  } else if (header.e_type != ET_DYN) {
    why = "it is an ELF file but not a shared library";
  } else if (header.e_phentsize != sizeof(ElfW(Phdr)) ||
             header.e_phoff + uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)) > size) {
    why = "it is cut short (its program headers pass its end)";
  } else {
    for (unsigned i = 0; i < header.e_phnum && why.empty(); ++i) {
      ElfW(Phdr) ph{};
      // Only the bytes stored in the file count: a segment at offset 0x2000 with p_filesz 0x500
      // needs a file of at least 0x2500 bytes. A larger p_memsz is no error, since the loader
      // fills the rest with zeros.
      if (!read_at(header.e_phoff + i * sizeof ph, &ph, sizeof ph) ||
          (ph.p_type == PT_LOAD && ph.p_offset + ph.p_filesz > size)) {
        why = "it is cut short (a part to be loaded passes its end)";
      }
    }
  }
  ::close(fd);
  return why;
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path();
}

// The folder the rendering library was loaded from: the filter is
// installed beside it, and a program outside the prefix's bin/ (the CUPS
// filter) reaches it through its run path too.
std::filesystem::path RenderingLibraryFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&BDT_DOC_Imaging), &info) == 0 ||
      info.dli_fname == nullptr || *info.dli_fname == 0) {
    return {};
  }
  std::error_code ec;
  const auto library = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::filesystem::path() : library.parent_path();
}

}  // namespace

std::vector<std::string> FilterLibrary::DefaultCandidates() {
  std::vector<std::string> found;
  const auto add = [&found](const std::filesystem::path& path) {
    const std::string name = path.lexically_normal().string();
    if (std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
  };
  if (const auto dir = ProgramFolder(); !dir.empty()) {
    add(dir / kLibraryName);
    add(dir / KXVIEW_LIB_FROM_BIN / kLibraryName);
  }
  if (const auto dir = RenderingLibraryFolder(); !dir.empty()) add(dir / kLibraryName);
  return found;
}

FilterLibrary::FilterLibrary() {
  std::vector<std::string> tried;
  std::string load_error;
  const char* env = std::getenv("KXV_FILTER");
  // A non-empty KXV_FILTER replaces the default places entirely; an empty one counts as unset.
  const std::vector<std::string> candidates =
      env != nullptr && *env != 0 ? std::vector<std::string>{env} : DefaultCandidates();
  for (const std::string& name : candidates) {
    tried.push_back(name);
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) continue;
    // A name without a slash would be looked for in the library path, not
    // where it was checked.
    std::error_code ec;
    const std::string candidate = std::filesystem::absolute(name, ec).lexically_normal().string();
    load_error = ec ? ec.message() : WhyNotLoadable(candidate);
    // Only a candidate that stat cannot find lets the search go on. One that exists but is unfit
    // ends it, so tried.back() names the culprit in the message below.
    if (!load_error.empty()) break;
    // RTLD_NOW makes an unresolved function fail here instead of at its first call, in the middle
    // of drawing.
    handle_ = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* why = ::dlerror();
      load_error = why != nullptr ? why : "unknown loader error";
      break;
    }
    path_ = candidate;
    break;
  }
  if (handle_ == nullptr) {
    if (!load_error.empty()) {
      throw Error(fmt::format("cannot load the filter '{}': {}", tried.back(), load_error));
    }
    throw Error(
        fmt::format("cannot find the filter {} (looked for {}); reinstall kxview, or set "
                    "KXV_FILTER to the library's path",
                    kLibraryName, fmt::join(tried, ", ")));
  }
  ::dlerror();
  // dlsym answers an address for data as well as for functions, so the symbol's ELF entry is
  // fetched to tell its type.
  void* symbol = ::dlsym(handle_, kGetAscFltName);
  Dl_info info{};
  void* entry_found = nullptr;
  const bool described =
      symbol != nullptr && ::dladdr1(symbol, &info, &entry_found, RTLD_DL_SYMENT) != 0;
  const auto* entry = static_cast<const ElfW(Sym)*>(entry_found);
  const bool is_function =
      described && entry != nullptr &&
      (ELF64_ST_TYPE(entry->st_info) == STT_FUNC || ELF64_ST_TYPE(entry->st_info) == STT_GNU_IFUNC);
  // The destructor does not run when a constructor throws, so both failure branches close the
  // handle themselves.
  if (symbol != nullptr && !is_function) {
    ::dlclose(handle_);
    throw Error(fmt::format(
        "'{}' is not the filter: its GetAscFlt is not a function; set KXV_FILTER to the "
        "filter library, or unset it",
        path_));
  }
  if (symbol == nullptr) {
    ::dlclose(handle_);
    throw Error(
        fmt::format("'{}' is not the filter: it has no GetAscFlt; set KXV_FILTER to the "
                    "filter library, or unset it",
                    path_));
  }
  factory_ = reinterpret_cast<GetAscFltFn>(symbol);
}

FilterLibrary::~FilterLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

}  // namespace kxv::viewer
