#pragma once

#include <string>
#include <string_view>

namespace testrun {

// Texts for the one-line XML report. Both decode their input as UTF-8 (U+FFFD for invalid
// sequences) and replace each character XML 1.0 does not allow anywhere in a document (the
// C0 controls other than tab, line feed and carriage return, U+FFFE and U+FFFF) by a
// visible stand-in: "#x" and its code in upper-case hexadecimal, two digits for a control
// ("#x1B"), four for the others ("#xFFFE").

// An attribute value: "&", "<", ">", double quote, line feed, tab and carriage return are
// written as character references, so the value survives attribute normalisation and the
// document stays on one line.
std::string xml_attribute_text(std::string_view raw);

// Captured output as CDATA sections, one per line, joined by "&#xA;": "]]>" and "<?" are
// split across two sections, and empty sections between two line feeds are left out (those
// at the start and the end stay).
std::string xml_cdata_text(std::string_view raw);

}  // namespace testrun
