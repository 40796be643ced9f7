/*
 * Holds the tables that turn an index in a compiled terminal description into a short capability
 * name. The compiled format stores its standard values without names, so a name's position is what
 * gives a value its meaning. The sizes are checked at compile time against the header's counts,
 * but the order is not: two swapped names still build, and each value then appears under the
 * other's name. The getters hand out views of these constants, so callers own nothing and must not
 * expect a copy.
 */
#include "runner/terminal/terminfo_capability_names.hpp"

#include <array>

namespace testrun {

namespace {

// to_array lets the compiler count the names, so a missing or extra one cannot hide.
constexpr auto BOOLEAN_NAMES = std::to_array<std::string_view>({
    "bw",   "am",   "xsb",   "xhp",  "xenl",  "eo",    "gn",   "hc",   "km",   "hs",   "in",
    "da",   "db",   "mir",   "msgr", "os",    "eslok", "xt",   "hz",   "ul",   "xon",  "nxon",
    "mc5i", "chts", "nrrmc", "npc",  "ndscr", "ccc",   "bce",  "hls",  "xhpa", "crxm", "daisy",
    "xvpa", "sam",  "cpix",  "lpix", "OTbs",  "OTns",  "OTnc", "OTMT", "OTNL", "OTpt", "OTxr",
});

// Indexes count from 0: the first row holds 0 to 9, then come lw, ma and wnum, so "colors" is 13.
// DescriptionTerminal takes its colour count from the number filed under that name, so an entry
// added or removed before it would make the count come from a different value.
constexpr auto NUMBER_NAMES = std::to_array<std::string_view>({
    "cols",  "it",     "lines",  "lm",     "xmc",   "pb",   "vt",    "wsl",   "nlab",  "lh",
    "lw",    "ma",     "wnum",   "colors", "pairs", "ncv",  "bufsz", "spinv", "spinh", "maddr",
    "mjump", "mcs",    "mls",    "npins",  "orc",   "orl",  "orhi",  "orvi",  "cps",   "widcs",
    "btns",  "bitwin", "bitype", "OTug",   "OTdC",  "OTdN", "OTdB",  "OTdT",  "OTkn",
});

// The order is that of the compiled format, not a sorted or numeric one. With nine names to a row,
// sgr0 is 39, sgr 131, op 297, setaf 359 and setab 360. The function keys show why tidying is
// harmful: kf10 is 67, between kf1 at 66 and kf2 at 68, while kf11 starts a separate run at 216.
// Case matters too, as kend and kEND are different keys, the second being the shifted one. An
// entry inserted in the middle shifts the names after it by one.
constexpr auto STRING_NAMES = std::to_array<std::string_view>({
    "cbt",   "bel",    "cr",    "csr",   "tbc",     "clear", "el",      "ed",       "hpa",
    "cmdch", "cup",    "cud1",  "home",  "civis",   "cub1",  "mrcup",   "cnorm",    "cuf1",
    "ll",    "cuu1",   "cvvis", "dch1",  "dl1",     "dsl",   "hd",      "smacs",    "blink",
    "bold",  "smcup",  "smdc",  "dim",   "smir",    "invis", "prot",    "rev",      "smso",
    "smul",  "ech",    "rmacs", "sgr0",  "rmcup",   "rmdc",  "rmir",    "rmso",     "rmul",
    "flash", "ff",     "fsl",   "is1",   "is2",     "is3",   "if",      "ich1",     "il1",
    "ip",    "kbs",    "ktbc",  "kclr",  "kctab",   "kdch1", "kdl1",    "kcud1",    "krmir",
    "kel",   "ked",    "kf0",   "kf1",   "kf10",    "kf2",   "kf3",     "kf4",      "kf5",
    "kf6",   "kf7",    "kf8",   "kf9",   "khome",   "kich1", "kil1",    "kcub1",    "kll",
    "knp",   "kpp",    "kcuf1", "kind",  "kri",     "khts",  "kcuu1",   "rmkx",     "smkx",
    "lf0",   "lf1",    "lf10",  "lf2",   "lf3",     "lf4",   "lf5",     "lf6",      "lf7",
    "lf8",   "lf9",    "rmm",   "smm",   "nel",     "pad",   "dch",     "dl",       "cud",
    "ich",   "indn",   "il",    "cub",   "cuf",     "rin",   "cuu",     "pfkey",    "pfloc",
    "pfx",   "mc0",    "mc4",   "mc5",   "rep",     "rs1",   "rs2",     "rs3",      "rf",
    "rc",    "vpa",    "sc",    "ind",   "ri",      "sgr",   "hts",     "wind",     "ht",
    "tsl",   "uc",     "hu",    "iprog", "ka1",     "ka3",   "kb2",     "kc1",      "kc3",
    "mc5p",  "rmp",    "acsc",  "pln",   "kcbt",    "smxon", "rmxon",   "smam",     "rmam",
    "xonc",  "xoffc",  "enacs", "smln",  "rmln",    "kbeg",  "kcan",    "kclo",     "kcmd",
    "kcpy",  "kcrt",   "kend",  "kent",  "kext",    "kfnd",  "khlp",    "kmrk",     "kmsg",
    "kmov",  "knxt",   "kopn",  "kopt",  "kprv",    "kprt",  "krdo",    "kref",     "krfr",
    "krpl",  "krst",   "kres",  "ksav",  "kspd",    "kund",  "kBEG",    "kCAN",     "kCMD",
    "kCPY",  "kCRT",   "kDC",   "kDL",   "kslt",    "kEND",  "kEOL",    "kEXT",     "kFND",
    "kHLP",  "kHOM",   "kIC",   "kLFT",  "kMSG",    "kMOV",  "kNXT",    "kOPT",     "kPRV",
    "kPRT",  "kRDO",   "kRPL",  "kRIT",  "kRES",    "kSAV",  "kSPD",    "kUND",     "rfi",
    "kf11",  "kf12",   "kf13",  "kf14",  "kf15",    "kf16",  "kf17",    "kf18",     "kf19",
    "kf20",  "kf21",   "kf22",  "kf23",  "kf24",    "kf25",  "kf26",    "kf27",     "kf28",
    "kf29",  "kf30",   "kf31",  "kf32",  "kf33",    "kf34",  "kf35",    "kf36",     "kf37",
    "kf38",  "kf39",   "kf40",  "kf41",  "kf42",    "kf43",  "kf44",    "kf45",     "kf46",
    "kf47",  "kf48",   "kf49",  "kf50",  "kf51",    "kf52",  "kf53",    "kf54",     "kf55",
    "kf56",  "kf57",   "kf58",  "kf59",  "kf60",    "kf61",  "kf62",    "kf63",     "el1",
    "mgc",   "smgl",   "smgr",  "fln",   "sclk",    "dclk",  "rmclk",   "cwin",     "wingo",
    "hup",   "dial",   "qdial", "tone",  "pulse",   "hook",  "pause",   "wait",     "u0",
    "u1",    "u2",     "u3",    "u4",    "u5",      "u6",    "u7",      "u8",       "u9",
    "op",    "oc",     "initc", "initp", "scp",     "setf",  "setb",    "cpi",      "lpi",
    "chr",   "cvr",    "defc",  "swidm", "sdrfq",   "sitm",  "slm",     "smicm",    "snlq",
    "snrmq", "sshm",   "ssubm", "ssupm", "sum",     "rwidm", "ritm",    "rlm",      "rmicm",
    "rshm",  "rsubm",  "rsupm", "rum",   "mhpa",    "mcud1", "mcub1",   "mcuf1",    "mvpa",
    "mcuu1", "porder", "mcud",  "mcub",  "mcuf",    "mcuu",  "scs",     "smgb",     "smgbp",
    "smglp", "smgrp",  "smgt",  "smgtp", "sbim",    "scsd",  "rbim",    "rcsd",     "subcs",
    "supcs", "docr",   "zerom", "csnm",  "kmous",   "minfo", "reqmp",   "getm",     "setaf",
    "setab", "pfxl",   "devt",  "csin",  "s0ds",    "s1ds",  "s2ds",    "s3ds",     "smglr",
    "smgtb", "birep",  "binel", "bicr",  "colornm", "defbi", "endbi",   "setcolor", "slines",
    "dispc", "smpch",  "rmpch", "smsc",  "rmsc",    "pctrm", "scesc",   "scesa",    "ehhlm",
    "elhlm", "elohlm", "erhlm", "ethlm", "evhlm",   "sgr1",  "slength", "OTi2",     "OTrs",
    "OTnl",  "OTbc",   "OTko",  "OTma",  "OTG2",    "OTG3",  "OTG1",    "OTG4",     "OTGR",
    "OTGL",  "OTGU",   "OTGD",  "OTGH",  "OTGV",    "OTGC",  "meml",    "memu",     "box1",
});
// These compare lengths only. One name lost and another doubled leave the count unchanged and
// pass, so an edit to a table has to be compared with the format's order by hand.
static_assert(BOOLEAN_NAMES.size() == TERMINFO_BOOLEAN_COUNT);
static_assert(NUMBER_NAMES.size() == TERMINFO_NUMBER_COUNT);
static_assert(STRING_NAMES.size() == TERMINFO_STRING_COUNT);

}  // namespace

// The extent is part of the return type, so a caller knows the count at compile time, and an index
// is valid only below it: 43 is the last boolean, 38 the last number and 413 the last string.
std::span<const std::string_view, TERMINFO_BOOLEAN_COUNT> terminfo_boolean_names() {
  return BOOLEAN_NAMES;
}

std::span<const std::string_view, TERMINFO_NUMBER_COUNT> terminfo_number_names() {
  return NUMBER_NAMES;
}

std::span<const std::string_view, TERMINFO_STRING_COUNT> terminfo_string_names() {
  return STRING_NAMES;
}

}  // namespace testrun
