/*
 * Turns a code address into a demangled function name. function_name_at asks dladdr first; when
 * that knows no module it turns to the running executable's own file, and when it knows the module
 * but no symbol, to that module's file. full_table_name then takes the file's sorted table from
 * symbol_table, brings the address into the file's terms and searches for it. A file that cannot
 * be opened or parsed gives an empty table, and so an empty name.
 */
#include "runner/execution/symbol_names.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "runner/execution/demangle.hpp"

namespace testrun {
namespace {

struct FunctionSymbol {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  std::string name;  // mangled
};

// The function symbols of one file's full symbol table, by address.
struct SymbolTable {
  bool position_independent = false;  // addresses are offsets from the load base
  std::vector<FunctionSymbol> functions;
};

// Reads exactly `size` bytes or fails. pread may return fewer than asked, so the loop goes on from
// where it stopped; an error or the end of the file before the last byte counts as failure.
bool read_at(int fd, void* into, std::size_t size, std::uint64_t offset) {
  auto* out = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n <= 0)
      return false;
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

SymbolTable load_symbol_table(const char* path) {
  SymbolTable table;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return table;
  Elf64_Ehdr header{};
  std::vector<Elf64_Shdr> sections;
  if (read_at(fd, &header, sizeof header, 0) &&
      std::equal(header.e_ident, header.e_ident + SELFMAG, ELFMAG) &&
      header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(Elf64_Shdr)) {
    table.position_independent = header.e_type == ET_DYN;
    sections.resize(header.e_shnum);
    if (!read_at(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff))
      sections.clear();
  }
  for (const Elf64_Shdr& section : sections) {
    // For a symbol table, `sh_link` is the index of the section with its names, so it must lie
    // within the section list before it is used below.
    if (section.sh_type != SHT_SYMTAB || section.sh_link >= sections.size())
      continue;
    const Elf64_Shdr& strings = sections[section.sh_link];
    std::vector<Elf64_Sym> symbols(section.sh_size / sizeof(Elf64_Sym));
    std::string names(strings.sh_size, '\0');
    if (!read_at(fd, symbols.data(), symbols.size() * sizeof(Elf64_Sym), section.sh_offset) ||
        !read_at(fd, names.data(), names.size(), strings.sh_offset))
      break;
    for (const Elf64_Sym& symbol : symbols) {
      // Keeps functions defined in this file only: an undefined symbol has the value 0. The name
      // offset must fall inside the names just read.
      if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0 ||
          symbol.st_name >= names.size())
        continue;
      table.functions.push_back({symbol.st_value, symbol.st_size, names.c_str() + symbol.st_name});
    }
  }
  ::close(fd);
  // full_table_name searches by halving, which needs ascending starts.
  std::sort(table.functions.begin(), table.functions.end(),
            [](const FunctionSymbol& a, const FunctionSymbol& b) { return a.start < b.start; });
  return table;
}

// Tables are read on the first abort that needs them and kept: backtraces of later aborts
// look in the same files.
const SymbolTable& symbol_table(const char* path) {
  static std::mutex lock;
  // Never deleted, so an abort during process exit can still look names up. Map entries do not
  // move on insertion, so the returned reference stays valid after the lock is released.
  static auto* tables = new std::map<std::string, SymbolTable>;
  const std::lock_guard guard(lock);
  auto found = tables->find(path);
  if (found == tables->end())
    found = tables->emplace(path, load_symbol_table(path)).first;
  return found->second;
}

std::string full_table_name(const Dl_info& info, const void* address) {
  if (info.dli_fname == nullptr || info.dli_fname[0] == '\0')
    return {};
  const SymbolTable& table = symbol_table(info.dli_fname);
  auto at = reinterpret_cast<std::uint64_t>(address);
  // With a load base of 0x7f0000000000, address 0x7f0000001234 becomes 0x1234. In a fixed-address
  // executable the symbols already hold run-time addresses, and the address is used as it stands.
  if (table.position_independent)
    at -= reinterpret_cast<std::uint64_t>(info.dli_fbase);
  // Finds the first function that starts after the address; the one before it is the only
  // candidate looked at.
  const auto after = std::upper_bound(
      table.functions.begin(), table.functions.end(), at,
      [](std::uint64_t value, const FunctionSymbol& f) { return value < f.start; });
  if (after == table.functions.begin())
    return {};
  const FunctionSymbol& candidate = *std::prev(after);
  // An address in a gap between functions gets no name rather than its neighbour's. Start 0x1000
  // with size 0x20 covers 0x1000 to 0x101f; a symbol of size 0 covers its start address alone.
  if (at >= candidate.start + std::max<std::uint64_t>(candidate.size, 1))
    return {};
  return demangle(candidate.name.c_str());
}

// A statically linked executable has no dynamic linker to ask: its own file's table is
// the one, loaded at the address of its program headers less the ELF header before them.
Dl_info static_executable_info() {
  Dl_info info{};
  info.dli_fname = "/proc/self/exe";
  info.dli_fbase = reinterpret_cast<void*>(::getauxval(AT_PHDR) - sizeof(Elf64_Ehdr));
  return info;
}

}  // namespace

std::string function_name_at(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0)
    return full_table_name(static_executable_info(), address);
  if (info.dli_sname != nullptr && info.dli_sname[0] != '\0')
    return demangle(info.dli_sname);
  return full_table_name(info, address);
}

}  // namespace testrun
