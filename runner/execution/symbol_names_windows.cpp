/*
 * Turns a code address into a demangled function name by way of the module file's COFF symbol
 * table. function_name_at finds the module that holds the address and its path, symbol_table
 * supplies that file's functions, read on first use and sorted, and the address less the load base
 * is searched among them. A file that cannot be read, or has no symbols, gives an empty list,
 * which is kept like any other and yields an empty name.
 */
#include "runner/execution/symbol_names.hpp"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "runner/execution/demangle.hpp"

namespace testrun {
namespace {

struct FunctionSymbol {
  std::uint32_t rva = 0;  // relative to the module's load base
  std::string name;       // mangled
};

// The function symbols of one module file's COFF symbol table, by address. The linker
// keeps that table in the executables built here unless they are stripped; the system
// does not load it, so it is read from the file.
std::vector<FunctionSymbol> load_symbol_table(const std::wstring& path) {
  std::vector<FunctionSymbol> functions;
  std::ifstream file(path.c_str(), std::ios::binary);
  const auto read_at = [&file](std::uint64_t offset, void* into, std::size_t size) {
    file.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(
        file.read(static_cast<char*>(into), static_cast<std::streamsize>(size)));
  };
  IMAGE_DOS_HEADER dos{};
  DWORD signature = 0;
  IMAGE_FILE_HEADER header{};
  // The file header is read without a seek, because reading the signature leaves the stream right
  // in front of it.
  if (!file || !read_at(0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE ||
      !read_at(static_cast<std::uint64_t>(dos.e_lfanew), &signature, sizeof signature) ||
      signature != IMAGE_NT_SIGNATURE ||
      !file.read(reinterpret_cast<char*>(&header), sizeof header) ||
      header.PointerToSymbolTable == 0 || header.NumberOfSymbols == 0) {
    return functions;
  }
  // The section headers follow the optional header, whose size varies and is taken from the file
  // header.
  const std::uint64_t sections_at = static_cast<std::uint64_t>(dos.e_lfanew) + sizeof signature +
                                    sizeof header + header.SizeOfOptionalHeader;
  std::vector<IMAGE_SECTION_HEADER> sections(header.NumberOfSections);
  std::vector<IMAGE_SYMBOL> symbols(header.NumberOfSymbols);
  std::uint32_t strings_size = 0;
  // The string table starts right after the last symbol record, and its first four bytes hold its
  // size, themselves included.
  const std::uint64_t strings_at =
      header.PointerToSymbolTable + std::uint64_t{header.NumberOfSymbols} * sizeof(IMAGE_SYMBOL);
  if (!read_at(sections_at, sections.data(), sections.size() * sizeof(IMAGE_SECTION_HEADER)) ||
      !read_at(header.PointerToSymbolTable, symbols.data(),
               symbols.size() * sizeof(IMAGE_SYMBOL)) ||
      !read_at(strings_at, &strings_size, sizeof strings_size)) {
    return functions;
  }
  // Name offsets count from the start of the table, size field included, so the string keeps those
  // four bytes to let the offsets index it directly.
  std::string strings(strings_size, '\0');
  if (strings_size > sizeof strings_size)
    read_at(strings_at, strings.data(), strings.size());
  // Auxiliary records take up slots of the same array and are no symbols: after a symbol at index
  // 4 with 2 of them, the next one is at index 7.
  for (std::size_t i = 0; i < symbols.size(); i += 1u + symbols[i].NumberOfAuxSymbols) {
    const IMAGE_SYMBOL& symbol = symbols[i];
    // Section numbers start at 1; zero and negative ones mark undefined, absolute and debugging
    // symbols, which have no place in a section.
    if (!ISFCN(symbol.Type) || symbol.SectionNumber <= 0 ||
        static_cast<std::size_t>(symbol.SectionNumber) > sections.size()) {
      continue;
    }
    std::string name;
    // A name of up to 8 bytes is stored in the record itself, without a terminator when it fills
    // all 8, hence strnlen. Otherwise the first half is zero and the second is an offset into the
    // string table.
    if (symbol.N.Name.Short != 0) {
      const auto* chars = reinterpret_cast<const char*>(symbol.N.ShortName);
      name.assign(chars, strnlen(chars, sizeof symbol.N.ShortName));
    } else if (symbol.N.Name.Long < strings.size()) {
      name = strings.c_str() + symbol.N.Name.Long;
    }
    const IMAGE_SECTION_HEADER& section =
        sections[static_cast<std::size_t>(symbol.SectionNumber) - 1];
    // The value is an offset within the section: a section at 0x1000 and a value of 0x20 give
    // 0x1020.
    functions.push_back({section.VirtualAddress + symbol.Value, std::move(name)});
  }
  std::sort(functions.begin(), functions.end(),
            [](const FunctionSymbol& a, const FunctionSymbol& b) { return a.rva < b.rva; });
  return functions;
}

// Tables are read on the first abort that needs them and kept.
const std::vector<FunctionSymbol>& symbol_table(const std::wstring& path) {
  static std::mutex lock;
  // Never deleted, so lookups still work while the process exits; the reference returned outlives
  // the lock because map entries stay in place.
  static auto* tables = new std::map<std::wstring, std::vector<FunctionSymbol>>;
  const std::lock_guard guard(lock);
  auto found = tables->find(path);
  if (found == tables->end())
    found = tables->emplace(path, load_symbol_table(path)).first;
  return found->second;
}

}  // namespace

std::string function_name_at(const void* address) {
  HMODULE module = nullptr;
  wchar_t path[MAX_PATH] = L"";
  // The module's reference count is left unchanged, so there is no handle to release on any path.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module) ||
      GetModuleFileNameW(module, path, MAX_PATH) == 0) {
    return {};
  }
  const std::vector<FunctionSymbol>& functions = symbol_table(path);
  // A module handle is the module's load address, so the difference is relative to the same base
  // as the table's entries.
  const auto rva = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                              reinterpret_cast<std::uintptr_t>(module));
  // COFF symbols carry no size: the nearest function at or below the address holds it.
  const auto after =
      std::upper_bound(functions.begin(), functions.end(), rva,
                       [](std::uint32_t value, const FunctionSymbol& f) { return value < f.rva; });
  if (after == functions.begin())
    return {};
  return demangle(std::prev(after)->name.c_str());
}

}  // namespace testrun
