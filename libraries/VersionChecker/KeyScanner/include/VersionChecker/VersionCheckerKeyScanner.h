// Reads the value of one key from a store record kept as raw JSON text, by
// hand and without a parser. It reads untrusted text: it never reads past the
// end and never fails, whatever the bytes.
//
// The rule: the first occurrence of the key in double quotes; the first ":"
// after it; the raw value runs from just after that colon to the next ",",
// trimmed of white space and line breaks. While the trimmed value starts with
// a double quote, does not end with one and further commas follow, it is
// extended to the next comma and trimmed again (a quoted value may hold
// commas). Then the double quotes at both ends are stripped and the JSON
// string escapes (\" \\ \/ \b \f \n \r \t and \u with four hexadecimal
// digits) are decoded in one pass from left to right. An escape that is cut
// short or has other digits is left as it stands. No key, no colon after it,
// or no comma after the colon (the key is the text's last): no value.
#pragma once

#include <memory>
#include <string_view>

class NSString;

// The key's value, or nil when there is none.
std::shared_ptr<NSString> VersionCheckerScanJSONValue(std::string_view key, std::string_view json);
