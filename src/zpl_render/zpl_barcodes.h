#pragma once
// The linear bar codes of the label preview as a ZPL printer lays them out, element by
// element in printer dots: Code 128 with ZPL's own subsets and invocation codes, and the
// wide-to-narrow ratio of ^BY for the symbologies with two element widths.
//
// Pure functions of their input: no Qt, no drawing. Any bytes are accepted; what cannot be
// encoded is dropped and reported in Portuguese, as the preview's other warnings.
#include <string>
#include <string_view>
#include <vector>

namespace labels {

// ^BC field data turned into Code 128 code words the way the printer does it.
struct Code128Encoding {
    std::vector<int> codes;  // start code, data, mod 103 check character, stop (106); empty: nothing to print
    std::string text;        // the interpretation line: the data, never the start or invocation codes
    std::vector<std::string> warnings;
};

// `mode` is ^BC's m (N, U, A or D; anything else is read as N), `uccCheckDigit` its e.
// Mode N starts in subset B unless the data starts with >9 (A), >: (B) or >; (C); subsets A
// and C take pairs of digits. Mode A chooses the subsets itself (four digits or more go to
// subset C). Mode U pads or cuts the digits to 19 and adds the mod 10 check digit; mode D
// starts with FNC1, drops parentheses and blanks from the symbol (not from the line) and
// adds the check digit of a leading (00), (01) or (02) that lacks it.
Code128Encoding encodeZplCode128(std::string_view data, char mode, bool uccCheckDigit);

// Element widths in modules of Code 128 code words: bar, space, bar, ... (6 a word, 7 for
// the stop). Out-of-range code words give no elements.
std::vector<int> code128Modules(const std::vector<int>& codes);

// The mod 10 check digit of the UCC/EAN (GS1) rule over the digits of `digits`: weights 3
// and 1 from the rightmost digit. Characters other than digits are skipped.
int ucc10CheckDigit(std::string_view digits);

// The wide element's width in dots for ^BY's module width (dots) and ratio: the ratio is
// taken in tenths (2.0 to 3.0) and the product rounded to the nearest whole dot, halves up.
int wideElementDots(int module, double ratio);

// Element runs measured in narrow units (1 = narrow, more = wide) turned into dots with
// ^BY's module width and ratio.
std::vector<int> applyWideToNarrowRatio(const std::vector<int>& runs, int module, double ratio);

}  // namespace labels
